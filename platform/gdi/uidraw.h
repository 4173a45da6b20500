// The window system's drawing helpers that work on a device context: rectangles and edges in the
// system colours, focus rectangles, formatted text, state images and icons, and the fixed classic
// colour scheme. Included by wingdi.h.
#pragma once

#include "platform/gdi/gdidefs.h"

// ---- System colours ----
COLORREF GetSysColor(int index);     // 0 for an unknown index
HBRUSH GetSysColorBrush(int index);  // shared brush, never freed; NULL for an unknown index

// ---- Rectangles and edges (rectangles in logical coordinates, right and bottom excluded) ----
// A brush value from 1 to 31 stands for the system colour (value - 1), as window classes use it.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* rect);
BOOL DrawFocusRect(HDC hdc, const RECT* rect);  // dotted, inverting: drawing twice removes it
BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags);

// ---- Formatted text ----
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
inline int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  return DrawTextA(hdc, text, count, rect, format);
}
inline int DrawText(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  return DrawTextW(hdc, text, count, rect, format);
}

// ---- State images: bitmap, icon, text or callback, normal, disabled (embossed) or one colour ----
BOOL DrawStateA(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags);
inline BOOL DrawState(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int cx, int cy,
                      UINT flags) {
  return DrawStateA(hdc, fore, proc, data, wData, x, y, cx, cy, flags);
}

// ---- Icons: a colour image and an AND mask (mask 1 = transparent) ----
HICON CreateIconIndirect(const ICONINFO* info);  // copies both bitmaps
BOOL GetIconInfo(HICON icon, PICONINFO info);    // new copies, owned by the caller
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
