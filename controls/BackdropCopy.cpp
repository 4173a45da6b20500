/*
 * Renders the source window into a temporary bitmap, then copies from it the rectangle that lies
 * beneath the under window.
 */
#include "controls/BackdropCopy.h"

void CopyWindowBackground(HDC target, HWND source, UINT message, HWND under) {
  if (!source || !::IsWindow(source)) return;
  RECT window;
  ::GetWindowRect(source, &window);
  HDC screen = ::GetDC(NULL);
  HDC memDC = ::CreateCompatibleDC(screen);
  // Sized to the whole window rectangle, as the source is asked to paint its full background.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, window.right - window.left, window.bottom - window.top);
  ::ReleaseDC(NULL, screen);
  if (memDC && bitmap) {
    HGDIOBJ old = ::SelectObject(memDC, bitmap);
    ::SendMessage(source, message, reinterpret_cast<WPARAM>(memDC), 0);
    // Taken at the current place on screen, so a moved window stays aligned with the picture.
    POINT origin{0, 0};
    ::ClientToScreen(under, &origin);
    ::ScreenToClient(source, &origin);
    RECT client;
    ::GetClientRect(under, &client);
    ::BitBlt(target, 0, 0, client.right, client.bottom, memDC, origin.x, origin.y, SRCCOPY);
    ::SelectObject(memDC, old);
  }
  // Each object is freed only if it was made, so a failed allocation still releases the other.
  if (bitmap) ::DeleteObject(bitmap);
  if (memDC) ::DeleteDC(memDC);
}
