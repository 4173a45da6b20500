// Drawing objects and device contexts.
#include "platform/mfc/app.h"
#include "platform/mfc/gdiobj.h"
#include "platform/mfc/temps.h"
#include "platform/mfc/wnd.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {
// Shared body of the typed FromHandle functions: a null handle yields nullptr, otherwise the
// wrapper from TemporaryWrapper for that handle, with m_hObject set to it.
template <class T, class H>
T* Wrap(H h) {
  if (!h) return nullptr;
  T* w = TemporaryWrapper<T, H>(h);
  w->m_hObject = h;
  return w;
}
}  // namespace

CGdiObject::~CGdiObject() {
  // Wrappers marked temporary leave their handle alone; an owning object releases its handle
  // through DeleteObject, which does nothing when no handle is held.
  if (!m_temporary) DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ h) {
  // Null is rejected and the current handle is kept; a non-null handle replaces any handle already
  // held without deleting it.
  if (!h) return FALSE;
  m_hObject = h;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detaching before ::DeleteObject clears m_hObject first, so the object keeps no stale handle
  // whatever the call returns.
  return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) { return Wrap<CGdiObject>(h); }
CPen* CPen::FromHandle(HPEN h) { return Wrap<CPen>(h); }
CBrush* CBrush::FromHandle(HBRUSH h) { return Wrap<CBrush>(h); }
CFont* CFont::FromHandle(HFONT h) { return Wrap<CFont>(h); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return Wrap<CBitmap>(h); }
CRgn* CRgn::FromHandle(HRGN h) { return Wrap<CRgn>(h); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  // A null bitmap returns FALSE without calling GDI.
  return bitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->m_hObject))) : FALSE;
}

BOOL CFont::CreatePointFont(int tenthsOfPoint, LPCSTR face, CDC* dc) {
  LOGFONTA lf{};
  int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
  // Converts tenths of a point to a negative pixel height (character height rather than cell
  // height), rounded to nearest, where 720 is tenths of a point per inch. For 90 (9 pt) at 96 dpi:
  // (8640 + 360) / 720 = 12, so lfHeight is -12. Without a context the height assumes 96 dpi.
  lf.lfHeight = -((tenthsOfPoint * dpi + 360) / 720);
  lf.lfWeight = 400;
  // snprintf cuts an overlong face name to fit and always terminates it; a null face gives an
  // empty name.
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face ? face : "");
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }

BOOL CBitmap::LoadBitmap(LPCSTR name) {
  HBITMAP h = ::LoadBitmap(AfxGetResourceHandle(), name);
  // The bitmap is looked up in the resource module first, and in the instance module only when
  // that fails and the two modules differ.
  if (!h && AfxGetResourceHandle() != AfxGetInstanceHandle()) h = ::LoadBitmap(AfxGetInstanceHandle(), name);
  return Attach(h);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// ---- CDC ----

CDC::~CDC() {
  // Temporary wrappers never delete; Detach nulls both handles before ::DeleteDC gets the context.
  if (!m_temporary && m_hDC) ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC hdc) {
  if (!hdc) return FALSE;
  // The output and attribute contexts start as the same handle; a null handle is refused and the
  // current ones are kept.
  m_hDC = m_hAttribDC = hdc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

// With a null dc, ::CreateCompatibleDC makes a memory context compatible with the screen.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC hdc) {
  if (!hdc) return nullptr;
  CDC* dc = TemporaryWrapper<CDC, HDC>(hdc);
  // Same pattern as Wrap, but a context has two handles, and both are set to hdc.
  dc->m_hDC = dc->m_hAttribDC = hdc;
  return dc;
}

CGdiObject* CDC::SelectStockObject(int index) {
  // Every SelectObject form returns a wrapper for the object just replaced, so it can be selected
  // back later; a null result from ::SelectObject gives nullptr.
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}
CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  // Fills r with c by drawing zero characters with ETO_OPAQUE, which paints the rectangle in the
  // background color; the old background color is put back afterwards.
  COLORREF old = ::SetBkColor(m_hDC, c);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, r, "", 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF c) {
  // Width and height become right and bottom: (2, 3, 10, 4) fills (2, 3)-(12, 7).
  RECT r{x, y, x + w, y + h};
  FillSolidRect(&r, c);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left edges stop one pixel short, so the bottom-right color owns the top-right and
  // bottom-left corner pixels: for w = 10, h = 5 at the origin the top edge covers x 0..8 and the
  // right edge covers x 9, y 0..4.
  FillSolidRect(x, y, w - 1, 1, topLeft);
  FillSolidRect(x, y, 1, h - 1, topLeft);
  FillSolidRect(x + w - 1, y, 1, h, bottomRight);
  FillSolidRect(x, y + h - 1, w, 1, bottomRight);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) {
  // Throws when BeginPaint gives no context, so a constructed CPaintDC always holds one.
  if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowResourceException();
}
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // EndPaint must get the same PAINTSTRUCT; Detach then nulls m_hDC so ~CDC does not call
  // ::DeleteDC on a context that came from BeginPaint.
  Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
  // A null wnd leaves m_hWnd null, so ::GetDC returns the screen context; failure throws.
  if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}
// Detach hands the context to ReleaseDC and clears it, so ~CDC skips ::DeleteDC.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
  // Context of the whole window, nonclient area included, or the screen context when there is no
  // window; failure throws.
  if (!Attach(m_hWnd ? ::GetWindowDC(m_hWnd) : ::GetDC(nullptr))) AfxThrowResourceException();
}
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
