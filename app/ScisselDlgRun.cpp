// Running and following a split: Start's checks and plan, the graph path's run, the progress
// timer, graph events, stopping and the error boxes.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "app/AppGlobals.h"
#include "app/AppMessages.h"
#include "app/DlgASFInfo.h"
#include "app/ScanDlg.h"
#include "app/ScisselDlg.h"
#include "resources/resource.h"
#include "app/ScisselTexts.h"
#include "engine/building/GraphConverter.h"
#include "platform/win/files.h"
#include "platform/win/resource_failure.h"

namespace {
constexpr UINT_PTR kNoTimer = static_cast<UINT_PTR>(-1);
}  // namespace

void CScisselDlg::OnStartStop() {
  RunStep([this] { StartStopSteps(); });
}

void CScisselDlg::StartStopSteps() {
  if (IsRunning()) {
    CancelProcessing();
    return;
  }
  // A copy sent to the background is still being made: the split would read its unindexed input.
  if (m_hIndexThread) {
    AfxMessageBox(kTextIndexStillMade, MB_OK | MB_ICONINFORMATION);
    return;
  }
  m_strOwnError.Empty();
  g_strLastError.Empty();
  m_nState = -1;
  // The folder CheckOutputDirectory opens is let go again when Start goes no further.
  struct ReleaseUnlessRun {
    CSplitJob& job;
    bool bRun = false;
    ~ReleaseUnlessRun() {
      if (!bRun) job.ReleaseGraph();
    }
  } folderHeld{m_job};
  if (!CheckOutputDirectory()) return;

  // The typed input is loaded before anything reads the record, so the checks below see the file
  // that will be split. An empty field names no file: the record a refused Browse left behind (it
  // empties the loaded path first) is never split in its place.
  if (!m_pMovie || m_strInputPath.IsEmpty() || m_strInputPath != m_strLoadedPath) {
    if (!LoadTypedInput()) return;
    // An index copy the load has just begun is what the split must read: Start waits for it.
    if (m_hIndexThread) return;
    // Reads the fields again: the user's values, and the new input's where the user set none.
    if (!CheckOutputDirectory()) return;
  }

  if (IsWindowsMediaInput()) {
    if (!m_bWindowsMediaAvailable) {
      CDlgASFInfo notice(NULL);
      notice.DoModal();
      return;
    }
    if (CheckProfileDimensions()) return;
  }

  // The plan: clip count and length, and for the graph path the whole request.
  SPLIT_OPTIONS options;
  ReadSplitOptions(&options);
  m_job.SetNotifyWindow(m_hWnd, WM_GRAPH_EVENT);
  m_job.SetErrorText(ErrorTextOf);
  const int nPlan = m_job.Plan(options, m_pMovie, IsWindowsMediaInput(), m_comboProfiles.GetCurSel());
  if (nPlan != SPLIT_PLAN_OK) {
    if (nPlan == SPLIT_PLAN_SELECTION_TOO_SHORT)
      ShowRefusal(IDS_SELECTION_TOO_SHORT, MB_ICONERROR);
    else
      AfxMessageBox(SplitPlanErrorText(nPlan), MB_OK | MB_ICONERROR);
    return;
  }
  m_nState = 1;

  EnableControls(1);
  if (m_pScanDlg && m_pScanDlg->m_hWnd) {
    m_pScanDlg->m_status.SetWindowText(kTextProcessing);
    m_pScanDlg->m_progress.SendMessage(PBM_SETPOS, 0);
    m_pScanDlg->ShowWindow(SW_SHOW);
    m_pScanDlg->CenterWindow();
    m_pScanDlg->BringWindowToTop();
  }

  SplitBaseName(m_strInputPath, m_strOutputDir, &m_strBaseName, &m_strExtension);
  folderHeld.bRun = true;
  if (IsWindowsMediaInput())
    SplitNextTimelineClip();
  else
    SplitWithGraphSplitter();
}

bool CScisselDlg::ReadSplitOptions(SPLIT_OPTIONS* pOptions) const {
  // Clips are named after the input the user chose; a Windows Media input may be read from its
  // index copy.
  // Whole paths: a typed relative name would otherwise reach the writers as it was typed.
  const CString& strInput = m_pMovie && !IsWindowsMediaInput() ? m_pMovie->m_strFilePath : m_strInputPath;
  pOptions->strInputPath = AbsolutePath(strInput).c_str();
  pOptions->strOutputFolder = AbsolutePath(m_strOutputDir).c_str();
  pOptions->nClips = m_nClips;
  pOptions->nSeconds = m_nSeconds;
  pOptions->nWidth = m_nWidth;
  pOptions->nHeight = m_nHeight;
  pOptions->nSplitMode = m_nSplitMode;
  pOptions->nResizeMode = m_nResizeMode;
  pOptions->dSelectionStart = m_dSelectionStart;
  pOptions->dSelectionStop = m_dSelectionStop;
  return true;
}

BOOL CScisselDlg::CheckOutputDirectory() {
  if (!UpdateData(TRUE)) return FALSE;
  CString strFolder = m_strOutputDir;
  strFolder.Trim();
  if (strFolder.IsEmpty()) {
    ShowRefusal(IDS_OUTPUT_DIR_MISSING, MB_ICONERROR);
    return FALSE;
  }
  // One trailing separator is dropped for the test; the root folder keeps its own.
  if (strFolder.GetLength() > 1 && (strFolder.Right(1) == "/" || strFolder.Right(1) == "\\"))
    strFolder = strFolder.Left(strFolder.GetLength() - 1);
  struct stat st {};
  if (::stat(strFolder, &st) != 0 || !S_ISDIR(st.st_mode)) {
    ShowRefusal(IDS_OUTPUT_DIR_MISSING, MB_ICONERROR);
    return FALSE;
  }
  if (strFolder.Right(1) != "/") strFolder += "/";
  m_strOutputDir = strFolder;
  // Opened as it is checked, before the input is read: the run's files go to this folder and
  // nowhere else, whatever is put at its path meanwhile.
  g_strLastError.Empty();
  if (FAILED(m_job.OpenOutputFolder(AbsolutePath(m_strOutputDir).c_str()))) {
    AfxMessageBox(g_strLastError, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}

HRESULT CScisselDlg::SplitWithGraphSplitter() {
  HRESULT hr = m_job.BuildGraph();
  m_strBaseName = m_job.GetOutputPath();
  if (hr != S_OK) {
    CString strText = g_strLastError;
    if (strText.IsEmpty()) strText.Format("Code: 0x%x, %s", static_cast<unsigned>(hr), ErrorTextOf(hr).GetString());
    AfxMessageBox(strText, MB_OK);
    FinishProcessing();
    return hr;
  }
  hr = RunGraph();
  if (FAILED(hr)) {
    CString strText;
    strText.Format("Code: 0x%x, %s -- [%s]", static_cast<unsigned>(hr), ErrorTextOf(hr).GetString(),
                   g_strLastError.GetString());
    g_strLastError = strText;
    // A failed run is shown to the user, not only kept.
    if (m_strOwnError.IsEmpty()) m_strOwnError = strText;
    StopProcessing();
  }
  return hr;
}

HRESULT CScisselDlg::RunGraph() {
  const HRESULT hr = m_job.RunGraph();
  if (FAILED(hr) && !m_job.GetStepError().IsEmpty()) m_strOwnError = m_job.GetStepError();
  if (SUCCEEDED(hr)) m_nTimerId = SetTimer(IDT_SPLIT_PROGRESS, SPLIT_PROGRESS_INTERVAL, nullptr);
  return hr;
}

void CScisselDlg::ReleaseGraph() { m_job.ReleaseGraph(); }

LRESULT CScisselDlg::FinishProcessing() {
  m_nState = -1;
  // While an index copy runs its own end enables the controls.
  if (!m_hIndexThread) EnableControls(-1);
  ReleaseGraph();
  if (m_pScanDlg && m_pScanDlg->m_hWnd && !m_hIndexThread) m_pScanDlg->ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CScisselDlg::StopProcessing() {
  m_job.Stop();
  if (m_nTimerId != kNoTimer) {
    KillTimer(m_nTimerId);
    m_nTimerId = kNoTimer;
  }
  FinishProcessing();
  if (!m_strOwnError.IsEmpty()) AfxMessageBox(m_strOwnError, MB_OK);
  return 0;
}

LRESULT CScisselDlg::CancelProcessing() {
  StopDroppingClipInWork();
  return StopProcessing();
}

// The clip being written is removed instead of being closed short, so every clip left in the
// folder is a whole one.
void CScisselDlg::StopDroppingClipInWork() { m_job.Cancel(); }

CString CScisselDlg::ShortRunText() const {
  if (m_job.IsWholeRun()) return CString();
  CString strText = m_job.ShortRunText();
  strText.SetAt(0, static_cast<char>(std::toupper(static_cast<unsigned char>(strText[0]))));
  return strText;
}

void CScisselDlg::OnTimer(UINT_PTR nIDEvent) {
  if (m_nTimerId == kNoTimer || nIDEvent != m_nTimerId) {
    CBitmapDialog::OnTimer(nIDEvent);
    return;
  }
  RunStep([this] { TimerSteps(); });
}

void CScisselDlg::TimerSteps() {
  SPLIT_PROGRESS progress;
  const int nStep = m_job.Tick(&progress);
  if (nStep == SPLIT_JOB_ABORTED) {
    ShowAbort();
    return;
  }
  if (nStep == SPLIT_JOB_STALLED) {
    // The run is over: what it wrote must be every clip planned.
    m_job.Stop();
    if (m_strOwnError.IsEmpty()) m_strOwnError = ShortRunText();
    StopProcessing();
    return;
  }
  if (progress.strText.IsEmpty()) return;
  if (m_pScanDlg && m_pScanDlg->m_hWnd) {
    m_pScanDlg->m_status.SetWindowText(progress.strText);
    m_pScanDlg->m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(progress.nPercent));
  }
}

LRESULT CScisselDlg::OnGraphEvent(WPARAM, LPARAM) {
  RunStep([this] { GraphEventSteps(); });
  return 0;
}

void CScisselDlg::GraphEventSteps() {
  for (;;) {
    const int nStep = m_job.ReadEvents(0);
    if (nStep == SPLIT_JOB_RUNNING) break;
    if (m_nTimerId != kNoTimer) KillTimer(m_nTimerId);
    m_nTimerId = kNoTimer;
    if (nStep == SPLIT_JOB_CLIP_DONE) {
      UpdateProgressWindow(100);
      m_job.AdvanceClip();
      SplitNextTimelineClip();
    } else if (nStep == SPLIT_JOB_COMPLETE) {
      UpdateProgressWindow(100);
      FinishProcessing();
      // A run that ended early (a damaged or cut input) is no success.
      const CString strShort = ShortRunText();
      if (!strShort.IsEmpty()) AfxMessageBox(strShort, MB_OK | MB_ICONERROR);
    } else if (nStep == SPLIT_JOB_ABORTED) {
      ShowAbort();
    }
  }
}

void CScisselDlg::ShowAbort() {
  if (m_nTimerId != kNoTimer) KillTimer(m_nTimerId);
  m_nTimerId = kNoTimer;
  m_strOwnError = m_job.AbortReport();
  m_strOwnError += FinishedClipsText();
  m_strOwnError += kTextCodecHint;
  StopProcessing();
}

CString CScisselDlg::FinishedClipsText() const {
  // The clips already written stay: a box that ends a run names them, beside the one it cost.
  if (m_job.GetWritten().empty()) return CString();
  CString strText = m_job.FinishedClipsText(", which stay: ").c_str();
  strText.SetAt(0, 'F');
  return "\n" + strText;
}

void CScisselDlg::RunStep(const std::function<void()>& step) {
  const HRESULT hr = ResultOrResourceFailure(step);
  if (SUCCEEDED(hr)) return;
  // The clip in work goes, the finished ones stay; the box says why.
  m_job.Cancel();
  m_strOwnError.Format("Code: 0x%x, %s", static_cast<unsigned>(hr), ErrorTextOf(hr).GetString());
  if (IsRunning()) {
    StopProcessing();
  } else {
    AfxMessageBox(m_strOwnError, MB_OK | MB_ICONERROR);
  }
}

void CScisselDlg::UpdateProgressWindow(int nPercent) {
  if (!m_pScanDlg || !m_pScanDlg->m_hWnd) return;
  // A copy the user sent to the background is not brought back by its next step.
  if (m_hIndexThread && m_bIndexProgressDismissed) return;
  if (!m_pScanDlg->IsWindowVisible()) {
    m_pScanDlg->m_status.SetWindowText(m_hIndexThread ? "Indexing...." : "Scanning....");
    m_pScanDlg->m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    m_pScanDlg->m_progress.SendMessage(PBM_SETPOS, 0);
    m_pScanDlg->ShowWindow(SW_SHOW);
    m_pScanDlg->SetForegroundWindow();
    m_pScanDlg->CenterWindow(this);
  }
  if (!m_hIndexThread) {
    CString strText;
    if (IsRunning())
      strText.Format("Split %d clip of %d clips", m_job.GetClipIndex(), m_job.GetClipCount());
    else
      strText = "Splitting....";
    m_pScanDlg->m_status.SetWindowText(strText);
  }
  m_pScanDlg->m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPercent));
}

void CScisselDlg::ShowError(CString strText, HRESULT hr) {
  const bool bVisible = m_pScanDlg && m_pScanDlg->m_hWnd && m_pScanDlg->IsWindowVisible();
  if (bVisible) m_pScanDlg->ShowWindow(SW_HIDE);
  if (hr == 0) {
    AfxMessageBox(strText, MB_OK);
  } else {
    const CString strMessage = strText + ":\n" + ErrorTextOf(hr) + kTextErrorSuffix;
    ::MessageBox(m_hWnd, strMessage, "Error!", MB_ICONERROR);
  }
  if (bVisible && IsRunning()) m_pScanDlg->ShowWindow(SW_SHOW);
}

LRESULT CScisselDlg::OnProgressCancel(WPARAM, LPARAM) {
  // During an index copy the stop finds no run: the window stays hidden and the controls come
  // back while the copy goes on; its end is reported as always.
  if (!IsRunning() && m_hIndexThread) {
    m_bIndexProgressDismissed = true;
    // A step of the copy handled between the click and this message may have shown it again.
    if (m_pScanDlg && m_pScanDlg->m_hWnd) m_pScanDlg->ShowWindow(SW_HIDE);
    EnableControls(-1);
    return 0;
  }
  CancelProcessing();
  return 0;
}

void CScisselDlg::OnCancel() {
  if (IsRunning()) {
    ShowError(kTextStopBeforeExit, 0);
    return;
  }
  CBitmapDialog::OnCancel();
}

// The system asks the program to end (logout, kill, Ctrl+C in its terminal): the run stops as
// Cancel stops it, an index copy is given up with its file, and the window closes without asking.
// The quit ends whatever modal loop is running above the window's own (a picker, a box, a menu):
// each loop ends and hands the quit on to the one below it.
LRESULT CScisselDlg::OnStopSignal(WPARAM, LPARAM) {
  m_strOwnError.Empty();  // nobody is left to read a box
  if (IsRunning()) CancelProcessing();
  StopIndexCopy();
  EndDialog(IDCANCEL);
  ::PostQuitMessage(0);
  return 0;
}

// Enter reaches the default button; it must not end the program under a running split.
void CScisselDlg::OnOK() {
  if (IsRunning()) return;
  CBitmapDialog::OnOK();
}
