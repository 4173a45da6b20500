/*
 * Loads a picture file through OLE into an IPicture and keeps its size in HIMETRIC units.
 * GetPixelSize converts that size for a device context, and Render draws the picture into any
 * rectangle. Render does nothing until a load has succeeded, and each new load first releases the
 * previous picture.
 */
#include "controls/PicShow.h"

#include "platform/win/arith.h"
#include "platform/win/text.h"

CPicShow::CPicShow() : m_pPicture(NULL), m_width(0), m_height(0), m_bLoaded(FALSE) {}

CPicShow::~CPicShow() {
  if (m_pPicture) m_pPicture->Release();
}

BOOL CPicShow::LoadFromPath(LPCSTR path) {
  std::wstring widePath = Utf8ToWide(path ? path : "");
  if (m_pPicture) {
    m_pPicture->Release();
    m_pPicture = NULL;
  }
  // The flag is cleared before the load, so a failed load leaves the object empty rather than
  // holding the old picture.
  m_bLoaded = FALSE;
  HRESULT hr =
      OleLoadPicturePath(widePath.c_str(), NULL, 0, 0, __uuidof(IPicture), reinterpret_cast<void**>(&m_pPicture));
  if (FAILED(hr) || !m_pPicture) return FALSE;
  m_pPicture->get_Height(&m_height);
  m_pPicture->get_Width(&m_width);
  m_pPicture->put_KeepOriginalFormat(TRUE);
  m_bLoaded = TRUE;
  return TRUE;
}

CSize CPicShow::GetPixelSize(CDC* pDC) {
  int dpiX = 96, dpiY = 96;
  if (!pDC->IsPrinting()) {
    dpiX = ::GetDeviceCaps(pDC->m_hAttribDC, LOGPIXELSX);
    dpiY = ::GetDeviceCaps(pDC->m_hAttribDC, LOGPIXELSY);
  }
  // HIMETRIC is 2540 units per inch, so 2540 units at 96 dpi give 96 pixels. A printing context is
  // measured at a fixed 96 dpi rather than at its own resolution.
  return CSize(MulDiv(m_width, dpiX, 2540), MulDiv(m_height, dpiY, 2540));
}

void CPicShow::Render(CDC* pDC, int x, int y, int cx, int cy) {
  if (!m_bLoaded) return;
  // The source rectangle starts at the bottom with a negative height because HIMETRIC y runs
  // upward, so the picture comes out upright.
  m_pPicture->Render(pDC->m_hDC, x, y, cx, cy, 0, m_height, m_width, -m_height, NULL);
}
