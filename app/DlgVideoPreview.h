// The preview player: a child dialog of the main window that opens the loaded input in its own
// graph, shows the video in an embedded window at its aspect ratio, plays it with sound, steps and
// seeks it, and shows the current time on a segment display.
#pragma once

#include "app/AppMessages.h"
#include "app/OpenMediaData.h"
#include "controls/ButtonST.h"
#include "controls/Digistring.h"
#include "controls/TransSlider.h"
#include "engine/planning/MovieInfo.h"
#include "graph/IGraphBuilder2.h"
#include "platform/atl/comptr.h"
#include "platform/cximage/ximage.h"
#include "platform/dshow/control.h"
#include "platform/mfc/afxwin.h"
#include "resources/resource.h"

// The preview's own messages and timer; WM_GRAPH_EVENT and WM_PAINT_HOST_BACKGROUND (the host
// paints the preview's background) are shared with the main dialog.
inline constexpr UINT WM_PREVIEW_MARKER_MOVED = 0x0AA7;  // wParam: 0 start, 1 stop; lParam: seconds
inline constexpr UINT ID_PREVIEW_OPENED = 2939;
inline constexpr UINT ID_PREVIEW_REFRESH = 2940;
inline constexpr UINT_PTR IDT_PREVIEW_POSITION = 161;  // the position timer, every 250 ms

enum { PREVIEW_CLOSED = 0, PREVIEW_OPENING = 1, PREVIEW_OPENED = 2, PREVIEW_CLOSING = 3 };

class CDlgVideoPreview : public CDialog {
  DECLARE_DYNAMIC(CDlgVideoPreview)
 public:
  explicit CDlgVideoPreview(CWnd* pParent = NULL);
  ~CDlgVideoPreview() override;

  // The window that paints the preview's background (the main dialog).
  void SetVideoHost(HWND hHost);
  // The video area in screen coordinates, which the host leaves out when it paints.
  void GetVideoRect(CRect* pRect) const;
  // Opens a file; TRUE when open (it then pauses on its first frame).
  BOOL Open(CString strPath);
  void Close();
  void SeekToMs(int ms, BOOL bFromSlider);
  void ShowPosition(int ms);

  // State for the host and for tests.
  int GetState() const { return m_nState; }
  const CString& GetPath() const { return m_strPath; }
  int GetDuration() const { return m_nDuration; }
  bool HasVideo() const { return m_bHasVideo; }
  bool HasAudio() const { return m_bHasAudio; }
  const CRect& GetVideoWindowRect() const { return m_rcVideoWindow; }
  int GetPositionMs();
  int GetGraphState();

  CTransSlider m_ctrlSlider;
  CButtonST m_btnPlay;
  CButtonST m_btnStop;
  CButtonST m_btnNextFrame;
  CButtonST m_btnPrevFrame;
  CButtonST m_btnPause;
  CButtonST m_btnMarkChapter;
  CDigistring m_ctrlTime;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter and Esc in the panel act as they do in the window it sits in; the panel never ends.
  void OnOK() override;
  void OnCancel() override;

  void PassCommandToParent(UINT nID);

  // Opening and closing.
  BOOL ProbeMedia(const CString& strPath);
  virtual HRESULT OpenMedia(OpenMediaData* pOMD);
  virtual HRESULT RenderMediaFile(OpenMediaData* pOMD);
  HRESULT SetupVideoWindow();
  HRESULT PlaceVideoWindow();
  void CloseMedia();
  void ReleaseInterfaces();

  // Transport and seeking.
  bool CanSeek();
  bool CanSeekDirection(bool bForward);
  HRESULT SeekTo(int ms);
  void SeekToRangeStart();
  HRESULT StepFrames(int nFrames);
  void UpdateControls();
  void GetMarkerRect(bool bStart, CRect* pRect);
  void PaintRangeMarkers(CDC* pDC);
  void SetTimeDisplay(int seconds);
  void PaintHostBackground(HDC hdc);
  // Places the buttons, the display and the slider along the bottom and sets the video area.
  void LayoutControls(int cx, int cy);
  int SafeDuration();

  // Message handlers.
  void OnPlay();
  void OnStop();
  void OnPause();
  void OnMarkChapter() {}
  void OnNextFrame();
  void OnPrevFrame();
  void OnSliderReleased(NMHDR* pNMHDR, LRESULT* pResult);
  LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
  void OnDestroy();
  void OnTimer(UINT_PTR nIDEvent);
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  void OnPaint();
  void OnSize(UINT nType, int cx, int cy);
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnMove(int x, int y);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnOpened();
  void OnRefreshControls() { UpdateControls(); }
  DECLARE_MESSAGE_MAP()

  CComPtr<IGraphBuilder2> m_pGraph;
  CComPtr<IMediaControl> m_pMC;
  CComPtr<IMediaSeeking> m_pMS;
  CComPtr<IMediaEventEx> m_pME;
  CComPtr<IVideoWindow> m_pVW;
  CComPtr<IBasicVideo> m_pBV;
  CComPtr<IBasicAudio> m_pBA;
  CComPtr<IVideoFrameStep> m_pFS;
  bool m_bHasVideo;
  bool m_bHasAudio;
  CRect m_rcVideoWindow;
  int m_nState;
  bool m_bAbort;
  CString m_strPath;
  CMovieInfo m_MovieInfo;
  int m_nTimerID;
  int m_nDuration;
  int m_bSliderDragging;
  int m_bLaidOut;
  CRect m_rcVideoArea;
  int m_nRangeStart;
  int m_nRangeStop;
  bool m_bRangeMarkers;
  bool m_bRelativeTime;
  CxImage m_imgStartMarker;
  CxImage m_imgStopMarker;
  int m_nMarkerDrag;
  HWND m_hHost;
  bool m_bBorder;
  int m_nShowMarkChapter;
  CBitmap m_bmpMask;
};
