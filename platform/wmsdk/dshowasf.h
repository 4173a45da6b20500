// The DirectShow faces of the WM ASF Writer: configuration by profile and the stream format of
// each input pin.
#pragma once

#include "platform/dshow/strmif.h"
#include "platform/wmsdk/wmsdk.h"

struct IConfigAsfWriter : IUnknown {
  SCISSEL_INTERFACE_IID("45086030-F7E4-486A-B504-826BB5792A3B");
  // Profiles by identifier or GUID are not kept here: E_NOTIMPL.
  virtual HRESULT ConfigureFilterUsingProfileId(DWORD dwProfileId) = 0;
  virtual HRESULT GetCurrentProfileId(DWORD* pdwProfileId) = 0;
  virtual HRESULT ConfigureFilterUsingProfileGuid(REFGUID guidProfile) = 0;
  virtual HRESULT GetCurrentProfileGuid(GUID* pProfileGuid) = 0;
  // Replaces the input pins by one per stream of the profile (only while stopped).
  virtual HRESULT ConfigureFilterUsingProfile(IWMProfile* pProfile) = 0;
  virtual HRESULT GetCurrentProfile(IWMProfile** ppProfile) = 0;
  virtual HRESULT SetIndexMode(BOOL bIndexFile) = 0;
  virtual HRESULT GetIndexMode(BOOL* pbIndexFile) = 0;
};

struct IAMStreamConfig : IUnknown {
  SCISSEL_INTERFACE_IID("C6E13340-30AC-11D0-A18C-00A0C9118956");
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* pmt) = 0;
  // A new type the caller frees with DeleteMediaType.
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
  virtual HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) = 0;
  virtual HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) = 0;
};
