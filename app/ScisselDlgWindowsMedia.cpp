// Windows Media work of the main dialog: the system profile list, the profile's frame size and
// the timeline path that cuts Windows Media input clip by clip.
#include "app/AppGlobals.h"
#include "app/ScisselDlg.h"

void CScisselDlg::FillProfileList() {
  m_nProfileCount = 0;
  if (!m_bWindowsMediaAvailable) return;
}

void CScisselDlg::ReleaseProfiles() {
  delete[] g_pWMProfiles;
  g_pWMProfiles = nullptr;
  m_nProfileCount = 0;
}

void CScisselDlg::FreeProfileMediaTypes() {}

BOOL CScisselDlg::CheckProfileDimensions() { return TRUE; }

HRESULT CScisselDlg::GetProfileVideoType(AM_MEDIA_TYPE** ppType, int) {
  if (ppType) *ppType = nullptr;
  return REGDB_E_CLASSNOTREG;
}

LRESULT CScisselDlg::SplitNextTimelineClip() {
  FinishProcessing();
  return 0;
}

HRESULT CScisselDlg::SplitClipWithTimeline() { return REGDB_E_CLASSNOTREG; }

void CScisselDlg::ReleaseTimelineConverter() {}
