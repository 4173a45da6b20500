#include "platform/wmsdk/registration.h"

#include <mutex>

#include "platform/com/classes.h"
#include "platform/dshow/filterdata.h"
#include "platform/dshow/filterreg.h"
#include "platform/dshow/runtime.h"
#include "platform/kit/registration.h"
#include "platform/win/modules.h"
#include "platform/wmsdk/asf_writer_filter.h"
#include "platform/wmsdk/wmsdk.h"

namespace {

const REGPINTYPES kVideoAny[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const REGPINTYPES kAudioAny[] = {{&MEDIATYPE_Audio, &GUID_NULL}};

HRESULT RegisterFilter(REFCLSID clsid, const wchar_t* name, DWORD merit, const REGFILTERPINS2* pins, ULONG count) {
  REGFILTER2 rf{};
  rf.dwVersion = 2;
  rf.dwMerit = merit;
  rf.cPins2 = count;
  rf.rgPins2 = pins;
  FilterRegistration reg;
  reg.instance = GuidToWString(clsid);
  reg.friendlyName = name;
  reg.clsid = clsid;
  HRESULT hr = EncodeFilterData(rf, &reg.filterData);
  if (FAILED(hr)) return hr;
  return WriteFilterRegistration(CLSID_LegacyAmFilterCategory, reg);
}

HRESULT RegisterOnce() {
  HRESULT hr = RegisterFilterKit();
  if (FAILED(hr)) return hr;
  CoRegisterClass(CLSID_WMAsfWriter, MakeClassCreator<CWMAsfWriter>());
  // The writer takes video and audio and is a renderer; it is never chosen to render a pin.
  const REGFILTERPINS2 writerPins[] = {{REG_PINFLAG_B_RENDERER, 1, 1, kVideoAny, 0, nullptr, nullptr},
                                       {REG_PINFLAG_B_RENDERER, 1, 1, kAudioAny, 0, nullptr, nullptr}};
  hr = RegisterFilter(CLSID_WMAsfWriter, L"WM ASF Writer", MERIT_DO_NOT_USE, writerPins, 2);
  if (FAILED(hr)) return hr;
  RegisterBuiltinModule("WMVCore.dll", {EntryPoint("WMCreateProfileManager", &WMCreateProfileManager),
                                        EntryPoint("WMCreateReader", &WMCreateReader),
                                        EntryPoint("WMCreateWriter", &WMCreateWriter)},
                        0x0009000000000000ull);
  return S_OK;
}

}  // namespace

HRESULT RegisterWindowsMedia() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] { result = RegisterOnce(); });
  return result;
}
