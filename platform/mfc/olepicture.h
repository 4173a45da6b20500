// Pictures loaded from image files (the system picture loader): a COM picture object that reports
// its size in HIMETRIC units (0.01 mm) and renders into a device context.
#pragma once

#include "platform/com/unknown.h"
#include "platform/gdi/wingdi.h"

using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using OLE_COLOR = DWORD;

struct IPicture : IUnknown {
  SCISSEL_INTERFACE_IID("7BF80980-BF32-101A-8BBB-00AA00300CAB");
  virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  // Draws the source rectangle (HIMETRIC, y upwards: a negative height flips) into (x, y, cx, cy).
  virtual HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                         OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT wBounds) = 0;
  virtual HRESULT put_KeepOriginalFormat(BOOL keep) = 0;
  virtual HRESULT get_KeepOriginalFormat(BOOL* keep) = 0;
};

// Loads a picture from a local file (BMP, PNG, JPEG, GIF and the other formats Qt reads). Other
// locations (URLs) are not fetched.
HRESULT OleLoadPicturePath(LPCOLESTR path, IUnknown* outer, DWORD reserved, OLE_COLOR reservedColor, REFIID riid,
                           void** out);
