// Identities the graph manager needs beyond the streaming runtime's published ones.
#pragma once

#include "platform/kit/kit_uuids.h"

// An outside filter that takes part in one rule of the graph manager.
DEFINE_GUID_STR(CLSID_AudioRecord, "{E30629D2-27E5-11CE-875D-00608CB78066}");

// Subtypes of the legacy Windows Media streams that only the legacy source can deliver.
DEFINE_GUID_STR(MEDIASUBTYPE_LegacyAsf1, "{640999A0-A946-11D0-A520-000000000000}");
DEFINE_GUID_STR(MEDIASUBTYPE_LegacyAsf2, "{640999A1-A946-11D0-A520-000000000000}");
DEFINE_GUID_STR(MEDIASUBTYPE_LegacyAsf3, "{D51BD5AE-7548-11CF-A520-0080C77EF58A}");

// Aspect-ratio faces of the overlay mixer's pins and of the mixing renderer; the graph manager
// only switches their mode after it has added such a filter.
inline constexpr DWORD AM_ARMODE_STRETCHED = 0;
inline constexpr DWORD VMR_ARMODE_NONE = 0;

struct IMixerPinConfig : IUnknown {
  SCISSEL_INTERFACE_IID("593CDDE1-0759-11D1-9E69-00C04FD7C15B");
  virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
};

struct IVMRAspectRatioControl : IUnknown {
  SCISSEL_INTERFACE_IID("EDE80B5C-BAD6-4623-B537-65586C9F8DFD");
  virtual HRESULT GetAspectRatioMode(LPDWORD mode) = 0;
  virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
};
