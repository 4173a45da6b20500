// The main dialog's commands: the selection from the range slider, the output folder, the menu
// and its commands, the title-bar buttons, dragging, the index copy's notices and the preview
// host's background.
#include <cmath>

#include "app/AboutDlg.h"
#include "app/AppGlobals.h"
#include "app/AppMessages.h"
#include "app/FolderPicker.h"
#include "app/ScanDlg.h"
#include "app/ScisselDlg.h"
#include "engine/running/InputCheck.h"
#include "resources/resource.h"
#include "app/ScisselLinks.h"
#include "app/ScisselTexts.h"
#include "app/ShellOpen.h"
#include "platform/win/sync.h"

LRESULT CScisselDlg::OnRangeChanged(WPARAM, LPARAM) {
  double a = 0, b = 1000;
  m_rangeSlider.GetSelection(a, b);
  if (!m_pMovie) {
    m_rangeSlider.SetSelection(0, 1000);
    return 0;
  }
  UpdateData(TRUE);
  // A typed path is loaded whole, so the size fields, the profile list and the preview follow the
  // file the selection is made in; the selection the user just made is kept.
  if (m_strInputPath != m_strLoadedPath) {
    if (!LoadTypedInput()) {
      m_rangeSlider.SetSelection(0, 1000);
      return 0;
    }
    m_rangeSlider.SetSelection(a, b);
    UpdateData(TRUE);
  }
  const double D = m_pMovie->m_fDuration;
  m_nSplitMode = SPLIT_BY_SELECTION;
  m_dSelectionStart = std::floor(D * a / 10) / 100.0;
  m_dSelectionStop = std::floor(D * b / 10) / 100.0;

  const float fLeft = static_cast<float>(a), fRight = static_cast<float>(b);
  if (std::fabs(fLeft - m_fPrevLeft) >= 0.1f) SeekPreview(m_dSelectionStart);
  if (std::fabs(fRight - m_fPrevRight) >= 0.1f) SeekPreview(m_dSelectionStop);
  m_fPrevLeft = fLeft;
  m_fPrevRight = fRight;
  m_dSliderLeft = a;
  m_dSliderRight = b;

  UpdateData(FALSE);
  UpdateSplitModeEdits();
  return 0;
}

void CScisselDlg::OnBrowseOutput() {
  CFolderPicker picker;
  picker.SetTitle(kTextBrowseOutput);
  char szPath[MAX_PATH] = {};
  if (picker.Browse(m_hWnd, szPath) != 2) return;
  m_strOutputDir = szPath;
  if (m_strOutputDir.Right(1) != "/") m_strOutputDir += "/";
  m_editOutputDir.SetWindowText(m_strOutputDir);
}

void CScisselDlg::OnMenuButton() {
  CMenu menu;
  if (!menu.LoadMenu(IDR_POPUP_MENU)) return;
  if (CMenu* pPopup = menu.GetSubMenu(0)) {
    CRect rect;
    m_btnMenu.GetWindowRect(&rect);
    pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, rect.left, rect.bottom + 1, this);
  }
  menu.DestroyMenu();
}

void CScisselDlg::OnHelpContents() {
  char szPath[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, szPath, MAX_PATH);
  CString strHelp(szPath);
  strHelp = strHelp.Left(strHelp.ReverseFind('/') + 1) + kHelpFile;
  // No viewer says why nothing opened, so the dialog does.
  if (!OpenWithShell(m_hWnd, strHelp)) {
    CString strText;
    strText.Format(kTextHelpMissing, strHelp.GetString());
    AfxMessageBox(strText, MB_OK | MB_ICONERROR);
  }
}

void CScisselDlg::OnMailSupport() { OpenWithShell(m_hWnd, kSupportMail); }

void CScisselDlg::OnVisitWebsite() { OpenWithShell(m_hWnd, kWebsite); }

void CScisselDlg::OnAbout() {
  CAboutDlg about;
  about.DoModal();
}

void CScisselDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if (nID >= 16 && nID <= 31) {
    OnAbout();
    return;
  }
  CBitmapDialog::OnSysCommand(nID, lParam);
}

void CScisselDlg::OnMinimizeButton() { ShowWindow(SW_MINIMIZE); }

void CScisselDlg::OnCloseButton() { OnCancel(); }

// The same routine as the progress window's: the dialog is dragged by its client area.
void CScisselDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  CDialog::OnLButtonDown(nFlags, point);
  ScanDlg::DragByClientArea(this, point);
}

LRESULT CScisselDlg::OnIgnoredMessage(WPARAM, LPARAM) { return 0; }

LRESULT CScisselDlg::OnRecompressNotify(WPARAM wParam, LPARAM lParam) {
  if (!m_hIndexThread) return 0;
  if (wParam == RECOMPRESS_DONE) {
    WaitForIndexThread();
    m_bIndexProgressDismissed = false;
    EnableControls(-1);
    if (m_pScanDlg && m_pScanDlg->m_hWnd) m_pScanDlg->ShowWindow(SW_HIDE);
    if (lParam != 0) {
      ShowError(RecompressStatus(), static_cast<HRESULT>(lParam));
    } else if (m_pMovie && m_pMovie->m_strFilePath == m_indexParam.strInputPath) {
      UseIndexedCopy();
    }
  } else if (wParam == RECOMPRESS_PROGRESS) {
    UpdateProgressWindow(static_cast<int>(lParam));
  }
  return 0;
}

// The split reads the indexed copy from now on; the unindexed input may not even have told its
// length. The frame rate stays the one the input was loaded with.
void CScisselDlg::UseIndexedCopy() {
  std::unique_ptr<CMovieInfo> pCopy = DescribeIndexCopy(m_indexParam.strOutputPath, m_indexParam.copyFile, *m_pMovie);
  if (!pCopy) {
    const OPEN_FOLDER* pFolder = m_pMovie->m_pFolder.get();
    if (IndexCopyReplaced(m_indexParam.strOutputPath, m_indexParam.copyFile, pFolder)) {
      ShowError(IndexCopyReplacedText(m_indexParam.strOutputPath, pFolder), 0);
      return;
    }
    // The copy written cannot serve: it goes, so that loading the file again makes it anew.
    RemoveIndexCopy(m_indexParam.strOutputPath, m_indexParam.copyFile, pFolder);
    ShowError(kTextIndexCopyUnreadable, 0);
    return;
  }
  delete m_pMovie;
  m_pMovie = pCopy.release();
  m_staticMovieInfo.SetWindowText(m_pMovie->GetDescription());
  // The copy's length may be the first one known; what the user set meanwhile stays.
  const USER_FIELDS fields = TakeUserFields();
  ResetSizeAndRangeEdits();
  PutBackUserFields(fields);
}

void CScisselDlg::StopIndexCopy() {
  if (!m_hIndexThread) return;
  m_indexParam.bAbort = true;
  WaitForIndexThread();
}

// The index thread posts its end just before it returns; joining it here is short, and it keeps
// the profile and the window it uses alive until it is gone.
void CScisselDlg::WaitForIndexThread() {
  if (!m_hIndexThread) return;
  ::WaitForSingleObject(m_hIndexThread, INFINITE);
  ::CloseHandle(m_hIndexThread);
  m_hIndexThread = nullptr;
}

LRESULT CScisselDlg::OnPaintHostBackground(WPARAM wParam, LPARAM) {
  CDC* pDC = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  if (!pDC) return 1;
  CRect rcClip;
  pDC->GetClipBox(&rcClip);
  CRect rcVideo;
  if (GetPreviewVideoRect(&rcVideo) && rcVideo.Width() > 0) {
    ScreenToClient(&rcVideo);
    pDC->ExcludeClipRect(&rcVideo);
  }
  if (m_imgBackground.IsValid())
    m_imgBackground.Draw(pDC->GetSafeHdc(), 0, 0, m_imgBackground.GetWidth(), m_imgBackground.GetHeight(), &rcClip);
  return 1;
}
