// The main window: a skinned dialog that holds every setting, loads the input, plans and runs
// split requests, follows their progress and reports errors.
#pragma once

#include <functional>
#include <memory>

#include "controls/BitmapDialog.h"
#include "controls/HyperlinkStatic.h"
#include "controls/RangeSlider.h"
#include "controls/xSkinButton.h"
#include "engine/planning/MovieInfo.h"
#include "engine/planning/SplitPlan.h"
#include "engine/running/IndexCopy.h"
#include "engine/running/SplitJob.h"
#include "platform/atl/comptr.h"
#include "platform/cximage/ximage.h"
#include "platform/dshow/control.h"
#include "platform/dshow/strmif.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/toolbar.h"
#include "platform/win/stop_signals.h"

class ScanDlg;
class CDlgVideoPreview;

class CScisselDlg : public CBitmapDialog {
 public:
  explicit CScisselDlg(CWnd* pParent = NULL);
  ~CScisselDlg() override;

  // Input loading.
  BOOL SetInputFile(CString strPath);
  // Loads the path typed into the input field; the selection and size fields the user has set
  // keep their values instead of taking the new input's.
  BOOL LoadTypedInput();
  BOOL ProbeInputFile(CString strPath);
  BOOL PrepareIndex(CMovieInfo* pRecord, CString strPath);
  BOOL IsInputSeekable(CString strPath);

  // Fields.
  void EnableControls(int nState);
  void UpdateSplitModeEdits();
  void ResetSizeAndRangeEdits();
  void FillProfileList();

  // Running a split.
  BOOL CheckOutputDirectory();
  BOOL CheckProfileDimensions();
  HRESULT SplitWithGraphSplitter();
  LRESULT SplitNextTimelineClip();
  HRESULT SplitClipWithTimeline();
  HRESULT RunGraph();
  void ReleaseGraph();
  LRESULT FinishProcessing();
  LRESULT StopProcessing();
  // The user's stop: the clip in work is removed, the finished ones stay.
  LRESULT CancelProcessing();
  void UpdateProgressWindow(int nPercent);
  void ShowError(CString strText, HRESULT hr);
  // The box of a run that ended on a failure: the abort's text and the writer's reason.
  void ShowAbort();
  // Runs one of the window's steps of a run: memory or a thread that cannot be had ends the run
  // as an abort does, with its box, and the window stays.
  void RunStep(const std::function<void()>& step);
  void StartStopSteps();
  void GraphEventSteps();
  void TimerSteps();

  // Read by tests and the progress window's owner.
  bool IsRunning() const { return m_nState != -1; }
  const CMovieInfo* GetMovie() const { return m_pMovie; }
  ScanDlg* GetProgressWindow() const { return m_pScanDlg; }
  CDlgVideoPreview* GetPreview() const { return m_pPreview; }
  const CString& GetOwnError() const { return m_strOwnError; }
  // The output path of the last graph-path request (base name + extension, or "_clip").
  const CString& GetBaseName() const { return m_strBaseName; }
  int GetClipCount() const { return m_job.GetClipCount(); }
  int GetWrittenCount() const { return static_cast<int>(m_job.GetWritten().size()); }

  // Controls.
  CxSkinButton m_btnMinimize, m_btnClose, m_btnMenu;
  CEdit m_editOutputDir, m_editWidth, m_editStop, m_editStart, m_editSeconds, m_editClips, m_editHeight;
  CxSkinButton m_btnBrowseOutput, m_btnBrowseInput, m_btnStart;
  CStatic m_staticMovieInfo;
  CEdit m_editInput;
  CComboBox m_comboProfiles;

  // Values exchanged with the fields.
  CString m_strInputPath;
  CString m_strExtension;
  int m_nClips, m_nSeconds, m_nWidth, m_nHeight;
  int m_nSplitMode, m_nResizeMode;
  double m_dSelectionStart, m_dSelectionStop;
  CString m_strOutputDir;

  CHyperlinkStatic m_link;
  CRangeSlider m_rangeSlider;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override;

  // Message handlers.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnBrowseInput();
  void OnStartStop();
  void OnBrowseOutput();
  void OnSplitModeRadio(UINT nID);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMenuButton();
  void OnDestroy();
  void OnAbout();
  void OnVisitWebsite();
  void OnHelpContents();
  void OnMailSupport();
  void OnCloseButton();
  void OnMinimizeButton();
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);
  LRESULT OnRangeChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnRecompressNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
  LRESULT OnProgressCancel(WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR nIDEvent);
  LRESULT OnIgnoredMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnPaintHostBackground(WPARAM wParam, LPARAM lParam);
  LRESULT OnStopSignal(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  bool IsWindowsMediaInput() const;
  bool ReadSplitOptions(SPLIT_OPTIONS* pOptions) const;
  void ShowRefusal(LPCSTR pszText, UINT nType);
  // The string's text, after the reason the system gave for the refusal (strReason, when known).
  void ShowRefusal(UINT nStringId, UINT nType, const CString& strReason = CString());
  // The selection and size fields (Start, Stop, width, height) as the user left them: each
  // field's text and whether the user set it since the last reset (typed into it, or chose it on
  // the range slider).
  struct USER_FIELDS {
    CString strText[4];
    bool bSet[4] = {};
  };
  USER_FIELDS TakeUserFields();
  // Puts back the fields the user set; the size fields only while the input takes its size from
  // them (a Windows Media input takes the profile's).
  void PutBackUserFields(const USER_FIELDS& fields);
  void WaitForIndexThread();
  // Gives up a running index copy (it removes its unfinished file) and waits for its thread.
  void StopIndexCopy();
  // Pieces of the set-up and teardown that depend on other parts of the program.
  void SkinButtons();
  void SetLinkLabel();
  void CreatePreview();
  void EnablePreview(BOOL bEnable);
  void DestroyPreview();
  void ReleaseProfiles();
  void FreeProfileMediaTypes();

  void OpenInPreview(const CString& strPath);
  void SeekPreview(double dSeconds);
  bool GetPreviewVideoRect(CRect* pRect);
  void StopDroppingClipInWork();
  // A run that ended short of its plan (fewer clips, an input changed or ended early) is a
  // failure; its text, or empty.
  CString ShortRunText() const;
  // "\nFinished clips, which stay: …" when the run has written any, else empty.
  CString FinishedClipsText() const;
  // The indexed copy becomes the record the split reads, described anew (its header is complete).
  void UseIndexedCopy();
  HRESULT GetProfileVideoType(AM_MEDIA_TYPE** ppType, int nProfile);

  CString m_strBaseName;
  int m_nProfileCount;
  int m_nState;  // -1 idle, 1 running
  float m_fPrevLeft, m_fPrevRight;
  double m_dSliderLeft, m_dSliderRight;
  int m_nHighRateProfile, m_nStandardProfile;
  HMODULE m_hWMVCore, m_hQuartz, m_hResources;
  BOOL m_bWindowsMediaAvailable;
  CPtrList m_controlBars;
  CToolBar m_toolBar;
  HANDLE m_hIndexThread;
  INDEX_THREAD_PARAM m_indexParam;
  // Cancel in the progress window during the copy: the window stays hidden until the copy ends.
  bool m_bIndexProgressDismissed = false;
  HICON m_hIcon;
  CDlgVideoPreview* m_pPreview;
  CMovieInfo* m_pMovie;
  CString m_strLoadedPath;
  // What the last reset wrote into the selection and size fields.
  CString m_strResetText[4];
  ScanDlg* m_pScanDlg;
  CStatic m_staticProfileLabel;

  // The run: its plan, its graph (the split graph, or a timeline clip's render graph), its
  // progress and the clips it wrote.
  CSplitJob m_job;
  UINT_PTR m_nTimerId;
  CString m_strOwnError;
  CxImage m_imgBackground;
  // Turns the system's stop signals into WM_STOP_SIGNAL while the window exists.
  std::unique_ptr<StopSignalWatch> m_pStopWatch;
};
