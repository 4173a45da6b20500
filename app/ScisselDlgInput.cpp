// Input loading: the open-file dialog, the checks and refusals, the FFmpeg description and the
// offer to index an unindexed Windows Media file first.
#include "app/AppGlobals.h"
#include "app/AppMessages.h"
#include "app/ScisselDlg.h"
#include "resources/resource.h"
#include "app/ScisselTexts.h"
#include "engine/running/InputCheck.h"
#include "engine/running/SplitJob.h"
#include "engine/windowsmedia/TimelineConverter.h"

namespace {

const char kBrowseFilter[] =
    "All Supported Media Files|*.avi;*.mpg;*.mpeg;*.wmv;*.asf;*.rm;*.rmvb;*.mp4;*.flv;|AVI Files "
    "(*.avi)|*.avi|Mpeg Files (*.mpg;*.mpeg)|*.mpg;*.mpeg|Windows Media(*.wmv;*.asf)|*.wmv;*.asf|Real "
    "Media(*.rm;*.rmvb)|*.rm;*.rmvb|Mpeg4 Files(*.mp4)|*.mp4||";
constexpr DWORD kBrowseFlags = 0xA81800;  // path and file must exist, explorer, long names, sizing

}  // namespace

void CScisselDlg::OnBrowseInput() {
  CFileDialog dlg(TRUE, "*.mpg", NULL, kBrowseFlags, kBrowseFilter, this);
  if (dlg.DoModal() != IDOK) return;
  m_strLoadedPath.Empty();  // the same file chosen again loads again
  SetInputFile(dlg.GetPathName());
}

BOOL CScisselDlg::SetInputFile(CString strPath) {
  if (!ProbeInputFile(strPath)) {
    m_editInput.SetWindowText("");
    m_strInputPath.Empty();
    m_comboProfiles.ShowWindow(SW_HIDE);
    m_staticProfileLabel.ShowWindow(SW_HIDE);
    return FALSE;
  }
  m_strInputPath = strPath;
  m_strLoadedPath = strPath;
  m_editInput.SetWindowText(strPath);

  const BOOL bWindowsMedia = IsWindowsMediaInput();
  // A list hidden by an earlier refusal stays hidden; it is only enabled or disabled.
  m_comboProfiles.EnableWindow(bWindowsMedia);
  m_staticProfileLabel.EnableWindow(bWindowsMedia);

  ResetSizeAndRangeEdits();

  for (int id : {IDC_WIDTH, IDC_HEIGHT, IDC_RESIZE_STRETCH, IDC_RESIZE_NONE, IDC_RESIZE_KEEP_RATIO})
    GetDlgItem(id)->EnableWindow(!bWindowsMedia);

  m_fPrevLeft = 0;
  m_fPrevRight = 1000;
  OpenInPreview(strPath);
  return TRUE;
}

// Start and the range slider load a path the user typed: the values the user set in the fields
// beside it are meant for that input, so the load does not replace them with its defaults. What
// does not fit the input is refused later, as for any value typed after a load.
BOOL CScisselDlg::LoadTypedInput() {
  const USER_FIELDS fields = TakeUserFields();
  if (!SetInputFile(m_strInputPath)) return FALSE;
  PutBackUserFields(fields);
  return TRUE;
}

BOOL CScisselDlg::ProbeInputFile(CString strPath) {
  switch (CheckInputFile(strPath)) {
    case INPUT_UNREADABLE: {
      CString strReason;
      if (const char* kind = NonRegularFileKind(strPath))
        strReason.Format(kTextInputNotRegular, EscapedName(strPath).c_str(), kind);
      ShowRefusal(IDS_INPUT_FILE_MISSING, MB_ICONERROR, strReason);
      return FALSE;
    }
    case INPUT_DIRECTORY:
      AfxMessageBox(kTextInputIsDirectory, MB_OK);
      return FALSE;
    default:
      break;
  }
  // File names on this system are case-sensitive: two names that differ in case are two files.
  if (!m_strLoadedPath.IsEmpty() && strPath == m_strLoadedPath) return TRUE;

  int nResult = INPUT_OK;
  std::unique_ptr<CMovieInfo> pRecord = DescribeInput(strPath, m_hWnd, &nResult);
  switch (nResult) {
    case INPUT_REALMEDIA:
      ShowRefusal(IDS_REALMEDIA_REFUSED, MB_OK);
      return FALSE;
    case INPUT_NOT_MEDIA:  // no record at all: refused as a file of an unknown container
    case INPUT_UNKNOWN_CONTAINER:
      ShowRefusal(IDS_NO_CONTAINER_TYPE, MB_OK);
      return FALSE;
    case INPUT_NEEDS_VIDEO_AND_AUDIO:
      ShowRefusal(IDS_NEEDS_VIDEO_AND_AUDIO, MB_OK);
      return FALSE;
    default:
      break;
  }
  // A length no file has would fill the Stop Time with a value the field itself refuses, and every
  // later exchange would fail on it: the input is refused here, for the reason a split gives.
  if (CheckInputLength(pRecord->m_fDuration) != SPLIT_PLAN_OK) {
    ShowRefusal(SplitPlanErrorText(SPLIT_PLAN_LENGTH_DAMAGED), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  m_strInputPath = strPath;
  if (!PrepareIndex(pRecord.get(), strPath)) return FALSE;

  delete m_pMovie;
  m_strLoadedPath = m_strInputPath;
  m_editInput.SetWindowText(m_strInputPath);
  m_pMovie = pRecord.release();
  m_staticMovieInfo.SetWindowText(m_pMovie->GetDescription());
  return TRUE;
}

BOOL CScisselDlg::PrepareIndex(CMovieInfo* pRecord, CString strPath) {
  if (pRecord->m_nContainerType != static_cast<int>(SOURCE_TYPE_WMASF) || IsInputSeekable(strPath)) return TRUE;
  // Without Windows Media support there is no profile to copy with; the input loads and Start
  // explains what is missing.
  if (!m_bWindowsMediaAvailable || !g_pWMProfiles || m_nProfileCount <= 0) return TRUE;
  if (AfxMessageBox(kTextIndexPrompt, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
  // A copy still running owns the parameter record; a second one waits for it.
  if (m_hIndexThread) {
    AfxMessageBox(kTextIndexBusy, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  // A file already beside the input under the copy's name is the user's: it is never replaced.
  const CString strTaken = IndexCopyNameTaken(IndexCopyPath(strPath));
  if (!strTaken.IsEmpty()) {
    AfxMessageBox(strTaken, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  m_strInputPath = IndexCopyPath(strPath);
  EnableControls(0);
  SYSTEM_PROFILES profiles;
  profiles.nCount = m_nProfileCount;
  profiles.nStandard = m_nStandardProfile;
  profiles.nHighRate = m_nHighRateProfile;
  m_bIndexProgressDismissed = false;
  m_hIndexThread = StartIndexThread(&m_indexParam, strPath, *pRecord, profiles, m_hWnd);
  if (!m_hIndexThread) {
    EnableControls(-1);
    AfxMessageBox(kTextIndexThreadFailed, MB_OK | MB_ICONERROR);
    m_strInputPath = strPath;
    return TRUE;
  }
  UpdateProgressWindow(0);
  return TRUE;
}

BOOL CScisselDlg::IsInputSeekable(CString strPath) { return ::IsInputSeekable(strPath); }

bool CScisselDlg::IsWindowsMediaInput() const {
  return m_pMovie && m_pMovie->m_nContainerType == static_cast<int>(SOURCE_TYPE_WMASF);
}

void CScisselDlg::ShowRefusal(UINT nStringId, UINT nType, const CString& strReason) {
  char text[512] = {};
  if (!::LoadString(AfxGetResourceHandle(), nStringId, text, sizeof(text)) || !text[0])
    ShowRefusal(strReason + DefaultStringText(nStringId), nType);
  else
    ShowRefusal(strReason + text, nType);
}

void CScisselDlg::ShowRefusal(LPCSTR pszText, UINT nType) { AfxMessageBox(pszText, nType); }
