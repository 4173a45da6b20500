// The running-object table of this process: objects registered under a moniker so that tools
// (and tests) can find them while they run.
#pragma once

#include "platform/com/moniker.h"

inline constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;
inline constexpr DWORD ROTFLAGS_ALLOWANYCLIENT = 0x2;

struct IRunningObjectTable : IUnknown {
  SCISSEL_INTERFACE_IID("00000010-0000-0000-C000-000000000046");
  // The table holds one reference on the object until Revoke (an in-process table cannot hand out
  // an object that nobody keeps alive). A second registration under an equal moniker gets its own
  // cookie and returns MK_S_MONIKERALREADYREGISTERED.
  virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
  // Releases the reference; E_INVALIDARG for a cookie that is not registered.
  virtual HRESULT Revoke(DWORD cookie) = 0;
  virtual HRESULT IsRunning(IMoniker* name) = 0;                     // S_OK or S_FALSE
  virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;  // MK_E_UNAVAILABLE when absent
  virtual HRESULT EnumRunning(IEnumMoniker** enumerator) = 0;
};

HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
