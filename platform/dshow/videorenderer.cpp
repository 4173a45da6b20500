/*
 * Implements a video renderer that accepts uncompressed 24- or 32-bit RGB video, keeps a copy of
 * the last frame and hands frames and window settings to a presenter obtained from a process-wide
 * factory. The IVideoWindow and IBasicVideo properties are plain fields guarded by m_stateLock;
 * setters that affect display send the whole window state to the presenter, while others are only
 * stored. Source and destination rectangles are reset to default whenever a type is set and stop
 * being default once any part of them is set. Each renderer asks the factory for its presenter
 * only once, in its constructor, so SetVideoPresenterFactory must come first.
 */
#include <cstring>
#include <mutex>
#include <new>

#include "platform/com/oleauto.h"
#include "platform/dshow/renderers.h"

namespace {

// Guards g_factory, so installing a factory and creating presenters may happen on different
// threads.
std::mutex g_factoryMutex;
VideoPresenterFactory g_factory;

// Caps both dimensions, so a 32-bit frame is at most 16384 × 16384 × 4 bytes, 1 GiB.
constexpr LONG kMaxDimension = 16384;

// The video header of a supported type, or null.
const BITMAPINFOHEADER* VideoHeader(const CMediaType& mt, REFERENCE_TIME* avg, DWORD* bitRate) {
  // A header is read only when the format block is at least the size of its struct; the returned
  // pointer points into the media type's format block.
  if (*mt.FormatType() == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    if (avg) *avg = vih->AvgTimePerFrame;
    if (bitRate) *bitRate = vih->dwBitRate;
    return &vih->bmiHeader;
  }
  // VIDEOINFOHEADER2 is handled the same way, with time per frame and bit rate taken from its own
  // fields.
  if (*mt.FormatType() == FORMAT_VideoInfo2 && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format());
    if (avg) *avg = vih->AvgTimePerFrame;
    if (bitRate) *bitRate = vih->dwBitRate;
    return &vih->bmiHeader;
  }
  return nullptr;
}

}  // namespace

void SetVideoPresenterFactory(VideoPresenterFactory factory) {
  std::lock_guard lock(g_factoryMutex);
  // Replacing the factory affects only renderers created afterwards.
  g_factory = std::move(factory);
}

std::unique_ptr<IVideoPresenter> CreateVideoPresenter() {
  std::lock_guard lock(g_factoryMutex);
  // With no factory installed the presenter is null; the renderer then still keeps frames but
  // shows nothing.
  return g_factory ? g_factory() : nullptr;
}

CVideoRenderer::CVideoRenderer(IUnknown* pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_VideoRenderer, "Video Renderer", pUnk, phr), m_presenter(CreateVideoPresenter()) {
  m_window.caption = L"Video Renderer";
}

CVideoRenderer::~CVideoRenderer() = default;

HRESULT CVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IVideoWindow::kIID) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  if (riid == IBasicVideo::kIID) return GetInterface(static_cast<IBasicVideo*>(this), ppv);
  if (riid == IVideoFrameStep::kIID) return GetInterface(static_cast<IVideoFrameStep*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CVideoRenderer::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  // The subtype fixes the bit depth the header must state: RGB24 needs 24, RGB32 needs 32, and any
  // other subtype is refused.
  WORD bits = *pmt->Subtype() == MEDIASUBTYPE_RGB24 ? 24 : *pmt->Subtype() == MEDIASUBTYPE_RGB32 ? 32 : 0;
  if (!bits) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* bih = VideoHeader(*pmt, nullptr, nullptr);
  // BI_BITFIELDS is accepted along with BI_RGB.
  if (!bih || bih->biBitCount != bits || (bih->biCompression != BI_RGB && bih->biCompression != BI_BITFIELDS))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // A negative height marks a top-down image; only its size is range-checked. Example: biHeight
  // -480 gives h 480.
  LONG h = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
  if (bih->biWidth <= 0 || bih->biWidth > kMaxDimension || h <= 0 || h > kMaxDimension) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CVideoRenderer::SetMediaType(const CMediaType* pmt) {
  CAutoLock lock(&m_stateLock);
  // Frame time and bit rate are taken from the same format block as the header.
  const BITMAPINFOHEADER* bih = VideoHeader(*pmt, &m_avgTimePerFrame, &m_bitRate);
  if (!bih) return VFW_E_TYPE_NOT_ACCEPTED;
  m_bih = *bih;
  LONG h = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
  // Both rectangles reset to the full frame and are marked default, and the presenter is sent
  // empty rectangles, so a new type discards earlier positioning.
  m_source = {0, 0, bih->biWidth, h};
  m_dest = m_source;
  m_defaultSource = m_defaultDest = true;
  m_window.source = m_window.dest = RECT{};
  // The window takes the video's size until someone positions it.
  if (m_window.width == 0 || m_window.height == 0) {
    m_window.width = bih->biWidth;
    m_window.height = h;
  }
  // The saved frame has the old type's layout, so it is dropped.
  m_lastFrame.clear();
  if (m_presenter) m_presenter->UpdateWindow(m_window);
  return S_OK;
}

HRESULT CVideoRenderer::DoRenderSample(IMediaSample* pMediaSample) {
  BYTE* data = nullptr;
  pMediaSample->GetPointer(&data);
  CAutoLock lock(&m_stateLock);
  LONG h = m_bih.biHeight < 0 ? -m_bih.biHeight : m_bih.biHeight;
  // DibWidthBytes pads each row to a 4-byte boundary. Example: 641 pixels at 24 bits is 1923
  // bytes, padded to 1924, so needed is 1924 × h.
  LONG stride = DibWidthBytes(m_bih.biWidth, m_bih.biBitCount);
  LONGLONG needed = static_cast<LONGLONG>(stride) * h;
  // A short frame is skipped rather than read past its end.
  if (!data || pMediaSample->GetActualDataLength() < needed) return S_OK;
  // Exactly needed bytes are kept, ignoring any data past the last row; GetCurrentImage returns
  // this copy.
  m_lastFrame.assign(data, data + needed);
  ++m_framesRendered;
  if (m_presenter) {
    // A positive biHeight tells the presenter the rows are bottom-up; the view points into
    // m_lastFrame while the lock is held.
    VideoFrameView view{m_bih.biWidth, h, m_bih.biBitCount, stride, m_bih.biHeight > 0, m_lastFrame.data()};
    m_presenter->Present(view);
  }
  return S_OK;
}

// The presenter learns the rectangles with the window state; default ones go as empty.
void CVideoRenderer::PublishRectangles() {
  m_window.source = m_defaultSource ? RECT{} : m_source;
  m_window.dest = m_defaultDest ? RECT{} : m_dest;
  if (m_presenter) m_presenter->UpdateWindow(m_window);
}

// ---- IVideoWindow ----

HRESULT CVideoRenderer::PutWindow(const std::function<void(VideoWindowState&)>& change) {
  // The change and the presenter update both happen under the lock, so the presenter always gets a
  // complete, consistent window state.
  CAutoLock lock(&m_stateLock);
  change(m_window);
  if (m_presenter) m_presenter->UpdateWindow(m_window);
  return S_OK;
}

// Body shared by the simple getters: a null out pointer gives E_POINTER, otherwise the value is
// read under the lock; it returns from the enclosing method.
#define SCISSEL_GET(ptr, value)   \
  do {                            \
    if (!(ptr)) return E_POINTER; \
    CAutoLock lock(&m_stateLock); \
    *(ptr) = (value);             \
    return S_OK;                  \
  } while (0)

HRESULT CVideoRenderer::put_Caption(BSTR v) {
  // A null caption is stored as an empty string.
  return PutWindow([&](VideoWindowState& w) { w.caption = v ? v : L""; });
}
HRESULT CVideoRenderer::get_Caption(BSTR* v) {
  if (!v) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *v = SysAllocString(m_window.caption.c_str());
  return *v ? S_OK : E_OUTOFMEMORY;
}
HRESULT CVideoRenderer::put_WindowStyle(LONG v) {
  return PutWindow([&](VideoWindowState& w) { w.style = v; });
}
HRESULT CVideoRenderer::get_WindowStyle(LONG* v) { SCISSEL_GET(v, m_window.style); }
// Extended style, auto-show, window state, message drain and border colour are only stored for
// their getters; none of them reaches the presenter.
HRESULT CVideoRenderer::put_WindowStyleEx(LONG v) {
  CAutoLock lock(&m_stateLock);
  m_styleEx = v;
  return S_OK;
}
HRESULT CVideoRenderer::get_WindowStyleEx(LONG* v) { SCISSEL_GET(v, m_styleEx); }
HRESULT CVideoRenderer::put_AutoShow(LONG v) {
  CAutoLock lock(&m_stateLock);
  // Any non-zero value is stored as OATRUE.
  m_autoShow = v ? OATRUE : OAFALSE;
  return S_OK;
}
HRESULT CVideoRenderer::get_AutoShow(LONG* v) { SCISSEL_GET(v, m_autoShow); }
HRESULT CVideoRenderer::put_WindowState(LONG v) {
  CAutoLock lock(&m_stateLock);
  m_windowState = v;
  return S_OK;
}
HRESULT CVideoRenderer::get_WindowState(LONG* v) { SCISSEL_GET(v, m_windowState); }
HRESULT CVideoRenderer::put_BackgroundPalette(LONG) { return S_OK; }
HRESULT CVideoRenderer::get_BackgroundPalette(LONG* v) { SCISSEL_GET(v, OAFALSE); }
HRESULT CVideoRenderer::put_Visible(LONG v) {
  return PutWindow([&](VideoWindowState& w) { w.visible = v != OAFALSE; });
}
HRESULT CVideoRenderer::get_Visible(LONG* v) { SCISSEL_GET(v, m_window.visible ? OATRUE : OAFALSE); }
HRESULT CVideoRenderer::put_Left(LONG v) {
  return PutWindow([&](VideoWindowState& w) { w.left = v; });
}
HRESULT CVideoRenderer::get_Left(LONG* v) { SCISSEL_GET(v, m_window.left); }
HRESULT CVideoRenderer::put_Width(LONG v) {
  // Negative sizes are refused; zero is accepted, and the next SetMediaType then replaces a zero
  // width or height with the video's.
  if (v < 0) return E_INVALIDARG;
  return PutWindow([&](VideoWindowState& w) { w.width = v; });
}
HRESULT CVideoRenderer::get_Width(LONG* v) { SCISSEL_GET(v, m_window.width); }
HRESULT CVideoRenderer::put_Top(LONG v) {
  return PutWindow([&](VideoWindowState& w) { w.top = v; });
}
HRESULT CVideoRenderer::get_Top(LONG* v) { SCISSEL_GET(v, m_window.top); }
HRESULT CVideoRenderer::put_Height(LONG v) {
  if (v < 0) return E_INVALIDARG;
  return PutWindow([&](VideoWindowState& w) { w.height = v; });
}
HRESULT CVideoRenderer::get_Height(LONG* v) { SCISSEL_GET(v, m_window.height); }
HRESULT CVideoRenderer::put_Owner(OAHWND v) {
  return PutWindow([&](VideoWindowState& w) { w.owner = reinterpret_cast<HWND>(v); });
}
HRESULT CVideoRenderer::get_Owner(OAHWND* v) { SCISSEL_GET(v, reinterpret_cast<OAHWND>(m_window.owner)); }
HRESULT CVideoRenderer::put_MessageDrain(OAHWND v) {
  CAutoLock lock(&m_stateLock);
  m_drain = v;
  return S_OK;
}
HRESULT CVideoRenderer::get_MessageDrain(OAHWND* v) { SCISSEL_GET(v, m_drain); }
HRESULT CVideoRenderer::get_BorderColor(LONG* v) { SCISSEL_GET(v, m_borderColor); }
HRESULT CVideoRenderer::put_BorderColor(LONG v) {
  CAutoLock lock(&m_stateLock);
  m_borderColor = v;
  return S_OK;
}
// Full screen belongs to the window layer; this renderer always answers "not full screen".
HRESULT CVideoRenderer::get_FullScreenMode(LONG* v) { SCISSEL_GET(v, OAFALSE); }
// Only switching full screen off is accepted.
HRESULT CVideoRenderer::put_FullScreenMode(LONG v) { return v == OAFALSE ? S_OK : E_NOTIMPL; }
HRESULT CVideoRenderer::SetWindowForeground(LONG Focus) {
  return PutWindow([&](VideoWindowState& w) { w.foreground = Focus != OAFALSE; });
}
HRESULT CVideoRenderer::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) { return S_OK; }
HRESULT CVideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  // All four values change in one presenter update.
  if (Width < 0 || Height < 0) return E_INVALIDARG;
  return PutWindow([&](VideoWindowState& w) {
    w.left = Left;
    w.top = Top;
    w.width = Width;
    w.height = Height;
  });
}
HRESULT CVideoRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *pLeft = m_window.left;
  *pTop = m_window.top;
  *pWidth = m_window.width;
  *pHeight = m_window.height;
  return S_OK;
}
// Both ideal sizes are the native video size.
HRESULT CVideoRenderer::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) { return GetVideoSize(pWidth, pHeight); }
HRESULT CVideoRenderer::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) { return GetVideoSize(pWidth, pHeight); }
// The restore position is simply the current window position.
HRESULT CVideoRenderer::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  return GetWindowPosition(pLeft, pTop, pWidth, pHeight);
}
HRESULT CVideoRenderer::HideCursor(LONG) { return S_OK; }
HRESULT CVideoRenderer::IsCursorHidden(LONG* v) { SCISSEL_GET(v, OAFALSE); }

// ---- IBasicVideo ----

HRESULT CVideoRenderer::get_AvgTimePerFrame(REFTIME* v) {
  if (!v) return E_POINTER;
  // Needs a connected input; the stored time in 100-nanosecond units is turned into seconds.
  // Example: 333667 gives 0.0333667.
  if (FAILED(NeedConnection())) return VFW_E_NOT_CONNECTED;
  CAutoLock lock(&m_stateLock);
  *v = static_cast<double>(m_avgTimePerFrame) / UNITS;
  return S_OK;
}
// The bit rate is stored as a DWORD and returned cast to LONG.
HRESULT CVideoRenderer::get_BitRate(LONG* v) { SCISSEL_GET(v, static_cast<LONG>(m_bitRate)); }
HRESULT CVideoRenderer::get_BitErrorRate(LONG* v) { SCISSEL_GET(v, 0); }
HRESULT CVideoRenderer::get_VideoWidth(LONG* v) {
  LONG h = 0;
  return GetVideoSize(v, &h);
}
HRESULT CVideoRenderer::get_VideoHeight(LONG* v) {
  LONG w = 0;
  return GetVideoSize(&w, v);
}

namespace {
// Sets one edge of a rectangle given as left/top/width/height.
void SetRectPart(RECT& r, int part, LONG v) {
  // Setting left or top moves the rectangle and keeps its size; setting width or height moves only
  // the right or bottom edge. Example: {10,20,110,220} with left 50 becomes {50,20,150,220}.
  LONG w = r.right - r.left, h = r.bottom - r.top;
  switch (part) {
    case 0:
      r.left = v;
      r.right = v + w;
      break;
    case 1:
      r.top = v;
      r.bottom = v + h;
      break;
    case 2:
      r.right = r.left + v;
      break;
    default:
      r.bottom = r.top + v;
      break;
  }
}
LONG GetRectPart(const RECT& r, int part) {
  switch (part) {
    case 0:
      return r.left;
    case 1:
      return r.top;
    case 2:
      return r.right - r.left;
    default:
      return r.bottom - r.top;
  }
}
}  // namespace

// Each expansion defines a put/get pair for one part of one rectangle; width and height must be
// positive, and setting any part marks that rectangle as no longer default and publishes it.
#define SCISSEL_RECT_ACCESSORS(Name, rect, flag, part) \
  HRESULT CVideoRenderer::put_##Name(LONG v) {         \
    if ((part) >= 2 && v <= 0) return E_INVALIDARG;    \
    CAutoLock lock(&m_stateLock);                      \
    SetRectPart(rect, part, v);                        \
    flag = false;                                      \
    PublishRectangles();                               \
    return S_OK;                                       \
  }                                                    \
  HRESULT CVideoRenderer::get_##Name(LONG* v) { SCISSEL_GET(v, GetRectPart(rect, part)); }

SCISSEL_RECT_ACCESSORS(SourceLeft, m_source, m_defaultSource, 0)
SCISSEL_RECT_ACCESSORS(SourceTop, m_source, m_defaultSource, 1)
SCISSEL_RECT_ACCESSORS(SourceWidth, m_source, m_defaultSource, 2)
SCISSEL_RECT_ACCESSORS(SourceHeight, m_source, m_defaultSource, 3)
SCISSEL_RECT_ACCESSORS(DestinationLeft, m_dest, m_defaultDest, 0)
SCISSEL_RECT_ACCESSORS(DestinationTop, m_dest, m_defaultDest, 1)
SCISSEL_RECT_ACCESSORS(DestinationWidth, m_dest, m_defaultDest, 2)
SCISSEL_RECT_ACCESSORS(DestinationHeight, m_dest, m_defaultDest, 3)

HRESULT CVideoRenderer::SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  if (Width <= 0 || Height <= 0) return E_INVALIDARG;
  CAutoLock lock(&m_stateLock);
  // Stored as edges. Example: Left 10 and Width 100 give right 110.
  m_source = {Left, Top, Left + Width, Top + Height};
  m_defaultSource = false;
  PublishRectangles();
  return S_OK;
}
HRESULT CVideoRenderer::GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *pLeft = m_source.left;
  *pTop = m_source.top;
  *pWidth = m_source.right - m_source.left;
  *pHeight = m_source.bottom - m_source.top;
  return S_OK;
}
HRESULT CVideoRenderer::SetDefaultSourcePosition() {
  CAutoLock lock(&m_stateLock);
  // The default source is the whole frame, using the height's magnitude.
  LONG h = m_bih.biHeight < 0 ? -m_bih.biHeight : m_bih.biHeight;
  m_source = {0, 0, m_bih.biWidth, h};
  m_defaultSource = true;
  PublishRectangles();
  return S_OK;
}
HRESULT CVideoRenderer::SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  if (Width <= 0 || Height <= 0) return E_INVALIDARG;
  CAutoLock lock(&m_stateLock);
  m_dest = {Left, Top, Left + Width, Top + Height};
  m_defaultDest = false;
  PublishRectangles();
  return S_OK;
}
HRESULT CVideoRenderer::GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *pLeft = m_dest.left;
  *pTop = m_dest.top;
  *pWidth = m_dest.right - m_dest.left;
  *pHeight = m_dest.bottom - m_dest.top;
  return S_OK;
}
HRESULT CVideoRenderer::SetDefaultDestinationPosition() {
  CAutoLock lock(&m_stateLock);
  // m_dest takes the window size for the getters, while the presenter is sent an empty rectangle
  // as long as it stays default.
  m_dest = {0, 0, m_window.width, m_window.height};
  m_defaultDest = true;
  PublishRectangles();
  return S_OK;
}
HRESULT CVideoRenderer::GetVideoSize(LONG* pWidth, LONG* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  if (FAILED(NeedConnection())) return VFW_E_NOT_CONNECTED;
  CAutoLock lock(&m_stateLock);
  *pWidth = m_bih.biWidth;
  *pHeight = m_bih.biHeight < 0 ? -m_bih.biHeight : m_bih.biHeight;
  return S_OK;
}
HRESULT CVideoRenderer::GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*) { return VFW_E_NO_PALETTE_AVAILABLE; }

HRESULT CVideoRenderer::GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) {
  if (!pBufferSize) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  if (m_lastFrame.empty()) return E_UNEXPECTED;
  // The image is a BITMAPINFOHEADER followed by the frame bytes, with no palette or colour masks.
  // Example: a 640 × 480 RGB32 frame needs 40 + 1228800 = 1228840 bytes.
  LONGLONG needed = static_cast<LONGLONG>(sizeof(BITMAPINFOHEADER)) + static_cast<LONGLONG>(m_lastFrame.size());
  // Called with a null image to learn the size first; a second call copies.
  if (!pDIBImage) {
    *pBufferSize = static_cast<LONG>(needed);
    return S_OK;
  }
  // A buffer smaller than needed is refused with E_OUTOFMEMORY.
  if (*pBufferSize < needed) return E_OUTOFMEMORY;
  BITMAPINFOHEADER header = m_bih;
  // biSize and biSizeImage are rewritten to describe exactly what follows.
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biSizeImage = static_cast<DWORD>(m_lastFrame.size());
  BYTE* out = reinterpret_cast<BYTE*>(pDIBImage);
  std::memcpy(out, &header, sizeof(header));
  std::memcpy(out + sizeof(header), m_lastFrame.data(), m_lastFrame.size());
  *pBufferSize = static_cast<LONG>(needed);
  return S_OK;
}

HRESULT CVideoRenderer::IsUsingDefaultSource() {
  CAutoLock lock(&m_stateLock);
  return m_defaultSource ? S_OK : S_FALSE;
}
HRESULT CVideoRenderer::IsUsingDefaultDestination() {
  CAutoLock lock(&m_stateLock);
  return m_defaultDest ? S_OK : S_FALSE;
}

// ---- IVideoFrameStep ----

HRESULT CVideoRenderer::Step(DWORD dwFrames, IUnknown* pStepObject) {
  // Only stepping by the renderer itself is supported; a step object is refused.
  if (pStepObject) return E_INVALIDARG;
  return StepFrames(dwFrames);
}
HRESULT CVideoRenderer::CanStep(LONG, IUnknown* pStepObject) {
  if (pStepObject) return E_INVALIDARG;
  // Stepping is reported possible only while the input pin is connected.
  return m_pInputPin->IsConnected() ? S_OK : S_FALSE;
}
HRESULT CVideoRenderer::CancelStep() {
  CancelFrameStep();
  return S_OK;
}

#undef SCISSEL_RECT_ACCESSORS
#undef SCISSEL_GET
