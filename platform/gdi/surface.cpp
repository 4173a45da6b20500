// Conversions between the drawing objects and Qt images and regions (the window layer's seam).
#include "platform/gdi/surface.h"

#include "platform/gdi/dc.h"

using namespace gdi;

QImage* BitmapImage(HBITMAP bitmap) {
  auto b = LookupBitmap(bitmap);
  return b ? &b->image : nullptr;  // the table keeps the object alive until DeleteObject
}

BOOL BitmapIsBottomUp(HBITMAP bitmap) {
  auto b = LookupBitmap(bitmap);
  return b && b->bottomUp ? TRUE : FALSE;
}

QImage BitmapToImage(HBITMAP bitmap) {
  auto b = LookupBitmap(bitmap);
  if (!b) return QImage();
  auto copy = CopyBitmap(*b);
  return copy ? copy->image : QImage();
}

HBITMAP CreateBitmapFromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto b = std::make_shared<BitmapObject>();
  if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
    // Keep the picture, whatever the image's colour table: a white entry is bit 1.
    b->image = image.convertToFormat(QImage::Format_RGB32)
                   .convertToFormat(QImage::Format_Mono, {0xFF000000u, 0xFFFFFFFFu}, Qt::ThresholdDither);
  } else {
    b->image = image.convertToFormat(QImage::Format_RGB32);
  }
  if (b->image.isNull()) return nullptr;
  return static_cast<HBITMAP>(Register(b));
}

QRegion RegionToQRegion(HRGN rgn) {
  auto r = LookupRegion(rgn);
  return r ? r->region : QRegion();
}

HRGN RegionFromQRegion(const QRegion& region) {
  auto r = std::make_shared<RegionObject>();
  r->region = region;
  return static_cast<HRGN>(Register(r));
}
