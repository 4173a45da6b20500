/*
 * Loads the version-8 Windows Media system profiles into the global array that the timeline
 * converter reads, picks out the standard and high-rate indexes by their names, and frees the
 * array again. It also stops a timeline clip early: each ASF writer in the graph is told to
 * abandon its unfinished file, the graph is stopped, and then the event queue is drained to learn
 * whether the clip had already completed. The output-is-input check compares file identity, not
 * path text.
 */
#include "engine/windowsmedia/SystemProfiles.h"

#include <cstdio>
#include <string>

#include "engine/windowsmedia/TimelineConverter.h"
#include "platform/atl/comptr.h"
#include "platform/dshow/evcode.h"
#include "platform/win/text.h"
#include "platform/dshow/strmif.h"
#include "platform/wmsdk/asf_writer_abandon.h"
#include "platform/wmsdk/wmsdk.h"

namespace {

// The profile's name as text; false when it cannot be read.
bool ReadProfileName(IWMProfile* pProfile, CString* pName) {
  DWORD length = 0;
  // The first call asks only for the length in wide characters; the second fills a buffer of that
  // size.
  if (FAILED(pProfile->GetName(nullptr, &length))) return false;
  std::wstring name(length, L'\0');
  if (length && FAILED(pProfile->GetName(name.data(), &length))) return false;
  // Trims at the first null, so a terminator counted in the length does not end up in the text.
  name.resize(wcsnlen(name.c_str(), name.size()));
  *pName = WideToUtf8String(name).c_str();
  return true;
}

}  // namespace

HRESULT LoadSystemProfiles(FARPROC pfnCreateProfileManager, const std::function<void(const CString&)>& onName,
                           SYSTEM_PROFILES* pProfiles) {
  *pProfiles = SYSTEM_PROFILES{};
  if (!pfnCreateProfileManager) return E_POINTER;
  CComPtr<IWMProfileManager> pManager;
  HRESULT hr = reinterpret_cast<PFN_WMCreateProfileManager>(pfnCreateProfileManager)(&pManager);
  if (FAILED(hr)) return hr;
  if (!pManager) return E_UNEXPECTED;
  {
    CComQIPtr<IWMProfileManager2> pManager2(pManager);
    if (!pManager2) return E_NOINTERFACE;
    pManager2->SetSystemProfileVersion(WMT_VER_8_0);
  }
  DWORD dwCount = 0;
  if (FAILED(hr = pManager->GetSystemProfileCount(&dwCount))) return hr;
  // Any earlier list is released before the new array replaces it, so a second load does not keep
  // the first one's references.
  ReleaseSystemProfiles();
  // Value-initialised to null, so ReleaseSystemProfiles can walk the whole count even when the
  // loop stops early and leaves later slots empty.
  g_pWMProfiles = new IWMProfile*[dwCount]();
  g_nWMProfileCount = static_cast<int>(dwCount);
  pProfiles->nCount = g_nWMProfileCount;

  for (DWORD i = 0; i < dwCount && SUCCEEDED(hr); ++i) {
    hr = pManager->LoadSystemProfile(i, &g_pWMProfiles[i]);
    if (FAILED(hr)) break;
    if (!g_pWMProfiles[i]) {
      hr = E_UNEXPECTED;
      break;
    }
    CString strName;
    if (!ReadProfileName(g_pWMProfiles[i], &strName)) {
      hr = E_FAIL;
      break;
    }
    if (onName) onName(strName);
    // When several names match, the last matching index wins.
    if (strName.Find("768") >= 0) pProfiles->nStandard = static_cast<int>(i);
    if (strName.Find("1500") >= 0) pProfiles->nHighRate = static_cast<int>(i);
  }
  // A high-rate index of 0 stands for "no high-rate profile" (a first one that is the only
  // "1500" counts as none): the standard profile serves instead.
  if (dwCount != 0 && pProfiles->nHighRate == 0) pProfiles->nHighRate = pProfiles->nStandard;
  return hr;
}

void ReleaseSystemProfiles() {
  for (int i = 0; g_pWMProfiles && i < g_nWMProfileCount; ++i)
    if (g_pWMProfiles[i]) g_pWMProfiles[i]->Release();
  delete[] g_pWMProfiles;
  g_pWMProfiles = nullptr;
  g_nWMProfileCount = 0;
}

bool CompletedBeforeTheStop(IMediaEventEx* pEvents) {
  if (!pEvents) return false;
  LONG lCode = 0;
  LONG_PTR lParam1 = 0, lParam2 = 0;
  bool bCompleted = false;
  // A timeout of 0 reads only the events already queued; each one's parameters are freed, and the
  // loop drains the queue even after EC_COMPLETE is seen.
  while (SUCCEEDED(pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0))) {
    pEvents->FreeEventParams(lCode, lParam1, lParam2);
    bCompleted = bCompleted || lCode == EC_COMPLETE;
  }
  return bCompleted;
}

bool TimelineOutputIsInput(const char* pszOutput, const char* pszInput, const char* pszSource) {
  return IsSameFile(pszOutput, IdentifyFile(pszInput)) || IsSameFile(pszOutput, IdentifyFile(pszSource));
}

bool StopTimelineClip(IGraphBuilder* pGraph, IMediaControl* pControl, IMediaEventEx* pEvents) {
  CComPtr<IEnumFilters> pFilters;
  bool bWritten = false;
  if (pGraph && SUCCEEDED(pGraph->EnumFilters(&pFilters))) {
    for (CComPtr<IBaseFilter> pFilter; pFilters->Next(1, &pFilter, nullptr) == S_OK; pFilter.Release()) {
      if (CComQIPtr<IAsfWriterAbandon> pWriter(pFilter); pWriter) {
        pWriter->AbandonFile();
        // Finished before the word came: a clip under its name, even when its event was lost.
        bWritten = bWritten || pWriter->FileWritten() == S_OK;
      }
    }
  }
  // Events are read only after the stop, so an EC_COMPLETE posted up to the stop is still counted.
  if (pControl) pControl->Stop();
  return CompletedBeforeTheStop(pEvents) || bWritten;
}
