// The imaging kit over Qt images; drawing goes through the drawing layer's block transfers.
#include "platform/cximage/ximage.h"

#include <QFile>
#include <QImageWriter>
#include <cstring>

#include "platform/gdi/surface.h"
#include "platform/win/output_file.h"

namespace {

QRgb ToRgb(RGBQUAD q) { return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue); }

}  // namespace

// Records the message as the last error and returns false, so a caller can report and fail in one
// `return Fail(...)` statement.
bool CxImage::Fail(const char* message) {
  lastError_ = message;
  return false;
}

// Every picture is held as RGB32. A null source fails before the held picture is touched. Success
// clears the last error.
bool CxImage::CreateFromImage(const QImage& image) {
  if (image.isNull()) return Fail("empty image");
  image_ = image.convertToFormat(QImage::Format_RGB32);
  lastError_.clear();
  // True when the conversion produced a picture; otherwise the out-of-memory message is recorded
  // and false is returned.
  return !image_.isNull() || Fail("out of memory");
}

// The palette argument is ignored; the bitmap's pixels come through BitmapToImage.
bool CxImage::CreateFromHBITMAP(HBITMAP bitmap, HPALETTE) {
  QImage picture = BitmapToImage(bitmap);
  if (picture.isNull()) return Fail("invalid bitmap handle");
  return CreateFromImage(picture);
}

bool CxImage::CreateFromArray(const BYTE* pixels, DWORD width, DWORD height, DWORD bitsPerPixel, DWORD bytesPerLine,
                              bool flip) {
  // Each side is limited to 1 to 32767, so width * 4 below cannot overflow a DWORD.
  if (!pixels || width == 0 || height == 0 || width > 32767 || height > 32767) return Fail("invalid picture size");
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return Fail("unsupported pixel depth");
  // A row must hold every pixel: width 10 at 24 bits needs at least 30 bytes per line. Extra bytes
  // are padding and are skipped.
  if (bytesPerLine < width * (bitsPerPixel / 8)) return Fail("row length too small");
  QImage img(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (img.isNull()) return Fail("out of memory");
  const int step = static_cast<int>(bitsPerPixel / 8);
  for (DWORD y = 0; y < height; ++y) {
    // Without flip the rows come bottom first. With height 3, output row 0 reads source row 2.
    const BYTE* row = pixels + static_cast<size_t>(flip ? y : height - 1 - y) * bytesPerLine;
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
    // Source bytes run blue, green, red. The fourth byte of a 32-bit pixel is skipped.
    for (DWORD x = 0; x < width; ++x) out[x] = qRgb(row[x * step + 2], row[x * step + 1], row[x * step]);
  }
  image_ = img;
  lastError_.clear();
  return true;
}

// Only the picture is dropped; the transparency settings and last error stay.
bool CxImage::Destroy() {
  image_ = QImage();
  return true;
}

void CxImage::SetTransColor(RGBQUAD color) {
  transColor_ = color;
  // Index 0 makes IsTransparent true. SetTransIndex(-1) turns transparency off again.
  transIndex_ = 0;
}

RGBQUAD CxImage::GetPixelColor(long x, long y) const {
  // Outside the picture, or with no picture, the result is all zero.
  if (!IsValid() || x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return RGBQUAD{0, 0, 0, 0};
  QRgb p = image_.pixel(static_cast<int>(x), static_cast<int>(y));
  return RGBQUAD{static_cast<BYTE>(qBlue(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qRed(p)), 0};
}

long CxImage::Draw(HDC hdc, long x, long y, long cx, long cy, RECT* clip, bool smooth) {
  if (!IsValid() || !hdc) return 0;
  if (cx < 0) cx = image_.width();
  if (cy < 0) cy = image_.height();
  // A zero width or height draws nothing yet reports success. Any negative size means the
  // picture's own size.
  if (cx == 0 || cy == 0) return 1;
  // Clip and stretch mode changes are undone by RestoreDC at the end, which every path past this
  // check reaches.
  const int saved = SaveDC(hdc);
  if (!saved) return 0;
  if (clip) IntersectClipRect(hdc, clip->left, clip->top, clip->right, clip->bottom);
  if (smooth)
    SetStretchBltMode(hdc, HALFTONE);
  else
    SetStretchBltMode(hdc, COLORONCOLOR);
  HDC mem = CreateCompatibleDC(hdc);
  bool ok = mem != nullptr;
  if (ok && IsTransparent()) {
    // Mask 1 where the picture has the transparent colour; the picture itself black there, so
    // that AND with the mask then OR with the picture keeps the background under those pixels.
    const QRgb key = ToRgb(transColor_) & 0xFFFFFF;
    QImage mask(image_.size(), QImage::Format_Mono);
    // Index 0 is black and index 1 is white, so mask pixel 1 is white.
    mask.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    QImage ink = image_.copy();
    for (int yy = 0; yy < image_.height(); ++yy) {
      const auto* in = reinterpret_cast<const QRgb*>(image_.constScanLine(yy));
      auto* out = reinterpret_cast<QRgb*>(ink.scanLine(yy));
      for (int xx = 0; xx < image_.width(); ++xx) {
        // The alpha byte is masked off on both sides, so only red, green and blue decide
        // transparency.
        const bool transparent = (in[xx] & 0xFFFFFF) == key;
        mask.setPixel(xx, yy, transparent ? 1 : 0);
        if (transparent) out[xx] = 0xFF000000u;
      }
    }
    HBITMAP maskBitmap = CreateBitmapFromImage(mask), inkBitmap = CreateBitmapFromImage(ink);
    ok = maskBitmap && inkBitmap;
    if (ok) {
      // While a monochrome bitmap is blitted, its 1 bits become the background colour (white) and
      // its 0 bits the text colour (black). The AND pass therefore keeps the destination under
      // transparent pixels and clears it elsewhere.
      const COLORREF text = SetTextColor(hdc, RGB(0, 0, 0)), back = SetBkColor(hdc, RGB(255, 255, 255));
      HGDIOBJ old = SelectObject(mem, maskBitmap);
      // Both passes stretch the whole picture onto the same rectangle, so mask and ink line up.
      ok = StretchBlt(hdc, x, y, cx, cy, mem, 0, 0, image_.width(), image_.height(), SRCAND);
      SelectObject(mem, inkBitmap);
      // The ink pass is skipped if the mask pass failed.
      ok = ok && StretchBlt(hdc, x, y, cx, cy, mem, 0, 0, image_.width(), image_.height(), SRCPAINT);
      SelectObject(mem, old);
      SetTextColor(hdc, text);
      SetBkColor(hdc, back);
    }
    // Both bitmaps are deleted only after `old` is selected back, so neither is still selected in
    // mem.
    if (maskBitmap) DeleteObject(maskBitmap);
    if (inkBitmap) DeleteObject(inkBitmap);
  } else if (ok) {
    HBITMAP picture = CreateBitmapFromImage(image_);
    ok = picture != nullptr;
    if (ok) {
      HGDIOBJ old = SelectObject(mem, picture);
      ok = StretchBlt(hdc, x, y, cx, cy, mem, 0, 0, image_.width(), image_.height(), SRCCOPY);
      SelectObject(mem, old);
      DeleteObject(picture);
    }
  }
  if (mem) DeleteDC(mem);
  RestoreDC(hdc, saved);
  return ok ? 1 : 0;
}

bool CxImage::Thumbnail(long newx, long newy, RGBQUAD canvas, CxImage* dst) {
  if (!IsValid()) return Fail("no picture");
  if (newx <= 0 || newy <= 0 || newx > 32767 || newy > 32767) return Fail("invalid thumbnail size");
  QImage scaled =
      image_.scaled(static_cast<int>(newx), static_cast<int>(newy), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage out(static_cast<int>(newx), static_cast<int>(newy), QImage::Format_RGB32);
  out.fill(ToRgb(canvas));
  // Centring the picture: 200x100 fitted into 100x100 scales to 100x50, giving ox 0 and oy 25.
  const int ox = (out.width() - scaled.width()) / 2, oy = (out.height() - scaled.height()) / 2;
  for (int y = 0; y < scaled.height(); ++y)
    std::memcpy(out.scanLine(y + oy) + ox * 4, scaled.constScanLine(y), static_cast<size_t>(scaled.width()) * 4);
  // With no dst, this object's own picture is replaced. The transparency settings travel with the
  // picture.
  CxImage& target = dst ? *dst : *this;
  target.image_ = out;
  target.transColor_ = transColor_;
  target.transIndex_ = transIndex_;
  return true;
}

// Only JPG, BMP and PNG map to a writer format; GIF and every other type fail.
bool CxImage::Save(const char* filename, DWORD imageType) {
  if (!IsValid()) return Fail("no picture");
  if (!filename || !*filename) return Fail("no file name");
  const char* format = imageType == CXIMAGE_FORMAT_JPG   ? "jpg"
                       : imageType == CXIMAGE_FORMAT_BMP ? "bmp"
                       : imageType == CXIMAGE_FORMAT_PNG ? "png"
                                                         : nullptr;
  if (!format) return Fail("unsupported file format");
  // The program's output rule: a fresh file beside the name, written through its own descriptor
  // and renamed when complete, so a link at the name is never written through.
  TemporaryOutputFile output;
  FILE_ERROR error;
  if (!output.Create(filename, &error)) return Fail(error.strText.c_str());
  QFile file;
  if (!file.open(output.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    return Fail(file.errorString().toStdString().c_str());
  QImageWriter writer(&file, format);
  // Only JPEG takes a quality setting.
  if (imageType == CXIMAGE_FORMAT_JPG) writer.setQuality(90);
  if (!writer.write(image_)) return Fail(writer.errorString().toStdString().c_str());
  if (!file.flush()) return Fail(file.errorString().toStdString().c_str());
  // DontCloseHandle leaves the descriptor with `output`. The QFile is closed before Commit renames
  // the finished file.
  file.close();
  if (!output.Commit(&error)) return Fail(error.strText.c_str());
  return true;
}
