// Windows Media work of the main dialog: the system profile list, the profile's frame size and
// the timeline path that cuts Windows Media input clip by clip.
#include "app/AppGlobals.h"
#include "app/ScisselDlg.h"
#include "engine/building/GraphConverter.h"
#include "engine/windowsmedia/TimelineConverter.h"

void CScisselDlg::FillProfileList() {
  m_nProfileCount = 0;
  if (!m_bWindowsMediaAvailable) return;
}

void CScisselDlg::ReleaseProfiles() {
  delete[] g_pWMProfiles;
  g_pWMProfiles = nullptr;
  g_nWMProfileCount = 0;
  m_nProfileCount = 0;
}

void CScisselDlg::FreeProfileMediaTypes() {}

BOOL CScisselDlg::CheckProfileDimensions() { return FALSE; }

HRESULT CScisselDlg::GetProfileVideoType(AM_MEDIA_TYPE** ppType, int) {
  if (ppType) *ppType = nullptr;
  return REGDB_E_CLASSNOTREG;
}

LRESULT CScisselDlg::SplitNextTimelineClip() {
  if (m_nClipIndex > m_nClipCount) {
    FinishProcessing();
    return 0;
  }
  ReleaseGraph();
  SplitBaseName(m_strInputPath, m_strOutputDir, &m_strBaseName, &m_strExtension);
  GetClipTimes(m_plan, m_splitSettings.nSplitMode, m_pMovie->m_fDuration, m_nClipIndex, &m_fClipStart, &m_fClipStop);
  m_strBaseName = TimelineOutputPath(m_strBaseName, m_strExtension, m_splitSettings.nSplitMode, m_nClipIndex);

  HRESULT hr = SplitClipWithTimeline();
  if (SUCCEEDED(hr)) hr = RunGraph();
  if (FAILED(hr)) {
    CString strText;
    strText.Format("Code: 0x%x, %s -- [%s]", static_cast<unsigned>(hr), ErrorTextOf(hr).GetString(),
                   g_strLastError.GetString());
    g_strLastError = strText;
    if (m_strOwnError.IsEmpty()) m_strOwnError = strText;
    StopProcessing();
  }
  return 0;
}

HRESULT CScisselDlg::TimelineStepFailed(const char* pszStep, HRESULT hr) {
  m_strOwnError.Format("No #%d. %s failed, hr = %08x\n", m_nClipIndex, pszStep, static_cast<unsigned>(hr));
  m_strOwnError += ErrorTextOf(hr);
  return hr;
}

// Each step is checked: a clip whose timeline could not be built must not run as if it had.
HRESULT CScisselDlg::SplitClipWithTimeline() {
  m_pTimelineConverter = new CTimelineConverter();
  const int nProfile = m_comboProfiles.GetCurSel();
  HRESULT hr = m_pTimelineConverter->SetOutput(m_strBaseName, SOURCE_TYPE_WMASF, nProfile);
  if (FAILED(hr)) return TimelineStepFailed("Setting the output", hr);
  if (FAILED(hr = m_pTimelineConverter->CreateTimeline())) return TimelineStepFailed("Creating the timeline", hr);
  if (FAILED(hr = m_pTimelineConverter->AddVideoGroup())) return TimelineStepFailed("Adding the video group", hr);
  if (FAILED(hr = m_pTimelineConverter->AddAudioGroup())) return TimelineStepFailed("Adding the audio group", hr);
  hr = m_pTimelineConverter->AddSourceClip(MakeTimelineClip(*m_pMovie, m_fClipStart, m_fClipStop));
  if (FAILED(hr)) return TimelineStepFailed("Adding the clip", hr);
  hr = m_pTimelineConverter->RenderToFile(&m_pGraph, &m_pMediaSeeking);
  if (FAILED(hr)) return TimelineStepFailed("Rendering the timeline", hr);
  return hr;
}

void CScisselDlg::ReleaseTimelineConverter() {
  if (!m_pTimelineConverter) return;
  m_pTimelineConverter->Close();
  delete m_pTimelineConverter;
  m_pTimelineConverter = nullptr;
}
