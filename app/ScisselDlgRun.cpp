// Running and following a split: Start's checks and plan, the graph path's run, the progress
// timer, graph events, stopping and the error boxes.
#include <sys/stat.h>

#include <algorithm>

#include "app/AppGlobals.h"
#include "app/AppMessages.h"
#include "app/DlgASFInfo.h"
#include "app/ScanDlg.h"
#include "app/ScisselDlg.h"
#include "resources/resource.h"
#include "app/ScisselTexts.h"
#include "engine/building/GraphSplitter.h"
#include "engine/windowsmedia/SystemProfiles.h"

namespace {
constexpr UINT_PTR kNoTimer = static_cast<UINT_PTR>(-1);
}  // namespace

void CScisselDlg::OnStartStop() {
  if (IsRunning()) {
    CancelProcessing();
    return;
  }
  m_strOwnError.Empty();
  g_strLastError.Empty();
  m_nStallCount = 0;
  m_llLastPosition = -1;
  m_nState = -1;
  if (!CheckOutputDirectory()) return;

  // The typed input is loaded before anything reads the record, so the checks below see the file
  // that will be split.
  if (!m_pMovie || m_strInputPath != m_strLoadedPath) {
    if (!SetInputFile(m_strInputPath)) return;
    // An index copy the load has just begun is what the split must read: Start waits for it.
    if (m_hIndexThread) return;
    if (!CheckOutputDirectory()) return;  // takes the fields the load has just filled
  }

  if (IsWindowsMediaInput()) {
    if (!m_bWindowsMediaAvailable) {
      CDlgASFInfo notice(NULL);
      notice.DoModal();
      return;
    }
    if (!HasSelectedProfile()) {
      AfxMessageBox(kTextNoProfile, MB_OK | MB_ICONERROR);
      return;
    }
    if (CheckProfileDimensions()) return;
  }

  // The plan: clip count and length, and for the graph path the whole request.
  SPLIT_OPTIONS options;
  ReadSplitOptions(&options);
  const int nPlan = IsWindowsMediaInput() ? PlanClips(options, m_pMovie->m_fDuration, &m_plan)
                                          : PlanGraphSplit(options, m_pMovie, &m_splitSettings);
  if (nPlan != SPLIT_PLAN_OK) {
    if (nPlan == SPLIT_PLAN_SELECTION_TOO_SHORT)
      ShowRefusal(IDS_SELECTION_TOO_SHORT, MB_ICONERROR);
    else
      AfxMessageBox(SplitPlanErrorText(nPlan), MB_OK | MB_ICONERROR);
    return;
  }
  if (IsWindowsMediaInput()) {
    // The run's mode and selection as planned; the timer reads these, not the fields.
    m_splitSettings = SPLIT_SETTINGS{};
    m_splitSettings.nSplitMode = options.nSplitMode;
    m_splitSettings.fClipStart = static_cast<float>(m_plan.dSelectionStart);
    m_splitSettings.fClipStop = static_cast<float>(m_plan.dSelectionStop);
  } else {
    m_plan.nClipCount = m_splitSettings.nClipCount;
    m_plan.fClipLength = m_splitSettings.fClipLength;
  }
  m_nState = 1;
  m_nClipIndex = 1;
  m_nClipCount = m_plan.nClipCount;
  m_fClipLength = m_plan.fClipLength;

  EnableControls(1);
  if (m_pScanDlg && m_pScanDlg->m_hWnd) {
    m_pScanDlg->m_status.SetWindowText(kTextProcessing);
    m_pScanDlg->m_progress.SendMessage(PBM_SETPOS, 0);
    m_pScanDlg->ShowWindow(SW_SHOW);
    m_pScanDlg->CenterWindow();
    m_pScanDlg->BringWindowToTop();
  }

  SplitBaseName(m_strInputPath, m_strOutputDir, &m_strBaseName, &m_strExtension);
  m_fClipStart = m_fClipStop = 0;
  if (IsWindowsMediaInput())
    SplitNextTimelineClip();
  else
    SplitWithGraphSplitter();
}

bool CScisselDlg::ReadSplitOptions(SPLIT_OPTIONS* pOptions) const {
  pOptions->strInputPath = m_pMovie ? m_pMovie->m_strFilePath : m_strInputPath;
  pOptions->strOutputFolder = m_strOutputDir;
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
  return TRUE;
}

HRESULT CScisselDlg::SplitWithGraphSplitter() {
  ReleaseGraph();
  m_fClipStart = m_splitSettings.fClipStart;
  m_fClipStop = m_splitSettings.fClipStop;
  m_strBaseName = m_splitSettings.strOutputPath;

  auto* pSplitter = new CGraphSplitter(m_hWnd);
  pSplitter->NonDelegatingAddRef();
  static_cast<IGraphBuilder2*>(pSplitter)->QueryInterface(UuidOf<IGraphBuilder>(), reinterpret_cast<void**>(&m_pGraph));
  HRESULT hr = pSplitter->Split(&m_splitSettings, &m_pMediaSeeking, &m_bSeeked);
  pSplitter->NonDelegatingRelease();  // the run holds it through m_pGraph
  m_pSplitter = pSplitter;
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
  if (!m_pGraph) return E_UNEXPECTED;
  IGraphBuilder* pGraph = m_pGraph;
  m_pMediaControl.Release();
  m_pMediaEvents.Release();
  pGraph->QueryInterface(UuidOf<IMediaControl>(), reinterpret_cast<void**>(&m_pMediaControl));
  pGraph->QueryInterface(UuidOf<IMediaEventEx>(), reinterpret_cast<void**>(&m_pMediaEvents));
  if (!m_pMediaSeeking) pGraph->QueryInterface(UuidOf<IMediaSeeking>(), reinterpret_cast<void**>(&m_pMediaSeeking));

  HRESULT hr = E_UNEXPECTED;
  if (m_pMediaEvents) {
    hr = m_pMediaEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hWnd), WM_GRAPH_EVENT, 0);
    if (hr != S_OK) {
      m_strOwnError.Format("%d. ", m_nClipIndex);
      m_strOwnError += kTextNotifyWindow;
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  // A run nobody can follow or stop would leave the dialog running for good.
  if (!m_pMediaControl || !m_pMediaEvents) return E_UNEXPECTED;
  OAFilterState state = 0;
  m_pMediaControl->GetState(1000, &state);
  m_pMediaControl->Pause();
  hr = m_pMediaControl->Run();
  if (SUCCEEDED(hr)) m_nTimerId = SetTimer(IDT_SPLIT_PROGRESS, SPLIT_PROGRESS_INTERVAL, nullptr);
  return hr;
}

void CScisselDlg::ReleaseGraph() {
  m_bSeeked = false;
  m_pSplitter = nullptr;
  if (m_pGraph) {
    // Stopped before it is let go, so no streaming thread outlives the run.
    if (m_pMediaControl) m_pMediaControl->Stop();
    m_pMediaControl.Release();
    m_pMediaEvents.Release();
    m_pMediaSeeking.Release();
    m_pGraph.Release();
  }
  m_pMediaSeeking.Release();
  ReleaseTimelineConverter();
}

LRESULT CScisselDlg::FinishProcessing() {
  m_nState = -1;
  // While an index copy runs its own end enables the controls.
  if (!m_hIndexThread) EnableControls(-1);
  ReleaseGraph();
  if (m_pScanDlg && m_pScanDlg->m_hWnd && !m_hIndexThread) m_pScanDlg->ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CScisselDlg::StopProcessing() {
  if (m_pMediaControl) m_pMediaControl->Stop();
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
// folder is a whole one: the graph path's clean stop, or on the timeline path the writer's
// shortened file (it finalizes what it has on Stop) unless that clip had completed.
void CScisselDlg::StopDroppingClipInWork() {
  if (m_pSplitter) {
    m_pSplitter->CancelSplit();
  } else if (m_pTimelineConverter && m_pMediaControl) {
    m_pMediaControl->Stop();
    RemoveStoppedTimelineClip(m_pMediaEvents, m_strBaseName, m_timelineClipBefore);
  }
}

void CScisselDlg::OnTimer(UINT_PTR nIDEvent) {
  if (m_nTimerId == kNoTimer || nIDEvent != m_nTimerId) {
    CBitmapDialog::OnTimer(nIDEvent);
    return;
  }
  if (!m_pMediaSeeking || !m_pMovie) return;
  const double D = m_pMovie->m_fDuration;
  LONGLONG llPosition = 0;
  m_pMediaSeeking->GetCurrentPosition(&llPosition);
  const double c = llPosition / 100000.0;  // hundredths of a second

  // A run that lingers past the input's last second without moving is over; one that still
  // moves there (a slow encoder on the last clip) is left to finish.
  const bool bMoved = llPosition != m_llLastPosition;
  m_llLastPosition = llPosition;
  if (c > (D - 1) * 100 && !bMoved && ++m_nStallCount > 5) {
    StopProcessing();
    return;
  }

  CString strText;
  int nPercent = 0;
  const bool bWindowsMedia = IsWindowsMediaInput();
  if (m_splitSettings.nSplitMode == SPLIT_BY_SELECTION) {
    const double dStart = m_splitSettings.fClipStart, dStop = m_splitSettings.fClipStop;
    strText.Format("Processing clip at %.2f seconds", m_bSeeked ? c / 100 - dStart : c / 100);
    const double dLength = dStop - dStart;
    if (bWindowsMedia)
      nPercent = dLength > 0 ? static_cast<int>(c / dLength) + 1 : 1;
    else if (m_bSeeked)
      nPercent = dLength > 0 ? static_cast<int>((c - dStart * 100) / dLength) + 1 : 1;
    else
      nPercent = dStop > 0 ? static_cast<int>(c / dStop) + 1 : 1;
    nPercent = std::max(nPercent, 1);
  } else {
    if (bWindowsMedia) {
      nPercent = m_fClipLength > 0 ? static_cast<int>(c / m_fClipLength) + 1 : 1;
    } else {
      if (m_fClipLength > 0) m_nClipIndex = std::min(static_cast<int>(c / 100 / m_fClipLength) + 1, m_nClipCount);
      nPercent = D > 0 ? static_cast<int>(c / D) + 1 : 1;
    }
    strText.Format("Split %d of %d clips", m_nClipIndex, m_nClipCount);
  }
  nPercent = std::min(nPercent, 100);
  if (m_pScanDlg && m_pScanDlg->m_hWnd) {
    m_pScanDlg->m_status.SetWindowText(strText);
    m_pScanDlg->m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPercent));
  }
}

LRESULT CScisselDlg::OnGraphEvent(WPARAM, LPARAM) {
  while (m_pMediaEvents) {
    LONG lCode = 0;
    LONG_PTR lParam1 = 0, lParam2 = 0;
    if (FAILED(m_pMediaEvents->GetEvent(&lCode, &lParam1, &lParam2, 0))) break;
    m_pMediaEvents->FreeEventParams(lCode, lParam1, lParam2);
    if (lCode == EC_COMPLETE) {
      if (m_nTimerId != kNoTimer) KillTimer(m_nTimerId);
      m_nTimerId = kNoTimer;
      UpdateProgressWindow(100);
      if (IsWindowsMediaInput()) {
        ++m_nClipIndex;
        SplitNextTimelineClip();
      } else {
        FinishProcessing();
      }
    } else if (lCode == EC_ERRORABORT) {
      if (m_nTimerId != kNoTimer) KillTimer(m_nTimerId);
      m_nTimerId = kNoTimer;
      const HRESULT hr = static_cast<HRESULT>(lParam1);
      m_strOwnError.Format("No #%d.  EC_ERRORABORT, hr = %08x\n", m_nClipIndex, static_cast<unsigned>(hr));
      m_strOwnError += ErrorTextOf(hr);
      // What the writer itself says went wrong (a full disk, a refused size), when it says it.
      if (m_pSplitter) {
        const CString strRunError = m_pSplitter->GetRunError();
        if (!strRunError.IsEmpty()) m_strOwnError += "\n" + strRunError;
      }
      m_strOwnError += kTextCodecHint;
      // A timeline clip's writer would keep what it had as a complete-looking file.
      if (!m_pSplitter) StopDroppingClipInWork();
      StopProcessing();
    }
  }
  return 0;
}

void CScisselDlg::UpdateProgressWindow(int nPercent) {
  if (!m_pScanDlg || !m_pScanDlg->m_hWnd) return;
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
      strText.Format("Split %d clip of %d clips", m_nClipIndex, m_nClipCount);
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

// Enter reaches the default button; it must not end the program under a running split.
void CScisselDlg::OnOK() {
  if (IsRunning()) return;
  CBitmapDialog::OnOK();
}
