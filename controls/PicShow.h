// A picture loaded from a file, with its size in pixels for a device and drawing at any size.
#pragma once

#include "platform/mfc/afxwin.h"
#include "platform/mfc/olepicture.h"

class CPicShow {
 public:
  CPicShow();
  virtual ~CPicShow();
  BOOL LoadFromPath(LPCSTR path);
  CSize GetPixelSize(CDC* pDC);
  void Render(CDC* pDC, int x, int y, int cx, int cy);
  BOOL IsLoaded() const { return m_bLoaded; }

 protected:
  IPicture* m_pPicture;
  OLE_XSIZE_HIMETRIC m_width;
  OLE_YSIZE_HIMETRIC m_height;
  BYTE m_bLoaded;
};
