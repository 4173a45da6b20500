// The preview player's window, opening and closing, graph events and painting.
#include "app/DlgVideoPreview.h"

#include <algorithm>
#include <memory>
#include <new>

#include "controls/BackdropCopy.h"
#include "controls/MemDC.h"
#include "engine/building/GraphConverter.h"
#include "graph/FGManagerCustom.h"
#include "platform/dshow/evcode.h"
#include "platform/win/text.h"

IMPLEMENT_DYNAMIC(CDlgVideoPreview, CDialog)

namespace {

// A marker image from the resource library, white taken as transparent.
void LoadMarker(CxImage& image, UINT id) {
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(id)) return;
  if (image.CreateFromHBITMAP(static_cast<HBITMAP>(bitmap.m_hObject))) image.SetTransColor(RGBQUAD{255, 255, 255, 0});
}

}  // namespace

// m_nDuration starts at 100 so it is never zero before a file opens; the marker images are loaded
// before the window exists.
CDlgVideoPreview::CDlgVideoPreview(CWnd* pParent)
    : CDialog(IDD_VIDEO_PREVIEW, pParent),
      m_bHasVideo(false),
      m_bHasAudio(false),
      m_nState(PREVIEW_CLOSED),
      m_bAbort(false),
      m_nTimerID(-1),
      m_nDuration(100),
      m_bSliderDragging(0),
      m_bLaidOut(0),
      m_nRangeStart(0),
      m_nRangeStop(0),
      m_bRangeMarkers(false),
      m_bRelativeTime(false),
      m_nMarkerDrag(0),
      m_hHost(NULL),
      m_bBorder(false),
      m_nShowMarkChapter(0) {
  LoadMarker(m_imgStartMarker, IDB_RANGE_START);
  LoadMarker(m_imgStopMarker, IDB_RANGE_STOP);
}

// The same release order as CloseMedia, for interfaces and a graph still held when the object is
// destroyed.
CDlgVideoPreview::~CDlgVideoPreview() {
  ReleaseInterfaces();
  if (m_pGraph) {
    m_pGraph->RevokeRunningObject();
    m_pGraph.Release();
  }
}

BEGIN_MESSAGE_MAP(CDlgVideoPreview, CDialog)
ON_COMMAND(IDC_PREVIEW_PLAY, OnPlay)
ON_COMMAND(IDC_PREVIEW_STOP, OnStop)
ON_COMMAND(IDC_PREVIEW_PAUSE, OnPause)
ON_COMMAND(IDC_PREVIEW_MARK_CHAPTER, OnMarkChapter)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_PREVIEW_POSITION, OnSliderReleased)
ON_MESSAGE(WM_GRAPH_EVENT, OnGraphEvent)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_WM_PAINT()
ON_COMMAND(IDC_PREVIEW_NEXT_FRAME, OnNextFrame)
ON_COMMAND(IDC_PREVIEW_PREV_FRAME, OnPrevFrame)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_MOVE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_COMMAND(ID_PREVIEW_OPENED, OnOpened)
ON_COMMAND(ID_PREVIEW_REFRESH, OnRefreshControls)
END_MESSAGE_MAP()

void CDlgVideoPreview::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Each dialog item is subclassed into its member here, during CDialog::OnInitDialog, before the
  // code below uses them.
  DDX_Control(pDX, IDC_PREVIEW_POSITION, m_ctrlSlider);
  DDX_Control(pDX, IDC_PREVIEW_PLAY, m_btnPlay);
  DDX_Control(pDX, IDC_PREVIEW_STOP, m_btnStop);
  DDX_Control(pDX, IDC_PREVIEW_NEXT_FRAME, m_btnNextFrame);
  DDX_Control(pDX, IDC_PREVIEW_PREV_FRAME, m_btnPrevFrame);
  DDX_Control(pDX, IDC_PREVIEW_PAUSE, m_btnPause);
  DDX_Control(pDX, IDC_PREVIEW_MARK_CHAPTER, m_btnMarkChapter);
  DDX_Control(pDX, IDC_PREVIEW_TIME, m_ctrlTime);
}

BOOL CDlgVideoPreview::OnInitDialog() {
  CDialog::OnInitDialog();
  m_ctrlTime.SetDisplayText("00:00:00");
  // The slider runs from 0 to 500, and seconds map to it as seconds * 500 / duration, as OnOpened
  // does for the range selection.
  m_ctrlSlider.SetRange(0, 500, FALSE);
  UpdateControls();
  // The flag is set only now, so OnSize calls that arrive before the controls are set up skip
  // LayoutControls.
  m_bLaidOut = 1;
  // Place the controls for the size the window has now; the host's move lays them out again.
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());

  // The chapter button shows only when m_nShowMarkChapter is positive; its handler is empty.
  m_btnMarkChapter.ShowWindow(m_nShowMarkChapter > 0 ? SW_SHOW : SW_HIDE);

  struct BUTTON_LOOK {
    CButtonST* button;
    UINT active, normal, disabled;
    const char* tip;
  };
  const BUTTON_LOOK looks[] = {
      {&m_btnPlay, IDB_PLAY_ACTIVE, IDB_PLAY_NORMAL, IDB_PLAY_DISABLED, "Play"},
      {&m_btnPause, IDB_PAUSE_ACTIVE, IDB_PAUSE_NORMAL, IDB_PAUSE_DISABLED, "Pause"},
      {&m_btnStop, IDB_STOP_ACTIVE, IDB_STOP_NORMAL, IDB_STOP_DISABLED, "Stop"},
      {&m_btnPrevFrame, IDB_PREV_ACTIVE, IDB_PREV_NORMAL, IDB_PREV_DISABLED, "Prev Frame"},
      {&m_btnNextFrame, IDB_NEXT_ACTIVE, IDB_NEXT_NORMAL, IDB_NEXT_DISABLED, "Next Frame"},
      {&m_btnMarkChapter, IDB_MARK_ACTIVE, IDB_MARK_NORMAL, IDB_MARK_DISABLED, "Mark Chapter"},
  };
  // One mask bitmap, kept in the member, is handed to all six buttons.
  m_bmpMask.LoadBitmap(IDB_PREVIEW_MASK);
  for (const BUTTON_LOOK& look : looks) {
    CBitmap disabled;
    disabled.LoadBitmap(look.disabled);
    look.button->SetSharedMask(static_cast<HBITMAP>(m_bmpMask.m_hObject));
    look.button->LoadStateBitmaps(look.active, RGB(255, 255, 255), look.normal, RGB(255, 255, 255));
    // Detach keeps the local CBitmap from deleting the disabled image when it leaves scope; the
    // button gets the raw handle.
    look.button->SetDisabledImage(static_cast<HBITMAP>(disabled.Detach()));
    look.button->EnableBorder(FALSE, FALSE);
    look.button->EnableParentBackground(FALSE);
    look.button->SetToolTip(look.tip, TRUE);
  }
  return TRUE;
}

// The preview is a panel of the main window, not a dialog of its own: the default and cancel
// commands that Enter and Esc give here go to that window, as from any of its other controls.
// Ending the panel like a dialog would hide the picture and its controls for the rest of the session.
void CDlgVideoPreview::OnOK() {
  CWnd* pParent = GetParent();
  if (!pParent || !pParent->m_hWnd) return;
  // DM_GETDEFID puts DC_HASDEFID in the high word when the parent has a default button. That
  // button's id is passed on, else IDOK.
  const LRESULT def = pParent->SendMessage(DM_GETDEFID);
  PassCommandToParent(HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
}

void CDlgVideoPreview::OnCancel() { PassCommandToParent(IDCANCEL); }

// Sends the command as a click from the parent's own control with that id, so the parent's
// handlers see the same WPARAM and control handle as a real click. The handle is NULL when the
// parent has no such control.
void CDlgVideoPreview::PassCommandToParent(UINT nID) {
  CWnd* pParent = GetParent();
  if (!pParent || !pParent->m_hWnd) return;
  pParent->SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID))));
}

void CDlgVideoPreview::SetVideoHost(HWND hHost) {
  m_hHost = hHost;
  // The slider also draws its backdrop from the host; the preview repaints only once its window
  // exists.
  m_ctrlSlider.SetBackdropWindow(hHost);
  if (m_hWnd) Invalidate(TRUE);
}

void CDlgVideoPreview::GetVideoRect(CRect* pRect) const {
  *pRect = m_rcVideoArea;
  // m_rcVideoArea is in client coordinates; before the window exists it is returned unconverted.
  if (m_hWnd) ClientToScreen(pRect);
}

void CDlgVideoPreview::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (m_bLaidOut) LayoutControls(cx, cy);
}

void CDlgVideoPreview::LayoutControls(int cx, int cy) {
  const int W = cx, H = cy;
  // The margin is 10 pixels but shrinks on narrow windows: W=400 gives 10, W=200 gives 4, and
  // below 192 it goes negative.
  const int m = std::min(10, (W - 192) / 2);
  CButtonST* order[] = {&m_btnPlay, &m_btnPause, &m_btnStop, &m_btnNextFrame, &m_btnPrevFrame, &m_btnMarkChapter};
  int x = m;
  for (CButtonST* button : order) {
    // Buttons sit 24 pixels above the bottom, 27 apart, in this order. x advances even for a
    // button without a window, so the others keep their places.
    if (button->m_hWnd) button->MoveWindow(x, H - 24, 27, 20, TRUE);
    x += 27;
  }
  if (m_ctrlTime.m_hWnd) m_ctrlTime.MoveWindow(W - m - 80, H - 24, 80, 20, TRUE);
  if (m_ctrlSlider.m_hWnd) m_ctrlSlider.MoveWindow(m, H - 48, W - 2 * m, 22, TRUE);
  // The video area is inset 10 pixels at the left, top and right and ends 60 above the bottom. min
  // and max keep it from inverting on a tiny window: W=15 gives left 5, right 10.
  m_rcVideoArea.SetRect(std::min(10, W - 10), std::min(10, H - 60), std::max(10, W - 10), std::max(10, H - 60));
}

// ---- opening ----

BOOL CDlgVideoPreview::Open(CString strPath) {
  // Paths are compared exactly: on this file system two names that differ in case are two files.
  if (m_nState == PREVIEW_OPENING || strPath == m_strPath) return FALSE;

  std::unique_ptr<OpenFileData> pOFD(new (std::nothrow) OpenFileData);
  if (!pOFD) {
    AfxMessageBox("Output of memory while creating file opening....", MB_OK);
    return FALSE;
  }
  pOFD->fns.AddTail(strPath);
  // pOFD owns the request until any return. The start time is in 100 ns units: a range start of 5
  // s gives 50,000,000.
  pOFD->rtStart = static_cast<LONGLONG>(m_nRangeStart) * 10000000;

  // A different file that is already open is closed before probing, so a rejected file leaves
  // nothing open.
  if (m_nState != PREVIEW_CLOSED) Close();

  // Both a recognized container (ProbeMedia) and a video stream are required; audio-only files are
  // refused.
  if (!ProbeMedia(strPath) || !m_MovieInfo.m_bHasVideo) {
    AfxMessageBox("Unknow video format or the movie doesn't contain video stream", MB_OK);
    return FALSE;
  }

  // From here the state is OPENING, so a Close reached from a message handled inside a step only
  // sets m_bAbort. Each step below is followed by a check of that flag.
  m_nState = PREVIEW_OPENING;
  m_strPath = strPath;
  m_rcVideoWindow.SetRectEmpty();

  HRESULT hr = m_bAbort ? E_ABORT : S_OK;
  if (SUCCEEDED(hr)) hr = OpenMedia(pOFD.get());
  if (SUCCEEDED(hr) && m_bAbort) hr = E_ABORT;
  if (SUCCEEDED(hr)) hr = RenderMediaFile(pOFD.get());
  if (SUCCEEDED(hr) && m_bAbort) hr = E_ABORT;
  if (SUCCEEDED(hr)) hr = SetupVideoWindow();
  if (SUCCEEDED(hr) && m_bAbort) hr = E_ABORT;
  if (SUCCEEDED(hr)) {
    m_bHasAudio = m_pBA != NULL;
    if (m_bAbort) hr = E_ABORT;
  }
  if (SUCCEEDED(hr)) {
    OnOpened();
    if (m_nState != PREVIEW_OPENED) hr = E_FAIL;  // the placement refused the video
  }
  if (SUCCEEDED(hr)) {
    ShowPosition(0);  // the new file starts at its beginning, whatever the last one showed
    // Posted, not sent, so the pause that shows the first frame runs after Open has returned TRUE.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_PAUSE, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnPause.m_hWnd));
    return TRUE;
  }

  // Read before it is reset: only a close the user asked for clears the range markers, while a
  // plain failure keeps them for the next try.
  const bool closeAsked = m_bAbort;
  CloseMedia();
  // The failed file is forgotten, so the user can try it again.
  m_strPath.Empty();
  m_bAbort = false;
  if (closeAsked) {
    m_bRangeMarkers = false;
    m_nRangeStart = m_nRangeStop = 0;
    if (m_ctrlSlider.m_hWnd) m_ctrlSlider.SetSelection(0, 0);
  }
  UpdateControls();
  return FALSE;
}

namespace {

// The shape of the input's pixels, which the media types of most formats do not carry: from
// FFmpeg's description of the file. Square when that cannot be read.
void ReadPixelShape(const CString& strPath, CMovieInfo* pInfo) {
  std::unique_ptr<CMovieInfo> pShape(ProbeMovieInfo(strPath));
  if (!pShape) return;
  pInfo->m_nSampleAspectNum = pShape->m_nSampleAspectNum;
  pInfo->m_nSampleAspectDen = pShape->m_nSampleAspectDen;
}

}  // namespace

BOOL CDlgVideoPreview::ProbeMedia(const CString& strPath) {
  // Reset first, so a failed probe leaves no fields from the previous file.
  m_MovieInfo = CMovieInfo();
  auto* pConverter = new (std::nothrow) CGraphConverter(m_hWnd);
  if (!pConverter) return FALSE;
  // The AddRef and Release pair keeps the converter alive across GetMediaInfo; the Release drops
  // the only reference taken here.
  pConverter->NonDelegatingAddRef();
  HRESULT hr = pConverter->GetMediaInfo(strPath, &m_MovieInfo);
  pConverter->NonDelegatingRelease();
  if (SUCCEEDED(hr) && m_MovieInfo.m_bHasVideo) ReadPixelShape(strPath, &m_MovieInfo);
  // Success needs a non-zero container type; the video check is left to Open.
  return SUCCEEDED(hr) && m_MovieInfo.m_nContainerType != 0;
}

HRESULT CDlgVideoPreview::OpenMedia(OpenMediaData* pOMD) {
  // Only file data builds a new player graph. Other data keeps whatever m_pGraph holds, and
  // E_OUTOFMEMORY follows when that is null.
  if (dynamic_cast<OpenFileData*>(pOMD)) {
    m_pGraph.Release();
    auto* pFG = new (std::nothrow) CFGManagerPlayer("CFGManagerPlayer", NULL, ~0u, ~0u, m_hWnd);
    if (pFG) {
      // The graph outlives the Release only through the reference m_pGraph got from the query. If
      // the query fails, m_pGraph stays null.
      pFG->NonDelegatingAddRef();
      pFG->NonDelegatingQueryInterface(IID_IGraphBuilder2, reinterpret_cast<void**>(&m_pGraph));
      pFG->NonDelegatingRelease();
    }
  }
  if (!m_pGraph) return E_OUTOFMEMORY;
  m_pGraph->RegisterRunningObject();

  auto query = [&](REFIID riid, auto& ptr) {
    // Each pointer is released before its query, so no reference from an earlier graph survives.
    ptr.Release();
    m_pGraph->QueryInterface(riid, reinterpret_cast<void**>(&ptr));
  };
  query(IMediaControl::kIID, m_pMC);
  query(IMediaEventEx::kIID, m_pME);
  query(IMediaSeeking::kIID, m_pMS);
  query(IVideoWindow::kIID, m_pVW);
  query(IBasicVideo::kIID, m_pBV);
  query(IBasicAudio::kIID, m_pBA);
  query(IVideoFrameStep::kIID, m_pFS);
  // IBasicAudio and IVideoFrameStep are optional; the other five are required.
  if (!m_pMC || !m_pME || !m_pMS || !m_pVW || !m_pBV) return E_NOINTERFACE;

  // Graph events then arrive at this window as WM_GRAPH_EVENT, which OnGraphEvent drains.
  return m_pME->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hWnd), WM_GRAPH_EVENT, 0);
}

HRESULT CDlgVideoPreview::RenderMediaFile(OpenMediaData* pOMD) {
  auto* pOFD = dynamic_cast<OpenFileData*>(pOMD);
  if (!pOFD || pOFD->fns.IsEmpty()) return E_INVALIDARG;
  CString name = pOFD->fns.GetHead();
  name.Trim();
  // A name that trims to nothing returns S_OK with nothing rendered.
  if (name.IsEmpty()) return S_OK;
  const std::wstring wide = Utf8ToWide(name.GetString());
  HRESULT hr = m_pGraph->RenderFile(wide.c_str(), NULL);
  // Success codes such as a partial render become plain S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CDlgVideoPreview::SetupVideoWindow() {
  // Video counts when the graph's IBasicVideo reports a positive size. Otherwise the first filter
  // with an IVideoWindow of positive width and height counts; the walk stops at the first hit or
  // after 10000 filters.
  m_bHasVideo = false;
  CComPtr<IBasicVideo> pBV;
  LONG w = 0, h = 0;
  if (SUCCEEDED(m_pGraph->QueryInterface(IBasicVideo::kIID, reinterpret_cast<void**>(&pBV))) && pBV &&
      SUCCEEDED(pBV->GetVideoSize(&w, &h)) && w > 0 && h > 0)
    m_bHasVideo = true;
  if (!m_bHasVideo) {
    CComPtr<IEnumFilters> pEF;
    if (SUCCEEDED(m_pGraph->EnumFilters(&pEF)) && pEF) {
      for (int guard = 0; guard < 10000 && !m_bHasVideo; ++guard) {
        CComPtr<IBaseFilter> pBF;
        // Next must return exactly S_OK; S_FALSE at the end of the list stops the walk.
        if (pEF->Next(1, &pBF, NULL) != S_OK || !pBF) break;
        CComPtr<IVideoWindow> pVW;
        LONG visible = 0;
        if (FAILED(pBF->QueryInterface(IVideoWindow::kIID, reinterpret_cast<void**>(&pVW))) || !pVW ||
            FAILED(pVW->get_Visible(&visible)))
          continue;
        if (SUCCEEDED(pVW->get_Width(&w)) && SUCCEEDED(pVW->get_Height(&h)) && w > 0 && h > 0) m_bHasVideo = true;
      }
    }
  }
  // The renderer's window becomes a child of this dialog whether or not video was found;
  // PlaceVideoWindow positions it later.
  m_pVW->put_Owner(reinterpret_cast<OAHWND>(m_hWnd));
  m_pVW->put_WindowStyle(static_cast<long>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  return S_OK;
}

int CDlgVideoPreview::SafeDuration() {
  // A zero or negative duration becomes the constructor's 100, so every division by m_nDuration
  // has a positive divisor.
  if (m_nDuration <= 0) m_nDuration = 100;
  return m_nDuration;
}

void CDlgVideoPreview::OnOpened() {
  LONGLONG duration = 0;
  // GetDuration is in 100 ns units, and dividing by 10^7 truncates to whole seconds: 95,000,000
  // becomes 9.
  if (m_pMS && SUCCEEDED(m_pMS->GetDuration(&duration))) m_nDuration = static_cast<int>(duration / 10000000);
  SafeDuration();  // media shorter than a second: every division below uses it
  // The range end is clamped to the new length, and with markers on a zero end means the whole
  // file. Example: a start of 30 s in a 120 s file maps to slider unit 30*500/120 = 125.
  if (m_nRangeStop > m_nDuration) m_nRangeStop = m_nDuration;
  if (m_bRangeMarkers) {
    if (m_nRangeStop == 0) m_nRangeStop = m_nDuration;
    m_ctrlSlider.SetSelection(m_nRangeStart * 500 / m_nDuration, m_nRangeStop * 500 / m_nDuration);
  }
  m_nState = PREVIEW_OPENED;
  if (FAILED(PlaceVideoWindow())) {
    m_nState = PREVIEW_OPENING;
    return;
  }
  UpdateControls();
  CRect marker;
  // Both marker rectangles are invalidated so the markers redraw at the new duration's scale.
  GetMarkerRect(true, &marker);
  InvalidateRect(&marker, TRUE);
  GetMarkerRect(false, &marker);
  InvalidateRect(&marker, TRUE);
}

HRESULT CDlgVideoPreview::PlaceVideoWindow() {
  if (!m_pBV) return S_OK;
  LONG vw = 0, vh = 0;
  HRESULT hr = m_pBV->GetVideoSize(&vw, &vh);
  // E_NOINTERFACE is the only failure passed up, and it makes Open report the file as failed.
  if (hr == E_NOINTERFACE) return hr;
  // Without a positive size there is nothing to place; the window stays where it is.
  if (FAILED(hr) || vw <= 0 || vh <= 0) return S_OK;
  // The picture is placed at the shape it is shown at: a 16:9 DVD's 720x576 pixels are as wide as
  // 1024 square ones.
  const LONGLONG shown = static_cast<LONGLONG>(vw) * m_MovieInfo.m_nSampleAspectNum / m_MovieInfo.m_nSampleAspectDen;
  // The shown width is kept between 1 and 2^24, so the divisions below never divide by zero.
  vw = static_cast<LONG>(std::clamp<LONGLONG>(shown, 1, 1 << 24));
  const long W = m_rcVideoArea.Width(), H = m_rcVideoArea.Height();
  long cx, cy;
  // The picture is letterboxed. When the area is relatively taller than the picture
  // (cross-multiplied to stay in integers), the width fills it, else the height. Example: a
  // 640x360 area and 1024x576 picture have equal ratios, so the else branch gives cy=360 and
  // cx=360*1024/576=640.
  if (static_cast<LONGLONG>(H) * vw > static_cast<LONGLONG>(W) * vh) {
    cx = W;
    cy = static_cast<long>(static_cast<LONGLONG>(W) * vh / vw);
  } else {
    cy = H;
    cx = static_cast<long>(static_cast<LONGLONG>(H) * vw / vh);
  }
  const long x = m_rcVideoArea.left + (W - cx) / 2;
  const long y = m_rcVideoArea.top + (H - cy) / 2;
  // Kept so that OnEraseBkgnd leaves the playing picture out of the erase.
  m_rcVideoWindow.SetRect(x, y, x + cx, y + cy);
  m_pVW->SetWindowPosition(x, y, cx, cy);
  m_pVW->SetWindowForeground(OATRUE);
  return S_OK;
}

// ---- closing ----

void CDlgVideoPreview::Close() {
  // Cleared before the early returns, so the next erase paints the whole area even when nothing
  // else happens.
  m_bHasVideo = false;
  m_rcVideoWindow.SetRectEmpty();
  // An empty path means nothing is open, and a close already under way is not repeated.
  if (m_strPath.IsEmpty() || m_nState == PREVIEW_CLOSING) return;
  if (m_nState == PREVIEW_OPENING) {
    // A close that arrives while an open is under way (from a message handled inside it): the
    // open sees the flag after its current step and closes everything itself. Waiting here
    // would block the only thread that can finish the open.
    m_bAbort = true;
    if (m_pGraph) m_pGraph->Abort();
    return;
  }
  m_bAbort = false;
  m_nState = PREVIEW_CLOSING;
  UpdateControls();
  CloseMedia();
  m_strPath.Empty();
  // The range markers belong to the file and are reset with it.
  m_bRangeMarkers = false;
  m_nRangeStart = m_nRangeStop = 0;
  if (m_ctrlSlider.m_hWnd) m_ctrlSlider.SetSelection(0, 0);
}

// Releases the seven interface pointers but not m_pGraph; each caller revokes and releases that
// itself.
void CDlgVideoPreview::ReleaseInterfaces() {
  m_pMC.Release();
  m_pME.Release();
  m_pMS.Release();
  m_pVW.Release();
  m_pBV.Release();
  m_pBA.Release();
  m_pFS.Release();
}

void CDlgVideoPreview::CloseMedia() {
  m_nState = PREVIEW_CLOSING;
  if (m_hWnd)
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_STOP, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnStop.m_hWnd));
  if (m_pVW) m_pVW->put_Visible(OAFALSE);
  // Events still queued for this graph must not reach the next one.
  if (m_pME) m_pME->SetNotifyWindow(0, 0, 0);
  ReleaseInterfaces();
  // The registration made in OpenMedia is undone before the graph reference is dropped.
  if (m_pGraph) {
    m_pGraph->RevokeRunningObject();
    m_pGraph.Release();
  }
  m_nState = PREVIEW_CLOSED;
}

void CDlgVideoPreview::OnDestroy() {
  // Runs while the window and its controls still exist, so CloseMedia can still send its stop
  // command.
  Close();
  CDialog::OnDestroy();
}

// ---- graph events ----

LRESULT CDlgVideoPreview::OnGraphEvent(WPARAM, LPARAM) {
  if (!m_pME) return 0;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // Drains every queued event with a zero timeout. m_pME is checked again each pass, so the loop
  // ends if the pointer is released while an event is handled.
  while (m_pME && SUCCEEDED(m_pME->GetEvent(&code, &p1, &p2, 0))) {
    switch (code) {
      case EC_COMPLETE:
        // End of stream is a sent stop followed by a sent pause.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_STOP, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnStop.m_hWnd));
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_PAUSE, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnPause.m_hWnd));
        break;
      case EC_LENGTH_CHANGED: {
        LONGLONG duration = 0;
        // The same whole-second conversion as OnOpened.
        if (m_pMS && SUCCEEDED(m_pMS->GetDuration(&duration))) m_nDuration = static_cast<int>(duration / 10000000);
        break;
      }
      case EC_ERRORABORT: {
        CString text;
        text.Format("Playback error (EC_ERRORABORT - 0x%08lx). Aborting...\r\n",
                    static_cast<unsigned long>(static_cast<ULONG>(p1)));
        AfxMessageBox(text, MB_OK);
        HRESULT hr = m_pMC ? m_pMC->Stop() : E_FAIL;
        if (FAILED(hr)) {
          text.Format("Failed(0x%08lx) to stop media clip!\r\n", static_cast<unsigned long>(static_cast<ULONG>(hr)));
          AfxMessageBox(text, MB_OK);
        }
        // Returns at once with the error code as the result; events still queued wait for the next
        // WM_GRAPH_EVENT.
        return static_cast<LRESULT>(p1);
      }
      default:
        break;
    }
    if (m_pME) m_pME->FreeEventParams(code, p1, p2);
  }
  return 0;
}

// ---- painting ----

void CDlgVideoPreview::PaintHostBackground(HDC hdc) {
  CopyWindowBackground(hdc, m_hHost, WM_PAINT_HOST_BACKGROUND, m_hWnd);
}

void CDlgVideoPreview::OnPaint() {
  CPaintDC dc(this);
  // The background colour is the button face only while CMemDC is built from dc, and the old
  // colour is restored at once.
  COLORREF old = dc.SetBkColor(::GetSysColor(COLOR_BTNFACE));
  CMemDC memDC(&dc);
  dc.SetBkColor(old);
  // Without a live host, only the video area is filled, in black.
  if (m_hHost && ::IsWindow(m_hHost)) {
    PaintHostBackground(memDC.m_hDC);
  } else {
    CBrush black(RGB(0, 0, 0));
    memDC.FillRect(&m_rcVideoArea, &black);
  }
  // Markers are drawn only when they are on and a file is open.
  if (m_bRangeMarkers && !m_strPath.IsEmpty()) PaintRangeMarkers(&memDC);
  if (m_bBorder) {
    CRect client;
    GetClientRect(&client);
    memDC.DrawEdge(&client, EDGE_SUNKEN, BF_RECT | BF_FLAT);
  }
}

BOOL CDlgVideoPreview::OnEraseBkgnd(CDC* pDC) {
  // The video window's rectangle is clipped out so the erase never paints over the picture.
  if (m_bHasVideo) pDC->ExcludeClipRect(&m_rcVideoWindow);
  // The image buttons copy their background from this erase: with a host it is the host's
  // picture, so they sit on the skin instead of grey boxes.
  if (m_hHost && ::IsWindow(m_hHost)) {
    PaintHostBackground(pDC->m_hDC);
    return TRUE;
  }
  return CDialog::OnEraseBkgnd(pDC);
}

void CDlgVideoPreview::OnMove(int x, int y) { CDialog::OnMove(x, y); }
