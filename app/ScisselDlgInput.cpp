// Input loading: the open-file dialog, the checks and refusals, the FFmpeg description and the
// offer to index an unindexed Windows Media file first.
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppGlobals.h"
#include "app/AppMessages.h"
#include "app/IndexCopy.h"
#include "app/ScisselDlg.h"
#include "resources/resource.h"
#include "app/ScisselTexts.h"
#include "engine/building/GraphConverter.h"
#include "platform/dshow/uuids.h"

namespace {

const char kBrowseFilter[] =
    "All Supported Media Files|*.avi;*.mpg;*.mpeg;*.wmv;*.asf;*.rm;*.rmvb;*.mp4;*.flv;|AVI Files "
    "(*.avi)|*.avi|Mpeg Files (*.mpg;*.mpeg)|*.mpg;*.mpeg|Windows Media(*.wmv;*.asf)|*.wmv;*.asf|Real "
    "Media(*.rm;*.rmvb)|*.rm;*.rmvb|Mpeg4 Files(*.mp4)|*.mp4||";
constexpr DWORD kBrowseFlags = 0xA81800;  // path and file must exist, explorer, long names, sizing

enum class FILE_CHECK { OK, UNREADABLE, DIRECTORY };

// Only a readable regular file is probed: a pipe or a device would block the probe.
FILE_CHECK CheckInputFile(const CString& strPath) {
  struct stat st {};
  if (strPath.IsEmpty() || ::stat(strPath, &st) != 0) return FILE_CHECK::UNREADABLE;
  if (S_ISDIR(st.st_mode)) return FILE_CHECK::DIRECTORY;
  if (!S_ISREG(st.st_mode) || ::access(strPath, R_OK) != 0) return FILE_CHECK::UNREADABLE;
  return FILE_CHECK::OK;
}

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
  // A list hidden by an earlier refusal comes back for the input that needs it.
  if (bWindowsMedia) {
    m_comboProfiles.ShowWindow(SW_SHOW);
    m_staticProfileLabel.ShowWindow(SW_SHOW);
  }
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

BOOL CScisselDlg::ProbeInputFile(CString strPath) {
  switch (CheckInputFile(strPath)) {
    case FILE_CHECK::UNREADABLE:
      ShowRefusal(IDS_INPUT_FILE_MISSING, MB_ICONERROR);
      return FALSE;
    case FILE_CHECK::DIRECTORY:
      AfxMessageBox(kTextInputIsDirectory, MB_OK);
      return FALSE;
    case FILE_CHECK::OK:
      break;
  }
  // File names on this system are case-sensitive: two names that differ in case are two files.
  if (!m_strLoadedPath.IsEmpty() && strPath == m_strLoadedPath) return TRUE;

  std::unique_ptr<CMovieInfo> pRecord(ProbeMovieInfo(strPath));
  if (!pRecord) {
    // No record at all: refused as a file of an unknown container.
    ShowRefusal(IDS_NO_CONTAINER_TYPE, MB_OK);
    return FALSE;
  }
  const int nType = pRecord->m_nContainerType;
  if (nType == static_cast<int>(SOURCE_TYPE_WMASF) || nType == static_cast<int>(SOURCE_TYPE_FLV) ||
      nType == static_cast<int>(SOURCE_TYPE_REALMEDIA)) {
    // These formats take their frame rate from the source filter's own description.
    auto* pConverter = new CGraphConverter(m_hWnd);
    pConverter->NonDelegatingAddRef();
    CMovieInfo shown;
    if (SUCCEEDED(pConverter->GetMediaInfo(strPath, &shown)) && shown.m_bHasVideo && shown.m_fFrameRate > 0)
      pRecord->m_fFrameRate = shown.m_fFrameRate;
    pConverter->NonDelegatingRelease();
  }
  if (nType == static_cast<int>(SOURCE_TYPE_REALMEDIA)) {
    ShowRefusal(IDS_REALMEDIA_REFUSED, MB_OK);
    return FALSE;
  }
  if (nType == 0) {
    ShowRefusal(IDS_NO_CONTAINER_TYPE, MB_OK);
    return FALSE;
  }
  if (!pRecord->m_bHasVideo || !pRecord->m_bHasAudio) {
    ShowRefusal(IDS_NEEDS_VIDEO_AND_AUDIO, MB_OK);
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
  const CString strCopy = IndexCopyPath(strPath);
  m_strInputPath = strCopy;
  m_indexParam.hNotifyWnd = m_hWnd;
  m_indexParam.strOutputPath = strCopy;
  m_indexParam.strInputPath = strPath;
  const int nProfile =
      static_cast<unsigned>(pRecord->m_nVideoBitRate) >= 768000u ? m_nHighRateProfile : m_nStandardProfile;
  m_indexParam.pProfile = g_pWMProfiles[nProfile];
  EnableControls(0);
  m_hIndexThread = StartIndexThread(&m_indexParam);
  if (!m_hIndexThread) {
    EnableControls(-1);
    AfxMessageBox(kTextIndexThreadFailed, MB_OK | MB_ICONERROR);
    m_strInputPath = strPath;
    return TRUE;
  }
  UpdateProgressWindow(0);
  return TRUE;
}

BOOL CScisselDlg::IsInputSeekable(CString strPath) {
  CComPtr<IGraphBuilder> pGraph;
  if (CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, UuidOf<IGraphBuilder>(),
                       reinterpret_cast<void**>(&pGraph)) != S_OK)
    return FALSE;
  const CStringW wide(strPath);
  if (pGraph->RenderFile(wide, nullptr) != S_OK) return FALSE;
  CComQIPtr<IMediaSeeking> pSeeking(pGraph);
  DWORD dwCaps = 0;
  if (!pSeeking || FAILED(pSeeking->GetCapabilities(&dwCaps))) return FALSE;
  return (dwCaps & (AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards)) != 0;
}

bool CScisselDlg::IsWindowsMediaInput() const {
  return m_pMovie && m_pMovie->m_nContainerType == static_cast<int>(SOURCE_TYPE_WMASF);
}

void CScisselDlg::ShowRefusal(UINT nStringId, UINT nType) {
  char text[512] = {};
  if (!::LoadString(AfxGetResourceHandle(), nStringId, text, sizeof(text)) || !text[0])
    ShowRefusal(DefaultStringText(nStringId), nType);
  else
    ShowRefusal(text, nType);
}

void CScisselDlg::ShowRefusal(LPCSTR pszText, UINT nType) { AfxMessageBox(pszText, nType); }
