// Icons (colour image plus AND mask) and DrawState: an image, icon, text or callback drawn
// normally, embossed as disabled, or as a one-colour silhouette.
#include "platform/gdi/blit.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

using namespace gdi;

namespace {

// Returns a fresh handle to a copy, so the caller can change or delete it without touching the
// icon's own bitmap; a null bitmap gives null.
HBITMAP RegisterCopy(const std::shared_ptr<BitmapObject>& b) {
  if (!b) return nullptr;
  auto copy = CopyBitmap(*b);
  return copy ? static_cast<HBITMAP>(Register(copy)) : nullptr;
}

// `bk` is the colour that turns white on a mono target; the canvas points at the bitmap's own
// image.
BlitSource SourceOfBitmap(BitmapObject& b, COLORREF bk = 0xFFFFFF) {
  BlitSource s;
  s.canvas.image = &b.image;
  s.canvas.bottomUp = b.bottomUp;
  s.canvas.mono = b.mono();
  s.bkColor = bk;
  return s;
}

// Draws an icon's mask (AND) and image (XOR) onto a device rectangle.
void PaintIcon(const DcObject& dc, const IconObject& icon, QRect dest, UINT flags) {
  BitmapObject& mask = *icon.mask;
  const int w = mask.image.width();
  // Without a colour bitmap the mask image holds AND above XOR, each half the height; e.g. a 32x64
  // mask gives a 32x32 icon.
  const int h = icon.color ? mask.image.height() : mask.image.height() / 2;  // mono icons stack AND over XOR
  // A 1-bit source shows the destination's text colour for 0 and background colour for 1: the
  // mask and mono images are drawn with black text on a white background.
  DcObject& target = const_cast<DcObject&>(dc);
  const COLORREF text = target.st.textColor, back = target.st.bkColor;
  target.st.textColor = 0x000000;
  target.st.bkColor = 0xFFFFFF;
  BlitSource m = SourceOfBitmap(mask);
  // The AND pass keeps destination pixels under white mask bits and blackens those under black
  // ones; the image pass then XORs the picture in, or without DI_MASK copies it over the whole
  // rectangle.
  if (flags & DI_MASK) Transfer(dc, dest, &m, QRect(0, 0, w, h), SRCAND);
  if (flags & DI_IMAGE) {
    if (icon.color) {
      BlitSource c = SourceOfBitmap(*icon.color);
      Transfer(dc, dest, &c, QRect(0, 0, w, h), (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
    } else {
      // Monochrome icons take their image from the lower half of the mask, rows h to 2h.
      Transfer(dc, dest, &m, QRect(0, h, w, h), (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
    }
  }
  target.st.textColor = text;
  target.st.bkColor = back;
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  auto mask = LookupBitmap(info->hbmMask);
  if (!mask) return nullptr;
  auto icon = std::make_shared<IconObject>();
  icon->mask = CopyBitmap(*mask);
  if (!icon->mask) return nullptr;
  // A colour mask is reduced to 1 bit: pure white pixels become 1 (transparent) and all others 0.
  if (!icon->mask->mono()) {  // masks are 1-bit: white (1) is transparent
    BlitSource s = SourceOfBitmap(*icon->mask, 0xFFFFFF);
    auto mono = NewBitmap(icon->mask->image.width(), icon->mask->image.height(), true);
    if (!mono) return nullptr;
    for (int y = 0; y < mono->image.height(); ++y)
      for (int x = 0; x < mono->image.width(); ++x) mono->image.setPixel(x, y, s.canvas.read(x, y) == 0xFFFFFF ? 1 : 0);
    icon->mask = mono;
  }
  if (info->hbmColor) {
    auto color = LookupBitmap(info->hbmColor);
    if (!color) return nullptr;
    icon->color = CopyBitmap(*color);
    if (!icon->color) return nullptr;
  }
  icon->isIcon = info->fIcon != 0;
  icon->hotX = info->xHotspot;
  icon->hotY = info->yHotspot;
  return static_cast<HICON>(Register(icon));
}

HICON CreateIconFromImage(const QImage& source) {
  if (source.isNull()) return nullptr;
  // Converting to ARGB32 lets alpha be read the same way whatever the source format.
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  QImage colour(image.size(), QImage::Format_RGB32);
  QImage mask(image.size(), QImage::Format_Mono);
  mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      bool clear = qAlpha(image.pixel(x, y)) == 0;
      mask.setPixel(x, y, clear ? 1 : 0);
      // Transparent pixels get black colour and a set mask bit, so AND keeps the destination and
      // XOR with black leaves it unchanged.
      colour.setPixel(x, y, clear ? qRgb(0, 0, 0) : (image.pixel(x, y) | 0xFF000000u));
    }
  ICONINFO info{TRUE, 0, 0, CreateBitmapFromImage(mask), CreateBitmapFromImage(colour)};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect stores copies of both bitmaps, so the temporary ones can be deleted at
  // once.
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  return icon;
}

QImage IconToImage(HICON handle) {
  auto icon = LookupIcon(handle);
  if (!icon) return {};
  const QImage& mask = icon->mask->image;
  const int w = mask.width();
  const int h = icon->color ? mask.height() : mask.height() / 2;
  QImage out(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are read flipped for bottom-up bitmaps so that output row 0 is the top of the icon.
      bool clear = mask.pixelIndex(x, icon->mask->bottomUp ? mask.height() - 1 - y : y) == 1;
      QRgb c = 0;
      if (icon->color) {
        const QImage& ci = icon->color->image;
        c = ci.pixel(x, icon->color->bottomUp ? ci.height() - 1 - y : y);
      } else {
        c = mask.pixelIndex(x, y + h) ? 0xFFFFFFFFu : 0xFF000000u;
      }
      // Transparent pixels become fully transparent (0); every other pixel is forced opaque.
      out.setPixel(x, y, clear ? 0u : (c | 0xFF000000u));
    }
  return out;
}

BOOL GetIconInfo(HICON handle, PICONINFO info) {
  auto icon = LookupIcon(handle);
  if (!icon || !info) return FALSE;
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  info->xHotspot = icon->hotX;
  info->yHotspot = icon->hotY;
  // Each call registers new copies, separate from the bitmaps the icon keeps.
  info->hbmMask = RegisterCopy(icon->mask);
  info->hbmColor = icon->color ? RegisterCopy(icon->color) : nullptr;
  return info->hbmMask ? TRUE : FALSE;
}

HICON CopyIcon(HICON handle) {
  auto icon = LookupIcon(handle);
  if (!icon) return nullptr;
  auto copy = std::make_shared<IconObject>();
  copy->mask = icon->mask;  // the bitmaps are never changed after creation: share them
  copy->color = icon->color;
  copy->isIcon = icon->isIcon;
  copy->hotX = icon->hotX;
  copy->hotY = icon->hotY;
  return static_cast<HICON>(Register(copy));
}

BOOL DestroyIcon(HICON icon) {
  if (!LookupIcon(icon)) return FALSE;
  return Unregister(icon) ? TRUE : FALSE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int cx, int cy, UINT step, HBRUSH flicker, UINT flags) {
  auto dc = LookupDC(hdc);
  auto icon = LookupIcon(handle);
  // Nothing is drawn unless DI_IMAGE or DI_MASK is requested, the two bits DI_NORMAL combines.
  if (!dc || !icon || !(flags & DI_NORMAL)) return FALSE;
  const int w = icon->mask->image.width();
  const int h = icon->color ? icon->mask->image.height() : icon->mask->image.height() / 2;
  QPoint d = ToDevice(*dc, x, y);
  // A zero or negative size falls back to the icon's own size, drawing it unscaled; any other size
  // stretches it.
  PaintIcon(*dc, *icon, QRect(d.x(), d.y(), cx > 0 ? cx : w, cy > 0 ? cy : h), flags);
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

namespace {

// Copies a bitmap (which may be selected into another context) to a device position.
bool CopyBitmapTo(const DcObject& dc, HBITMAP bitmap, QPoint at, int cx, int cy) {
  auto b = LookupBitmap(bitmap);
  if (!b) return false;
  BlitSource s = SourceOfBitmap(*b);
  // Source and destination rectangles have the same size, so the bitmap is copied unscaled and
  // cropped to cx by cy.
  return Transfer(dc, QRect(at.x(), at.y(), cx, cy), &s, QRect(0, 0, cx, cy), SRCCOPY);
}

// The item drawn on a white work bitmap: its non-white pixels are the silhouette.
std::shared_ptr<BitmapObject> Silhouette(const DcObject& target, UINT type, LPARAM data, WPARAM wData, int cx, int cy,
                                         DRAWSTATEPROC proc, UINT flags) {
  auto work = NewBitmap(cx, cy, false);
  if (!work) return nullptr;
  // Starting all white means any pixel the item leaves white counts as background in
  // PaintSilhouette.
  work->image.fill(0xFFFFFFFFu);
  HDC tmp = CreateCompatibleDC(nullptr);
  HBITMAP bmp = static_cast<HBITMAP>(Register(work));
  HGDIOBJ old = SelectObject(tmp, bmp);
  // Text is drawn in black without a background, so only the glyphs mark the silhouette.
  SetTextColor(tmp, 0);
  SetBkMode(tmp, TRANSPARENT);
  // The target's font is borrowed so that text silhouettes match the size ItemSize measured on the
  // target.
  if (target.st.font.handle()) SelectObject(tmp, target.st.font.handle());
  bool ok = true;
  switch (type) {
    case DST_BITMAP:
      ok = CopyBitmapTo(*LookupDC(tmp), reinterpret_cast<HBITMAP>(data), QPoint(0, 0), cx, cy);
      break;
    case DST_ICON:
      ok = DrawIconEx(tmp, 0, 0, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
      break;
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      RECT r{0, 0, cx, cy};
      UINT fmt = DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0) | ((flags & DSS_HIDEPREFIX) ? DT_HIDEPREFIX : 0);
      auto* text = reinterpret_cast<LPCSTR>(data);
      // A wData of 0 passes -1, taking the text up to its terminating null.
      ok = text && DrawTextA(tmp, text, wData ? static_cast<int>(wData) : -1, &r, fmt) >= 0;
      break;
    }
    case DST_COMPLEX:
      ok = proc && proc(tmp, data, wData, cx, cy);
      break;
    default:
      ok = false;
  }
  // The old bitmap is selected back before the context is deleted and the handle unregistered;
  // `work` stays alive through its shared pointer and is returned.
  SelectObject(tmp, old);
  DeleteDC(tmp);
  Unregister(bmp);
  return ok ? work : nullptr;
}

QSize ItemSize(UINT type, LPARAM data, WPARAM wData, HDC hdc) {
  if (type == DST_BITMAP) {
    BITMAP bm{};
    if (GetObject(reinterpret_cast<HBITMAP>(data), sizeof bm, &bm)) return QSize(bm.bmWidth, bm.bmHeight);
  } else if (type == DST_ICON) {
    auto icon = LookupIcon(reinterpret_cast<HICON>(data));
    if (icon)
      return QSize(icon->mask->image.width(),
                   icon->color ? icon->mask->image.height() : icon->mask->image.height() / 2);
  } else if (type == DST_TEXT || type == DST_PREFIXTEXT) {
    RECT r{0, 0, 0, 0};
    auto* text = reinterpret_cast<LPCSTR>(data);
    if (text) {
      // DT_CALCRECT only measures: the rectangle is widened to fit the text and nothing is drawn.
      DrawTextA(hdc, text, wData ? static_cast<int>(wData) : -1, &r,
                DT_CALCRECT | DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0));
      return QSize(r.right, r.bottom);
    }
  }
  return QSize();
}

void PaintSilhouette(const DcObject& dc, const BitmapObject& work, QPoint at, COLORREF color) {
  Canvas c;
  c.image = const_cast<QImage*>(&work.image);
  std::vector<QRect> runs;
  for (int y = 0; y < work.image.height(); ++y)
    for (int x = 0; x < work.image.width(); ++x)
      if (c.read(x, y) != 0xFFFFFF) runs.emplace_back(at.x() + x, at.y() + y, 1, 1);
  QRegion pixels;
  if (!runs.empty()) pixels.setRects(runs.data(), static_cast<int>(runs.size()));
  PaintRegion(dc, pixels, color, R2_COPYPEN);
}

}  // namespace

BOOL DrawStateA(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  // The low four bits of flags select the item type; the state bits are read separately below.
  const UINT type = flags & 0x000F;
  // A missing width or height is taken from the item itself; e.g. a 16x16 icon with cx 0 and cy 24
  // is drawn 16 wide and 24 tall.
  if (cx <= 0 || cy <= 0) {
    QSize s = ItemSize(type, data, wData, hdc);
    if (cx <= 0) cx = s.width();
    if (cy <= 0) cy = s.height();
  }
  // Items whose size cannot be found, such as an unknown type or null text, fail here.
  if (cx <= 0 || cy <= 0) return FALSE;
  const UINT state = flags & (DSS_DISABLED | DSS_MONO | DSS_UNION);
  if (state == DSS_NORMAL) {
    // Drawn straight into the target in its own colours.
    switch (type) {
      case DST_BITMAP:
        return CopyBitmapTo(*dc, reinterpret_cast<HBITMAP>(data), ToDevice(*dc, x, y), cx, cy) ? TRUE : FALSE;
      case DST_ICON:
        return DrawIconEx(hdc, x, y, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
      case DST_TEXT:
      case DST_PREFIXTEXT: {
        RECT r{x, y, x + cx, y + cy};
        auto* text = reinterpret_cast<LPCSTR>(data);
        if (!text) return FALSE;
        UINT fmt = DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0) |
                   ((flags & DSS_HIDEPREFIX) ? DT_HIDEPREFIX : 0) | ((flags & DSS_PREFIXONLY) ? DT_PREFIXONLY : 0);
        // Normal text is drawn transparently, and the context's previous background mode is put
        // back afterwards.
        const int mode = SetBkMode(hdc, TRANSPARENT);
        DrawTextA(hdc, text, wData ? static_cast<int>(wData) : -1, &r, fmt);
        SetBkMode(hdc, mode);
        return TRUE;
      }
      case DST_COMPLEX: {
        if (!proc) return FALSE;
        POINT old;
        // The callback draws at (0,0): shifting the viewport by (x,y) places its output at the
        // requested spot, and the old origin is restored after it returns.
        OffsetViewportOrgEx(hdc, x, y, &old);
        BOOL ok = proc(hdc, data, wData, cx, cy);
        SetViewportOrgEx(hdc, old.x, old.y, nullptr);
        return ok;
      }
      default:
        return FALSE;
    }
  }
  // Disabled and mono states first draw the item into a white work bitmap, then repaint its
  // non-white pixels in a single colour.
  auto work = Silhouette(*dc, type, data, wData, cx, cy, proc, flags);
  if (!work) return FALSE;
  QPoint at = ToDevice(*dc, x, y);
  if (state & DSS_DISABLED) {
    // Embossed: highlight one pixel down and right, shadow in place.
    PaintSilhouette(*dc, *work, at + QPoint(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    PaintSilhouette(*dc, *work, at, GetSysColor(COLOR_BTNSHADOW));
    return TRUE;
  }
  if (state & DSS_MONO) {
    // A mono item takes the colour of `fore`, system-colour handles included, or the context's
    // text colour when no brush is found.
    auto brush = fore ? ResolveBrush(fore) : nullptr;
    PaintSilhouette(*dc, *work, at, brush ? brush->color : dc->st.textColor);
    return TRUE;
  }
  return FALSE;  // DSS_UNION (dithered) is not supported
}
