// Invalidation and painting: update regions per window, WM_ERASEBKGND then WM_PAINT in the original
// order (parents before children), device contexts over the top-level window's backing image,
// window regions, and handing finished pixels to the presenter.
#include <QPainter>

#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/core.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

// One entry per DC handed out by GetDC, GetDCEx, GetWindowDC or BeginPaint, so that releasing it
// presents the right area.
struct DcRecord {
  HWND hwnd;
  QRegion topArea;  // what the DC may touch, in the top-level window's coordinates
};

std::map<HDC, DcRecord>& Dcs() {
  static std::map<HDC, DcRecord> dcs;
  return dcs;
}

// A 1x1 image that a DC for the whole screen (GetDC with a null window) draws into.
QImage& ScreenImage() {
  static QImage image(1, 1, QImage::Format_RGB32);
  return image;
}

QColor Sys(int index) {
  COLORREF c = GetSysColor(index);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The frame of a child with WS_BORDER or an edge style, or of a pop-up without a caption that has
// a border or a dialog frame, drawn in the window's non-client area.
void PaintFrame(Window* w) {
  Window* top = Top(w);
  if (!top->backing) return;
  QRect client = ClientRectInWindow(w);
  // A client area starting at the window's corner means there is no non-client area to draw.
  if (client.topLeft() == QPoint(0, 0)) return;
  // The window's top-left corner in the top-level window's coordinates, found from the client
  // origin minus the client offset.
  QPoint origin = ClientOriginInTop(w) - client.topLeft();
  QRect r(origin, w->rect.size());
  QRegion clip = VisibleClientRegion(w, false).translated(ClientOriginInTop(w));
  // The frame lies outside the client area; clip it by the parent's visible area instead.
  QRegion frameArea = QRegion(r) - QRegion(QRect(ClientOriginInTop(w), client.size()));
  if (Window* p = w->parent ? Find(w->parent) : nullptr)
    frameArea &= VisibleClientRegion(p, false).translated(ClientOriginInTop(p));
  if (w->shape) frameArea &= w->shape->translated(origin);
  (void)clip;
  QPainter painter(top->backing.get());
  painter.setClipRegion(frameArea);
  auto line = [&](int x0, int y0, int x1, int y1, const QColor& c) {
    // fillRect with two QPoints covers both corners, so each line includes its end pixels.
    painter.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), c);
  };
  int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
  // One ring of a 3D edge, `inset` pixels in: its top and left in one colour, bottom and right in another.
  auto edge = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
    const int l = L + inset, t = T + inset, rr = R - inset, b = B - inset;
    line(l, t, rr - 1, t, topLeft);
    line(l, t, l, b - 1, topLeft);
    line(l, b, rr, b, bottomRight);
    line(rr, t, rr, b, bottomRight);
  };
  // This ring set is three pixels wide: the light and dark edges plus a ring of face colour.
  if (IsTopLevel(w) && ((w->exStyle & WS_EX_DLGMODALFRAME) || (w->style & WS_DLGFRAME))) {
    // A raised edge and one ring of face colour around the client area.
    edge(0, Sys(COLOR_3DLIGHT), Sys(COLOR_3DDKSHADOW));
    edge(1, Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNSHADOW));
    edge(2, Sys(COLOR_BTNFACE), Sys(COLOR_BTNFACE));
  } else if (w->exStyle & WS_EX_CLIENTEDGE) {
    edge(0, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
    edge(1, Sys(COLOR_3DDKSHADOW), Sys(COLOR_BTNFACE));
  } else if (w->exStyle & WS_EX_STATICEDGE) {
    edge(0, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
  } else {
    // A plain border: drawRect with a pen covers one pixel beyond its rectangle, so the size is
    // cut by one to stay inside r.
    painter.setPen(Sys(COLOR_WINDOWFRAME));
    painter.drawRect(QRect(r.topLeft(), r.size() - QSize(1, 1)));
  }
  // The frame pixels are handed to the presenter at once; they are never part of a DC record.
  MarkPresented(top, frameArea);
}

// clientClip is in client coordinates; the record keeps it in top-level coordinates so that
// FinishDc can present exactly that area.
HDC MakeDc(Window* w, const QRegion& clientClip) {
  Window* top = Top(w);
  // Without a backing image (the desktop) there is nothing to draw into and null is returned.
  if (!top->backing) return nullptr;
  QPoint origin = ClientOriginInTop(w);
  HDC dc = CreateSurfaceDC(top->backing.get(), origin, clientClip);
  if (dc) Dcs()[dc] = DcRecord{w->handle, clientClip.translated(origin)};
  return dc;
}

// The record is removed before the DC is deleted, and nothing is presented if the window is gone
// by then; unknown DCs are ignored.
void FinishDc(HDC dc) {
  auto it = Dcs().find(dc);
  if (it == Dcs().end()) return;
  DcRecord rec = it->second;
  Dcs().erase(it);
  DeleteDC(dc);
  if (Window* w = Find(rec.hwnd)) MarkPresented(Top(w), rec.topArea);
}

// Depth-first search: a window with pending paint wins over its children, and an invisible window
// hides its whole subtree.
HWND FindPaint(Window* w) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  // internalPaint requests a WM_PAINT even when the update region is empty.
  if (!w->update.isEmpty() || w->internalPaint) return w->handle;
  std::vector<HWND> kids = w->children;
  // Children lower in the z-order paint first so that the ones above end on top.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Window* c = Find(*it))
      if (HWND found = FindPaint(c)) return found;
  return nullptr;
}

void PaintNow(HWND hwnd, bool children) {
  Window* w = Find(hwnd);
  if (!w || !IsVisibleChain(w)) return;
  // The window is looked up again after WM_PAINT because the handler may have destroyed it.
  if (!w->update.isEmpty() || w->internalPaint) SendMessage(hwnd, WM_PAINT, 0, 0);
  // A handler that did not call BeginPaint leaves the update region set; it is validated here so
  // that the same paint is not asked for again.
  if ((w = Find(hwnd)) && !w->update.isEmpty()) ValidateRect(hwnd, nullptr);
  if (!children || !(w = Find(hwnd))) return;
  // A copy of the child list, so that windows created or destroyed while painting do not disturb
  // the iteration.
  std::vector<HWND> kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) PaintNow(*it, true);
}

QRegion ClientRegionOf(Window* w, const RECT* rect) {
  QRect client(QPoint(0, 0), ClientRectInWindow(w).size());
  if (!rect) return QRegion(client);
  // RECT's right and bottom are exclusive, while a QRect from two QPoints is inclusive, hence the
  // minus one: {0,0,10,5} becomes a 10x5 area, then clipped to the client size.
  return QRegion(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))) & client;
}

}  // namespace

void InvalidateClient(Window* w, const QRegion& region, bool erase, int children) {
  if (!w || !IsVisibleChain(w)) return;
  QRect client(QPoint(0, 0), ClientRectInWindow(w).size());
  QRegion area = region & client;
  if (area.isEmpty()) return;
  w->update |= area;
  if (erase) w->erase = true;
  // children > 0 always recurses, 0 recurses only without WS_CLIPCHILDREN, and < 0 never does.
  bool recurse = children > 0 || (children == 0 && !(w->style & WS_CLIPCHILDREN));
  if (recurse) {
    for (HWND c : w->children) {
      Window* child = Find(c);
      if (!child || !(child->style & WS_VISIBLE)) continue;
      QRegion part = area & QRegion(child->rect);
      if (part.isEmpty()) continue;
      // Parent client coordinates become the child's client coordinates: for a child at (20,10)
      // with a client offset of (2,2), the parent point (25,15) becomes (3,3).
      InvalidateClient(child, part.translated(-child->rect.topLeft() - ClientRectInWindow(child).topLeft()), erase,
                       children);
    }
  }
  // The presenter is woken so that the pending paint gets served.
  if (Presenter* p = CurrentPresenter()) p->Wake();
}

void ResizeBacking(Window* top) {
  if (top->cls->name == "#32769") return;  // the desktop has no pixels
  // The new image is at least 1x1, filled with the button face colour, and the old pixels are
  // copied to its top-left corner, so growing keeps what was drawn and shrinking crops it.
  QSize size = top->rect.size().expandedTo(QSize(1, 1));
  auto image = std::make_unique<QImage>(size, QImage::Format_RGB32);
  image->fill(Sys(COLOR_BTNFACE));
  if (top->backing) {
    QPainter p(image.get());
    p.drawImage(0, 0, *top->backing);
  }
  top->backing = std::move(image);
}

void MarkPresented(Window* top, const QRegion& windowArea) {
  if (Presenter* p = CurrentPresenter(); p && top && !windowArea.isEmpty()) p->Present(top->handle, windowArea);
}

HWND NextWindowToPaint() {
  for (HWND top : TopLevelWindows())
    if (Window* w = Find(top))
      if (HWND found = FindPaint(w)) return found;
  return nullptr;
}

QImage WindowImage(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return {};
  Window* top = Top(w);
  // The copy is always of the whole top-level window, even when a child is asked for.
  return top->backing ? top->backing->copy() : QImage();
}

}  // namespace user

using namespace user;

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Window* w = Find(hwnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  // The update region is taken and cleared before WM_ERASEBKGND is sent, so any invalidation
  // during erase or paint starts a fresh update.
  QRegion update = w->update;
  bool erase = w->erase;
  w->update = QRegion();
  w->erase = false;
  w->internalPaint = false;
  // The frame is redrawn on every BeginPaint.
  PaintFrame(w);
  QRegion clip = update & VisibleClientRegion(w, false);
  HDC dc = MakeDc(w, clip);
  if (!dc) return nullptr;
  QRect bounds = update.boundingRect();
  ps->hdc = dc;
  // rcPaint is the bounding box of the whole update region, not just of its visible part.
  ps->rcPaint = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
  ps->fErase = FALSE;
  // fErase is TRUE only when erasing was requested and the WM_ERASEBKGND handler returned zero.
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  FinishDc(ps->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  // A screen DC is not recorded; ReleaseDC with a null window deletes it directly.
  if (!hwnd) return CreateSurfaceDC(&ScreenImage(), QPoint(0, 0), QRegion());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  return MakeDc(w, VisibleClientRegion(w, false));
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD) {
  Window* w = Find(hwnd);
  // A null region gives a plain GetDC; the flags are ignored, and the region is taken in client
  // coordinates.
  if (!w || !clip) return GetDC(hwnd);
  return MakeDc(w, VisibleClientRegion(w, false) & RegionToQRegion(clip));
}

HDC GetWindowDC(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  Window* top = Top(w);
  if (!top->backing) return nullptr;
  QPoint origin = ClientOriginInTop(w) - ClientRectInWindow(w).topLeft();
  // The whole window, frame included, in top-level coordinates, clipped by the parent's visible
  // client area only.
  QRegion area(QRect(origin, w->rect.size()));
  if (w->parent) area &= VisibleClientRegion(Find(w->parent), false).translated(ClientOriginInTop(Find(w->parent)));
  // The DC's clip is given relative to the window's corner, so the area is shifted by -origin.
  HDC dc = CreateSurfaceDC(top->backing.get(), origin, area.translated(-origin));
  if (dc) Dcs()[dc] = DcRecord{hwnd, area};
  return dc;
}

int ReleaseDC(HWND hwnd, HDC dc) {
  if (!hwnd) {
    DeleteDC(dc);
    return 1;
  }
  // Only DCs in the record map are released; a zero result means the DC was unknown. The window
  // argument is not checked against the DC.
  if (!Dcs().count(dc)) return 0;
  FinishDc(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  auto it = Dcs().find(dc);
  return it == Dcs().end() ? nullptr : it->second.hwnd;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  InvalidateClient(w, ClientRegionOf(w, rect), erase, 0);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // A null region invalidates the whole client area; otherwise the region is in client coordinates
  // and is clipped by InvalidateClient.
  InvalidateClient(w, region ? RegionToQRegion(region) : ClientRegionOf(w, nullptr), erase, 0);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  w->update -= ClientRegionOf(w, rect);
  // The erase request survives a partial validation and is dropped only once nothing is left to
  // paint.
  if (w->update.isEmpty()) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  QRect b = w->update.boundingRect();
  // An empty update region yields an all-zero rectangle.
  if (rect) *rect = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  return w->update.isEmpty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
  Window* w = Find(hwnd);
  if (!w || !region) return ERROR;
  HRGN copy = RegionFromQRegion(w->update);
  int r = CombineRgn(region, copy, nullptr, RGN_COPY);
  DeleteObject(copy);
  return r;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!Find(hwnd)) return FALSE;
  PaintNow(hwnd, true);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  QRegion area = region ? RegionToQRegion(region) : ClientRegionOf(w, rect);
  // When both flags are given, RDW_ALLCHILDREN wins.
  int children = (flags & RDW_ALLCHILDREN) ? 1 : (flags & RDW_NOCHILDREN) ? -1 : 0;
  if (flags & RDW_INVALIDATE) InvalidateClient(w, area, flags & RDW_ERASE, children);
  if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
  if (flags & RDW_VALIDATE) {
    // RDW_VALIDATE affects only this window, never its children.
    w->update -= area;
    if (w->update.isEmpty()) w->erase = false;
  }
  // With RDW_NOCHILDREN only the window itself is painted at once.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintNow(hwnd, children >= 0);
  return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // The area covered before the change, in window coordinates, so that the parent repaints what
  // the old shape showed.
  QRegion oldArea = w->shape ? *w->shape : QRegion(QRect(QPoint(0, 0), w->rect.size()));
  if (region) {
    w->shape = RegionToQRegion(region);
    DeleteObject(region);  // the window owns the region from now on
  } else {
    w->shape.reset();
  }
  // A top-level window's shape is passed on to the presenter.
  if (IsTopLevel(w) && CurrentPresenter()) CurrentPresenter()->Moved(hwnd);
  if (redraw && IsVisibleChain(w)) {
    // The old area is shifted by the window's position into the parent's client coordinates.
    if (w->parent) InvalidateClient(Find(w->parent), oldArea.translated(w->rect.topLeft()), true, 1);
    InvalidateClient(w, QRegion(QRect(QPoint(0, 0), ClientRectInWindow(w).size())), true, 1);
  }
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  Window* w = Find(hwnd);
  // A window without a shape gives ERROR, not its full rectangle.
  if (!w || !region || !w->shape) return ERROR;
  HRGN copy = RegionFromQRegion(*w->shape);
  int r = CombineRgn(region, copy, nullptr, RGN_COPY);
  DeleteObject(copy);
  return r;
}
