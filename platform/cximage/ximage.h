// The imaging kit: one picture held in memory, made from a bitmap handle, a Qt image or a pixel
// array, drawn into a device context (optionally with one transparent colour), scaled into a
// thumbnail and saved to a file.
#pragma once

#include <QImage>
#include <string>

#include "platform/gdi/wingdi.h"

inline constexpr DWORD CXIMAGE_FORMAT_UNKNOWN = 0;
inline constexpr DWORD CXIMAGE_FORMAT_BMP = 1;
inline constexpr DWORD CXIMAGE_FORMAT_GIF = 2;
inline constexpr DWORD CXIMAGE_FORMAT_JPG = 3;
inline constexpr DWORD CXIMAGE_FORMAT_PNG = 4;

class CxImage {
 public:
  CxImage() = default;
  // Copies the picture of a bitmap (colour or 1-bit). The handle stays the caller's.
  bool CreateFromHBITMAP(HBITMAP bitmap, HPALETTE palette = nullptr);
  bool CreateFromImage(const QImage& image);
  // Copies rows of 24- or 32-bit pixels (blue, green, red order). Rows come bottom first, as in
  // a bottom-up bitmap; `flip` says they come top first (a bitmap with a negative height).
  bool CreateFromArray(const BYTE* pixels, DWORD width, DWORD height, DWORD bitsPerPixel, DWORD bytesPerLine,
                       bool flip);
  bool Destroy();
  bool IsValid() const { return !image_.isNull(); }
  DWORD GetWidth() const { return static_cast<DWORD>(image_.width()); }
  DWORD GetHeight() const { return static_cast<DWORD>(image_.height()); }

  // Transparency: pixels of the transparent colour are not drawn while the transparent index is
  // 0 or more (setting the colour turns it on; -1 turns it off).
  void SetTransColor(RGBQUAD color);
  RGBQUAD GetTransColor() const { return transColor_; }
  void SetTransIndex(long index) { transIndex_ = index; }
  long GetTransIndex() const { return transIndex_; }
  bool IsTransparent() const { return transIndex_ >= 0; }
  RGBQUAD GetPixelColor(long x, long y) const;

  // Draws at (x, y), stretched to cx by cy (-1: the picture's own size), limited to `clip`
  // (logical coordinates) when given. Returns 1 when drawn, 0 on failure.
  long Draw(HDC hdc, long x = 0, long y = 0, long cx = -1, long cy = -1, RECT* clip = nullptr, bool smooth = false);

  // Scales to fit newx by newy keeping the aspect ratio, centred on a canvas of that size in
  // `canvas`; into `dst` when given, else in place.
  bool Thumbnail(long newx, long newy, RGBQUAD canvas, CxImage* dst = nullptr);
  // Writes the picture as BMP, JPEG or PNG.
  bool Save(const char* filename, DWORD imageType);

  const char* GetLastError() const { return lastError_.c_str(); }
  const QImage& Image() const { return image_; }

 private:
  bool Fail(const char* message);
  QImage image_;  // Format_RGB32, top row first
  RGBQUAD transColor_{255, 255, 255, 0};
  long transIndex_ = -1;
  std::string lastError_;
};
