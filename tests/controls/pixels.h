// Pixel helpers for control tests: colours of a window's composed picture in client coordinates.
#pragma once

#include <QImage>

#include "platform/mfc/afxwin.h"
#include "platform/user/hooks.h"

namespace testing_ui {

inline COLORREF ClientPixel(HWND hwnd, int x, int y) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  QImage image = user::WindowImage(top);
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  RECT r;
  GetWindowRect(top, &r);
  QRgb c = image.pixel(p.x - r.left, p.y - r.top);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

inline QImage SolidImage(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

}  // namespace testing_ui
