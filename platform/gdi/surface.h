// Seam between the drawing layer and the window layer (and other Qt-side code).
//
// A window layer keeps one image per top-level window (its backing store) and paints every window
// of that tree into it. To let a window's handlers draw, it makes a surface context:
//
//   HDC dc = CreateSurfaceDC(&backingStore, clientOriginInImage, visibleRegion);
//   ... WM_ERASEBKGND / WM_PAINT handlers draw with the ordinary calls ...
//   DeleteDC(dc);   // the image stays with its owner
//
// Device coordinates of a surface context start at `deviceOrigin` inside the image (the window's
// client or window origin), so (0, 0) is the window's top-left pixel. `clip` is the system clip in
// those device coordinates (the visible part of the window, or the update region for a paint); it
// is combined with the image bounds and with whatever clipping the handlers select, and
// GetClipBox reports it. The image must stay alive, and keep its size, while the context exists;
// formats Format_RGB32, Format_ARGB32 and Format_ARGB32_Premultiplied are accepted (32-bit writes
// set alpha to 255). A NULL image gives a context compatible with the screen that draws nothing
// (what GetDC(NULL) needs: device caps, compatible contexts and bitmaps).
//
// Bitmaps and regions convert to and from Qt for presenting, for resources and for tests.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

#include "platform/gdi/wingdi.h"

// A device context drawing into `target` (see above). NULL when the image format is unsupported.
HDC CreateSurfaceDC(QImage* target, QPoint deviceOrigin, const QRegion& clip);
// Replaces the system clip of a surface context (device coordinates). FALSE for other contexts.
BOOL SetSurfaceClip(HDC hdc, const QRegion& clip);

// The live pixel store of a bitmap (Format_RGB32, Format_BGR888 for 24-bit DIB sections, or
// Format_Mono with the colour table black, white). Rows are in memory order: for a bottom-up DIB
// section the image is upside down (BitmapIsBottomUp). NULL for anything that is not a bitmap.
// The pointer stays valid until the bitmap is deleted.
QImage* BitmapImage(HBITMAP bitmap);
BOOL BitmapIsBottomUp(HBITMAP bitmap);
// A copy of a bitmap in picture order (top row first), 32-bit or mono. Null image on failure.
QImage BitmapToImage(HBITMAP bitmap);
// A new bitmap holding `image`: a mono image becomes a 1-bit bitmap, anything else a 32-bit
// device-compatible one (alpha dropped). NULL for a null image.
HBITMAP CreateBitmapFromImage(const QImage& image);
// Icons from and to images with an alpha channel: fully transparent pixels are the icon's mask.
HICON CreateIconFromImage(const QImage& image);
QImage IconToImage(HICON icon);  // null image for anything that is not an icon

// Regions: the same pixel sets in Qt form (rectangles with right and bottom excluded).
QRegion RegionToQRegion(HRGN rgn);  // empty region for an invalid handle
HRGN RegionFromQRegion(const QRegion& region);
