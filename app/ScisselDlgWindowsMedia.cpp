// Windows Media work of the main dialog: the system profile list, the profile's frame size and
// the timeline path that cuts Windows Media input clip by clip.
#include "app/AppGlobals.h"
#include "app/ScisselDlg.h"
#include "app/ScisselTexts.h"
#include "engine/building/GraphConverter.h"
#include "engine/windowsmedia/SystemProfiles.h"
#include "engine/windowsmedia/TimelineConverter.h"
#include "platform/dshow/uuids.h"
#include "platform/kit/utilities.h"
#include "platform/wmsdk/dshowasf.h"

void CScisselDlg::FillProfileList() {
  m_nProfileCount = 0;
  if (!m_bWindowsMediaAvailable) return;
  SYSTEM_PROFILES profiles;
  // A failed step ends the loading; the list keeps what was added until then.
  LoadSystemProfiles(
      g_pfnWMCreateProfileManager, [this](const CString& strName) { m_comboProfiles.AddString(strName); }, &profiles);
  m_nProfileCount = profiles.nCount;
  m_nStandardProfile = profiles.nStandard;
  m_nHighRateProfile = profiles.nHighRate;
  if (m_nProfileCount != 0) m_comboProfiles.SetCurSel(m_nStandardProfile);
}

void CScisselDlg::ReleaseProfiles() {
  ReleaseSystemProfiles();
  m_nProfileCount = 0;
}

void CScisselDlg::FreeProfileMediaTypes() {
  if (!m_comboProfiles.m_hWnd) return;
  for (int i = 0; i < m_comboProfiles.GetCount(); ++i) {
    if (auto* pType = static_cast<AM_MEDIA_TYPE*>(m_comboProfiles.GetItemDataPtr(i))) {
      DeleteMediaType(pType);
      m_comboProfiles.SetItemDataPtr(i, nullptr);
    }
  }
}

BOOL CScisselDlg::CheckProfileDimensions() {
  // No selection (-1) is the writer's own default profile; it has no item to cache its type in.
  const int nProfile = m_comboProfiles.GetCurSel();
  // The item data caches the profile's video type, asked of a writer only once.
  auto* pType = nProfile >= 0 ? static_cast<AM_MEDIA_TYPE*>(m_comboProfiles.GetItemDataPtr(nProfile)) : nullptr;
  AM_MEDIA_TYPE* pUncached = nullptr;
  if (!pType) {
    const HRESULT hr = GetProfileVideoType(&pType, nProfile);
    if (FAILED(hr) || !pType) {
      ShowError(kTextProfileFormat, FAILED(hr) ? hr : E_FAIL);
      return FALSE;
    }
    if (nProfile >= 0)
      m_comboProfiles.SetItemDataPtr(nProfile, pType);
    else
      pUncached = pType;
  }
  int nWidth = m_nWidth, nHeight = m_nHeight;
  if (!MediaTypePictureSize(pType, &nWidth, &nHeight)) {
    nWidth = m_nWidth;
    nHeight = m_nHeight;
  }
  if (pUncached) DeleteMediaType(pUncached);
  if (nWidth != m_nWidth || nHeight != m_nHeight) {
    CString strQuestion;
    strQuestion.Format(kTextProfileSizeQuestion, nWidth, nHeight, m_nWidth, m_nHeight);
    if (AfxMessageBox(strQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return TRUE;
  }
  // The clips take the profile's size, whatever the fields said.
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  CString strText;
  strText.Format("%d", nWidth);
  m_editWidth.SetWindowText(strText);
  strText.Format("%d", nHeight);
  m_editHeight.SetWindowText(strText);
  return FALSE;
}

HRESULT CScisselDlg::GetProfileVideoType(AM_MEDIA_TYPE** ppType, int nProfile) {
  if (!ppType) return E_POINTER;
  *ppType = nullptr;
  CComPtr<IConfigAsfWriter> pConfig;
  HRESULT hr = CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_INPROC_SERVER, UuidOf<IConfigAsfWriter>(),
                                reinterpret_cast<void**>(&pConfig));
  if (FAILED(hr)) return hr;
  CComQIPtr<IBaseFilter> pWriter(pConfig);
  if (!pWriter) return E_UNEXPECTED;
  CComPtr<IGraphBuilder> pGraph;
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, UuidOf<IGraphBuilder>(),
                        reinterpret_cast<void**>(&pGraph));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = pGraph->AddFilter(pWriter, nullptr))) return hr;
  if (nProfile >= 0) {
    // No such profile is as much a failure as a writer that refuses it.
    IWMProfile* pProfile = g_pWMProfiles && nProfile < g_nWMProfileCount ? g_pWMProfiles[nProfile] : nullptr;
    hr = pProfile ? pConfig->ConfigureFilterUsingProfile(pProfile) : E_INVALIDARG;
    if (FAILED(hr)) return hr;
  }
  CComPtr<IEnumPins> pPins;
  if (FAILED(hr = pWriter->EnumPins(&pPins)) || !pPins) return FAILED(hr) ? hr : E_UNEXPECTED;
  for (CComPtr<IPin> pPin; pPins->Next(1, &pPin, nullptr) == S_OK; pPin.Release()) {
    CComQIPtr<IAMStreamConfig> pStreamConfig(pPin);
    if (!pStreamConfig) return E_UNEXPECTED;
    AM_MEDIA_TYPE* pType = nullptr;
    if (FAILED(pStreamConfig->GetFormat(&pType)) || !pType) continue;
    if (pType->majortype == MEDIATYPE_Video) {
      *ppType = pType;
      return S_OK;
    }
    DeleteMediaType(pType);
  }
  return E_FAIL;
}

LRESULT CScisselDlg::SplitNextTimelineClip() {
  HRESULT hr = SplitClipWithTimeline();
  if (hr == S_FALSE) {
    // Every clip is done, or the source ended early: a run short of its plan is no success.
    FinishProcessing();
    const CString strShort = ShortRunText();
    if (!strShort.IsEmpty()) AfxMessageBox(strShort, MB_OK | MB_ICONERROR);
    return 0;
  }
  m_strBaseName = m_job.GetOutputPath();
  if (FAILED(hr) && m_strOwnError.IsEmpty()) m_strOwnError = m_job.GetStepError();
  if (SUCCEEDED(hr)) hr = RunGraph();
  if (FAILED(hr)) {
    CString strText;
    strText.Format("Code: 0x%x, %s -- [%s]", static_cast<unsigned>(hr), ErrorTextOf(hr).GetString(),
                   g_strLastError.GetString());
    g_strLastError = strText;
    if (m_strOwnError.IsEmpty()) m_strOwnError = strText;
    m_strOwnError += FinishedClipsText();
    StopProcessing();
  }
  return 0;
}

// The clip in work's times, path and timeline, each step checked: a clip whose timeline could not
// be built must not run as if it had.
HRESULT CScisselDlg::SplitClipWithTimeline() { return m_job.BuildNextClip(); }
