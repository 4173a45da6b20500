// Identities the graph manager needs beyond the streaming runtime's published ones.
#pragma once

#include "platform/dshow/uuids.h"

// Outside filters that take part in single rules of the graph manager.
DEFINE_GUID_STR(CLSID_FfdshowVideoDecoder, "{04FE9017-F873-410E-871E-AB91661A4EF7}");
DEFINE_GUID_STR(CLSID_AudioRecord, "{E30629D2-27E5-11CE-875D-00608CB78066}");
DEFINE_GUID_STR(CLSID_NetShowSource, "{6B6D0800-9ADA-11D0-A520-00A0D10129C0}");
inline constexpr GUID CLSID_MPEG2Demultiplexer = CLSID_MMSPLITTER;

// Subtypes of the legacy Windows Media streams that only the legacy source can deliver.
DEFINE_GUID_STR(MEDIASUBTYPE_LegacyAsf1, "{640999A0-A946-11D0-A520-000000000000}");
DEFINE_GUID_STR(MEDIASUBTYPE_LegacyAsf2, "{640999A1-A946-11D0-A520-000000000000}");
DEFINE_GUID_STR(MEDIASUBTYPE_LegacyAsf3, "{D51BD5AE-7548-11CF-A520-0080C77EF58A}");

// The container subtype of the program's own DSM files.
DEFINE_GUID_STR(MEDIASUBTYPE_DSMContainer, "{5E9C9EE0-2E4A-4F22-9906-7BBBB75AA2B6}");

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
