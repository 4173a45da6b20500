// Drawing objects and device contexts of the class library: thin owners of GDI handles. An object
// deletes its handle when destroyed; FromHandle gives a temporary wrapper that never does.
#pragma once

#include "platform/gdi/wingdi.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/object.h"
#include "platform/user/winuser.h"

class CWnd;

// Owns one GDI handle in m_hObject and releases it in the destructor; copying is deleted so a
// handle is not shared by accident, and Detach passes ownership elsewhere.
class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Null when the object is empty; the typed subclasses cast it to their own handle type.
  HGDIOBJ m_hObject = nullptr;
  // Lets an object go straight into GDI calls; CRgn passes *this to GDI through its HRGN
  // conversion.
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  // FALSE on an empty object; otherwise the result of ::DeleteObject, and the object is empty
  // afterwards either way.
  BOOL DeleteObject();
  // Copies up to size bytes describing the object into out and returns the count written.
  int GetObject(int size, LPVOID out) const { return ::GetObject(m_hObject, size, out); }
  // Attaches the system stock object for index; FALSE when ::GetStockObject returns null.
  BOOL CreateStockObject(int index);
  // Returns a wrapper that does not own h, or nullptr for a null handle.
  static CGdiObject* FromHandle(HGDIOBJ h);

  bool m_temporary = false;  // a wrapper from FromHandle: never deletes
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // The CreatePen result is discarded; on failure the pen is just empty, which GetSafeHandle shows
  // as null.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  // Explicit so a COLORREF does not silently convert into a brush; as with CPen, failure leaves
  // the brush empty.
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreatePatternBrush(class CBitmap* bitmap);
  // Builds a new solid brush from the system color's value at this moment, so it is owned and
  // deleted like any other brush and does not follow later color changes.
  BOOL CreateSysColorBrush(int index) { return Attach(::CreateSolidBrush(::GetSysColor(index))); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  // Uses the ANSI LOGFONTA layout, the same layout CreatePointFont fills and GetLogFont reads
  // back.
  BOOL CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }
  // dc supplies the vertical pixels per inch for the size conversion; without it 96 is assumed.
  BOOL CreatePointFont(int tenthsOfPoint, LPCSTR face, class CDC* dc = nullptr);
  // Returns the number of bytes copied into font, zero on failure.
  int GetLogFont(LOGFONTA* font) const { return ::GetObject(m_hObject, sizeof(LOGFONTA), font); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  // Wraps the numeric id with MAKEINTRESOURCE and then searches the same modules as the name
  // overload.
  BOOL LoadBitmap(UINT id);
  BOOL LoadBitmap(LPCSTR name);
  // data may be null for an uninitialized bitmap; width, height, planes and bits per pixel go to
  // ::CreateBitmap unchanged.
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bits, const void* data) {
    return Attach(::CreateBitmap(width, height, planes, bits, data));
  }
  // A null dc passes a null context to ::CreateCompatibleBitmap.
  BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
  int GetBitmap(BITMAP* bm) const { return ::GetObject(m_hObject, sizeof(BITMAP), bm); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  // Each Create function attaches the new region and returns FALSE when GDI returns null;
  // coordinates are left, top, right, bottom.
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
  // mode is the polygon fill mode, ALTERNATE or WINDING, which decides which parts of a
  // self-crossing polygon count as inside.
  BOOL CreatePolygonRgn(const POINT* points, int count, int mode) {
    return Attach(::CreatePolygonRgn(points, count, mode));
  }
  // ExtCreateRegion takes count as the byte size of data; xf may be null for no transformation.
  BOOL CreateFromData(const XFORM* xf, int count, const RGNDATA* data) {
    return Attach(::ExtCreateRegion(xf, static_cast<DWORD>(count), data));
  }
  // Writes the combination of a and b into this region, which must already hold a region handle; a
  // null operand passes a null handle. The result is the region type or ERROR.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
  }
  // RGN_COPY ignores the second source, so this copies src into the existing region.
  int CopyRgn(const CRgn* src) { return ::CombineRgn(*this, static_cast<HRGN>(src->m_hObject), nullptr, RGN_COPY); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  BOOL PtInRegion(POINT p) const { return ::PtInRegion(*this, p.x, p.y); }
  // Fills r with the bounding rectangle and returns the region type.
  int GetRgnBox(LPRECT r) const { return ::GetRgnBox(*this, r); }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  static CRgn* FromHandle(HRGN h);
};

// Owns a device context the way CGdiObject owns its handle: the destructor deletes it unless
// m_temporary is set or the context was detached.
class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;        // output context
  HDC m_hAttribDC = nullptr;  // attribute context (the same one except when printing)
  // FALSE by default; IsPrinting reports it.
  BOOL m_bPrinting = FALSE;
  // When true, the destructor leaves the context alone.
  bool m_temporary = false;

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  // Sets both m_hDC and m_hAttribDC; null is refused.
  BOOL Attach(HDC hdc);
  HDC Detach();
  // Each of these four changes one handle and leaves the other; unlike Attach and Detach they
  // accept null and release nothing.
  virtual void SetAttribDC(HDC hdc) { m_hAttribDC = hdc; }
  virtual void SetOutputDC(HDC hdc) { m_hDC = hdc; }
  virtual void ReleaseAttribDC() { m_hAttribDC = nullptr; }
  virtual void ReleaseOutputDC() { m_hDC = nullptr; }
  BOOL CreateCompatibleDC(CDC* dc);
  // FALSE on an empty object; otherwise empties it and deletes the context.
  BOOL DeleteDC();
  BOOL IsPrinting() const { return m_bPrinting; }
  static CDC* FromHandle(HDC hdc);

  // Returns a level that RestoreDC accepts; a negative level passed to RestoreDC counts back from
  // the latest save.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  // This query, GetBkColor, GetMapMode, the coordinate conversions and the text measurements read
  // m_hAttribDC and fall back to m_hDC when it is null; drawing and the other getters use m_hDC.
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC ? m_hAttribDC : m_hDC, index); }

  // Select the returned object back before destroying the one selected here, because GDI will not
  // delete an object that is still selected into a context.
  CGdiObject* SelectStockObject(int index);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectObject(CGdiObject* object);
  // The raw form returns the previous handle without wrapping it.
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  // A null rgn removes the clip region.
  int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr); }
  // These wrap whatever is currently selected, and the wrappers do not own it.
  CPen* GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
  CBrush* GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
  }
  CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
  CBitmap* GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
  }

  // Each setter returns the previous value, so a caller can restore it afterwards.
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hAttribDC ? m_hAttribDC : m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  UINT SetTextAlign(UINT a) { return ::SetTextAlign(m_hDC, a); }

  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hAttribDC ? m_hAttribDC : m_hDC); }
  // The origin setters return the previous origin; OffsetViewportOrg adds dx and dy to the current
  // one.
  CPoint SetWindowOrg(int x, int y) {
    POINT old{};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
  }
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const {
    POINT p{};
    ::GetWindowOrgEx(m_hDC, &p);
    return p;
  }
  CPoint SetViewportOrg(int x, int y) {
    POINT old{};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
  }
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint OffsetViewportOrg(int dx, int dy) {
    POINT old{};
    ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
    return old;
  }
  // Converts count points in place, using the attribute context's mapping.
  void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hAttribDC ? m_hAttribDC : m_hDC, points, count); }
  // A RECT is laid out as two POINTs, (left, top) then (right, bottom), so it converts as two
  // points.
  void LPtoDP(LPRECT r) const { LPtoDP(reinterpret_cast<LPPOINT>(r), 2); }
  void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hAttribDC ? m_hAttribDC : m_hDC, points, count); }
  void DPtoLP(LPRECT r) const { DPtoLP(reinterpret_cast<LPPOINT>(r), 2); }

  // Fills r with the bounding box of the visible area and returns the region type.
  int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(LPCRECT r) const { return ::RectVisible(m_hDC, r); }

  // A null src passes a null source context, which works only with raster operations that read no
  // source, such as PATCOPY.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
  }
  // Scales the ws by hs source area into w by h, using the current stretch mode.
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  // Combines the destination with the selected brush only.
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }
  // SetPixel returns the color actually set, which may be the nearest one available; SetPixelV
  // reports only success.
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return ::SetPixel(m_hDC, p.x, p.y, c); }
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }

  // Returns the previous current position; LineTo draws from the current position with the
  // selected pen and then moves that position.
  CPoint MoveTo(int x, int y) {
    POINT old{};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
  }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
  // n is the point count: PolyBezier needs 3k+1 points, and PolyBezierTo needs 3k points and
  // starts at the current position.
  BOOL Polyline(const POINT* p, int n) { return ::Polyline(m_hDC, p, n); }
  BOOL Polygon(const POINT* p, int n) { return ::Polygon(m_hDC, p, n); }
  BOOL PolyBezier(const POINT* p, int n) { return ::PolyBezier(m_hDC, p, static_cast<DWORD>(n)); }
  BOOL PolyBezierTo(const POINT* p, int n) { return ::PolyBezierTo(m_hDC, p, static_cast<DWORD>(n)); }
  // Outlines with the selected pen and fills with the selected brush; right and bottom are
  // exclusive.
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  // Shapes drawn between BeginPath and EndPath build a path instead of pixels; StrokePath,
  // FillPath or StrokeAndFillPath then render the path and discard it.
  BOOL BeginPath() { return ::BeginPath(m_hDC); }
  BOOL EndPath() { return ::EndPath(m_hDC); }
  BOOL AbortPath() { return ::AbortPath(m_hDC); }
  BOOL CloseFigure() { return ::CloseFigure(m_hDC); }
  BOOL StrokePath() { return ::StrokePath(m_hDC); }
  BOOL FillPath() { return ::FillPath(m_hDC); }
  BOOL StrokeAndFillPath() { return ::StrokeAndFillPath(m_hDC); }

  // FillRect and FrameRect use the given brush, not the selected one; a null brush passes a null
  // handle.
  void FillRect(LPCRECT r, CBrush* brush) {
    ::FillRect(m_hDC, r, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }
  void FrameRect(LPCRECT r, CBrush* brush) {
    ::FrameRect(m_hDC, r, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }
  void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
  // Needs no brush, because it fills through the background color and then restores that color.
  void FillSolidRect(LPCRECT r, COLORREF c);
  void FillSolidRect(int x, int y, int w, int h, COLORREF c);
  void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight);
  // r is not const because BF_ADJUST shrinks it to the area inside the edge.
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  // Both pointers are dereferenced through their handle conversions, so neither may be null.
  BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIcon(POINT p, HICON icon) { return ::DrawIcon(m_hDC, p.x, p.y, icon); }
  // DST_ICON or DST_BITMAP is added to flags here, so callers pass only state flags.
  BOOL DrawState(CPoint p, CSize s, HICON icon, UINT flags, CBrush* brush = nullptr) {
    return ::DrawState(m_hDC, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr, nullptr,
                       reinterpret_cast<LPARAM>(icon), 0, p.x, p.y, s.cx, s.cy, flags | DST_ICON);
  }
  BOOL DrawState(CPoint p, CSize s, HBITMAP bitmap, UINT flags, HBRUSH brush = nullptr) {
    return ::DrawState(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, p.x, p.y, s.cx, s.cy,
                       flags | DST_BITMAP);
  }
  // Forwards the bitmap handle and the brush handle, or null when brush is null.
  BOOL DrawState(CPoint p, CSize s, CBitmap* bitmap, UINT flags, CBrush* brush = nullptr) {
    return DrawState(p, s, static_cast<HBITMAP>(bitmap->m_hObject), flags,
                     brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }

  // count may be -1 for a nul-terminated string; with DT_CALCRECT, r is adjusted and nothing is
  // drawn.
  int DrawText(LPCSTR text, int count, LPRECT r, UINT format) { return ::DrawText(m_hDC, text, count, r, format); }
  // Passes the string's stored length, so the count does not depend on a terminating nul.
  int DrawText(const CString& text, LPRECT r, UINT format) {
    return ::DrawText(m_hDC, text.GetString(), text.GetLength(), r, format);
  }
  BOOL TextOut(int x, int y, LPCSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
  BOOL TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text.GetString(), text.GetLength()); }
  // dx, when not null, gives the advance of each character.
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCSTR text, UINT count, const INT* dx) {
    return ::ExtTextOut(m_hDC, x, y, options, r, text, count, dx);
  }
  // Measures with the font selected in the attribute context, in logical units.
  CSize GetTextExtent(LPCSTR text, int count) const {
    SIZE s{};
    ::GetTextExtentPoint32(m_hAttribDC ? m_hAttribDC : m_hDC, text, count, &s);
    return s;
  }
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }
  BOOL GetTextMetrics(TEXTMETRICA* tm) const { return ::GetTextMetrics(m_hAttribDC ? m_hAttribDC : m_hDC, tm); }
};

// The context of a WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // BeginPaint fills this, and its rcPaint holds the area to repaint; EndPaint receives the same
  // structure.
  PAINTSTRUCT m_ps{};

 protected:
  // Kept for EndPaint in the destructor.
  HWND m_hWnd;
};

// Takes a client-area context with ::GetDC on construction and returns it with ::ReleaseDC on
// destruction; a null window means the screen.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  // The window handed to ReleaseDC; null for the screen context.
  HWND m_hWnd;
};

// Like CClientDC, but the context covers the whole window, nonclient area included.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};
