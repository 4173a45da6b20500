/*
 * Registers the streaming runtime's classes once per process. The graph, clock, mapper and device
 * enumerator go into the class table. Each system filter goes into the class table and is also
 * written, with one pin, into the legacy filter category. The audio renderer is written a second
 * time under the audio renderer category, and a built-in module exporting the two error-text
 * entries is registered. Registration keeps going past a failed filter write and reports the first
 * failure.
 */
#include "platform/dshow/runtime.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/com/classes.h"
#include "platform/dshow/asyncreader.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/filtermapper.h"
#include "platform/dshow/filterreg.h"
#include "platform/dshow/filterdata.h"
#include "platform/dshow/renderers.h"
#include "platform/win/modules.h"

namespace {

// Each entry is one major type and subtype for a pin; GUID_NULL as the subtype, or as both, leaves
// that part open.
const REGPINTYPES kStreamAny[] = {{&MEDIATYPE_Stream, &GUID_NULL}};
const REGPINTYPES kVideoAny[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const REGPINTYPES kAudioPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGPINTYPES kAnything[] = {{&GUID_NULL, &GUID_NULL}};

struct SystemFilter {
  const CLSID* clsid;
  const wchar_t* name;
  DWORD merit;
  DWORD pinFlags;
  const REGPINTYPES* types;
  ClassCreator creator;
};

// One filter, one pin: what the mapper and the registry know of a system filter.
HRESULT RegisterSystemFilter(const SystemFilter& f, REFCLSID category) {
  // Pin flags from the entry, one instance, one media type entry, no mediums and no pin category.
  REGFILTERPINS2 pin{f.pinFlags, 1, 1, f.types, 0, nullptr, nullptr};
  REGFILTER2 rf{};
  rf.dwVersion = 2;
  rf.dwMerit = f.merit;
  rf.cPins2 = 1;
  rf.rgPins2 = &pin;
  FilterRegistration reg;
  // The instance name is the CLSID string, so writing the same filter under two categories uses
  // the same instance name in each.
  reg.instance = GuidToWString(*f.clsid);
  reg.friendlyName = f.name;
  reg.clsid = *f.clsid;
  HRESULT hr = EncodeFilterData(rf, &reg.filterData);
  if (FAILED(hr)) return hr;
  return WriteFilterRegistration(category, reg);
}

// quartz.dll's error text entry: the English text of hr into buffer, its length (0 if none).
DWORD AMGetErrorTextA(HRESULT hr, char* buffer, DWORD maxLen) {
  const char* text = HResultText(hr);
  if (!text || !buffer || maxLen == 0) return 0;
  // Truncates to leave room for the terminator: a 10-character text with maxLen 4 copies 3
  // characters and returns 3. An unknown hr or no buffer returns 0 without writing.
  size_t n = std::min<size_t>(std::strlen(text), maxLen - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

DWORD AMGetErrorTextW(HRESULT hr, wchar_t* buffer, DWORD maxLen) {
  const char* text = HResultText(hr);
  if (!text || !buffer || maxLen == 0) return 0;
  size_t n = std::min<size_t>(std::strlen(text), maxLen - 1);
  // The texts are ASCII.
  for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  buffer[n] = L'\0';
  return static_cast<DWORD>(n);
}

HRESULT RegisterOnce() {
  CoRegisterClass(CLSID_FilterGraph, MakeClassCreator<CFilterGraph>());
  CoRegisterClass(CLSID_FilterGraphNoThread, MakeClassCreator<CFilterGraph>());
  CoRegisterClass(CLSID_SystemClock, MakeClassCreator<CSystemClock>());
  CoRegisterClass(CLSID_FilterMapper2, MakeClassCreator<CFilterMapper2>());
  CoRegisterClass(CLSID_SystemDeviceEnum, MakeClassCreator<CSystemDeviceEnum>());

  const SystemFilter filters[] = {
      {&CLSID_AsyncReader, L"File Source (Async)", MERIT_UNLIKELY, REG_PINFLAG_B_OUTPUT, kStreamAny,
       MakeClassCreator<CFileSourceAsync>()},
      {&CLSID_URLReader, L"File Source (URL)", MERIT_UNLIKELY, REG_PINFLAG_B_OUTPUT, kStreamAny,
       MakeClassCreator<CFileSourceURL>()},
      {&CLSID_VideoRenderer, L"Video Renderer", MERIT_PREFERRED + 1, REG_PINFLAG_B_RENDERER, kVideoAny,
       MakeClassCreator<CVideoRenderer>()},
      {&CLSID_DSoundRender, L"Audio Renderer", MERIT_PREFERRED, REG_PINFLAG_B_RENDERER, kAudioPcm,
       MakeClassCreator<CAudioRenderer>()},
      {&CLSID_NullRenderer, L"Null Renderer", MERIT_DO_NOT_USE, REG_PINFLAG_B_RENDERER, kAnything,
       MakeClassCreator<CNullRenderer>()},
  };
  HRESULT result = S_OK;
  for (const SystemFilter& f : filters) {
    CoRegisterClass(*f.clsid, f.creator);
    HRESULT hr = RegisterSystemFilter(f, CLSID_LegacyAmFilterCategory);
    // Keeps the first failure while still registering every remaining filter.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  // The audio renderer is also the one audio device of the machine's category.
  HRESULT hr = RegisterSystemFilter(filters[3], CLSID_AudioRendererCategory);
  if (FAILED(hr) && SUCCEEDED(result)) result = hr;

  RegisterBuiltinModule(
      "quartz.dll", {EntryPoint("AMGetErrorTextA", &AMGetErrorTextA), EntryPoint("AMGetErrorTextW", &AMGetErrorTextW)},
      0x0006000600000000ull);
  return result;
}

}  // namespace

HRESULT RegisterStreamingRuntime() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // Every later call returns the first call's result without registering again, whether that
  // result was success or failure.
  std::call_once(once, [] { result = RegisterOnce(); });
  return result;
}
