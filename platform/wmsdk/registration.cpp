/*
 * Registers the Windows Media layer once per process. The steps run in order: the streaming
 * runtime first, then the reader and writer classes in the class table, then their filter entries
 * in the legacy filter category. After that the reader is registered as the source for three file
 * extensions and for a byte pattern, and last the built-in module with its three entry points.
 * RegisterWindowsMedia keeps the first run's result and returns it to every later caller.
 */
#include "platform/wmsdk/registration.h"

#include <mutex>

#include "platform/com/classes.h"
#include "platform/dshow/filterdata.h"
#include "platform/dshow/filterreg.h"
#include "platform/dshow/runtime.h"
#include "platform/win/modules.h"
#include "platform/win/registry.h"
#include "platform/wmsdk/asf_reader_filter.h"
#include "platform/wmsdk/asf_writer_filter.h"
#include "platform/wmsdk/wmsdk.h"

namespace {

const REGPINTYPES kVideoAny[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const REGPINTYPES kAudioAny[] = {{&MEDIATYPE_Audio, &GUID_NULL}};

// Encodes a version-2 filter record and writes it under the legacy filter category, keyed by the
// class id's text. An encoding failure returns before anything is written.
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

// Creates or opens the key under HKEY_CLASSES_ROOT and writes a string value. The size counts the
// terminating null, so L"abc" is stored as 8 bytes.
LSTATUS SetText(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  HKEY h = nullptr;
  LSTATUS r = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  if (r != ERROR_SUCCESS) return r;
  r = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
  return r;
}

// A plain graph finds the reader for Windows Media files by extension or by the header's bytes.
HRESULT RegisterReaderSource() {
  const std::wstring reader = GuidToWString(CLSID_WMAsfReader);
  // The first extension that cannot be written stops the rest, and the result is E_FAIL.
  for (const wchar_t* ext : {L".asf", L".wmv", L".wma"}) {
    if (SetText(std::wstring(L"Media Type\\Extensions\\") + ext, L"Source Filter", reader) != ERROR_SUCCESS)
      return E_FAIL;
  }
  const std::wstring key = L"Media Type\\" + GuidToWString(MEDIATYPE_Stream) + L"\\" + GuidToWString(MEDIASUBTYPE_Asf);
  // The pattern value under the stream subtype's key lets a source be chosen by the file's
  // content, and the same key names the reader as that source filter.
  if (SetText(key, L"0", L"0,4,,3026B275") != ERROR_SUCCESS || SetText(key, L"Source Filter", reader) != ERROR_SUCCESS)
    return E_FAIL;
  return S_OK;
}

// A failure at any step returns at once and leaves the earlier steps registered. Because call_once
// keeps the result, a later call does not retry.
HRESULT RegisterOnce() {
  HRESULT hr = RegisterStreamingRuntime();
  if (FAILED(hr)) return hr;
  CoRegisterClass(CLSID_WMAsfReader, MakeClassCreator<CWMAsfReader>());
  CoRegisterClass(CLSID_WMAsfWriter, MakeClassCreator<CWMAsfWriter>());
  const REGFILTERPINS2 readerPins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, kVideoAny, 0, nullptr, nullptr},
                                       {REG_PINFLAG_B_OUTPUT, 1, 1, kAudioAny, 0, nullptr, nullptr}};
  hr = RegisterFilter(CLSID_WMAsfReader, L"WM ASF Reader", MERIT_UNLIKELY, readerPins, 2);
  if (SUCCEEDED(hr)) hr = RegisterReaderSource();
  if (FAILED(hr)) return hr;
  // The writer takes video and audio and is a renderer; it is never chosen to render a pin.
  const REGFILTERPINS2 writerPins[] = {{REG_PINFLAG_B_RENDERER, 1, 1, kVideoAny, 0, nullptr, nullptr},
                                       {REG_PINFLAG_B_RENDERER, 1, 1, kAudioAny, 0, nullptr, nullptr}};
  hr = RegisterFilter(CLSID_WMAsfWriter, L"WM ASF Writer", MERIT_DO_NOT_USE, writerPins, 2);
  if (FAILED(hr)) return hr;
  RegisterBuiltinModule("WMVCore.dll",
                        {EntryPoint("WMCreateProfileManager", &WMCreateProfileManager),
                         EntryPoint("WMCreateReader", &WMCreateReader), EntryPoint("WMCreateWriter", &WMCreateWriter)},
                        0x0009000000000000ull);
  return S_OK;
}

}  // namespace

// call_once runs RegisterOnce a single time even with concurrent callers. result keeps its
// outcome, failures included, for every later call.
HRESULT RegisterWindowsMedia() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] { result = RegisterOnce(); });
  return result;
}
