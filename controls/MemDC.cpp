/*
 * Both contexts redirect drawing into a compatible bitmap and copy it to the target in their
 * destructor, so each lives for one paint scope.
 */
#include "controls/MemDC.h"

// The bitmap is sized in device pixels, so the rectangle goes to device units and back; the window
// origin at its logical top-left makes logical drawing land at the bitmap's origin.
CMemDC::CMemDC(CDC* pDC, const RECT* pRect) : m_oldBitmap(NULL), m_pDC(pDC), m_bMemDC(!pDC->IsPrinting()) {
  if (pRect == NULL)
    pDC->GetClipBox(&m_rect);
  else
    m_rect = *pRect;
  if (m_bMemDC) {
    CreateCompatibleDC(pDC);
    pDC->LPtoDP(&m_rect);
    m_bitmap.CreateCompatibleBitmap(pDC, m_rect.Width(), m_rect.Height());
    if (m_bitmap.m_hObject) m_oldBitmap = SelectObject(&m_bitmap);
    SetMapMode(pDC->GetMapMode());
    pDC->DPtoLP(&m_rect);
    SetWindowOrg(m_rect.left, m_rect.top);
  } else {
    // A printing target gets no buffer: its handles are borrowed, and the destructor clears them
    // so this object does not release them.
    m_bPrinting = pDC->m_bPrinting;
    m_hDC = pDC->m_hDC;
    m_hAttribDC = pDC->m_hAttribDC;
  }
  FillSolidRect(m_rect, pDC->GetBkColor());
}

CMemDC::~CMemDC() {
  if (m_bMemDC) {
    // Without a bitmap nothing was drawn: copying the context's empty default bitmap would paint
    // the area black.
    if (m_bitmap.m_hObject) {
      m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
      SelectObject(m_oldBitmap);
    }
  } else {
    // The handles belong to the target.
    m_hDC = m_hAttribDC = NULL;
  }
}

CBufferDC::CBufferDC(HDC hDestDC, const RECT* pRect) : m_hDestDC(hDestDC), m_hOldBitmap(NULL) {
  if (pRect == NULL || ::IsRectEmpty(pRect))
    ::GetClipBox(hDestDC, &m_rcPaint);
  else
    m_rcPaint = *pRect;
  Attach(::CreateCompatibleDC(m_hDestDC));
  // The bitmap spans (0, 0) to the area's right-bottom, so target coordinates work unchanged: an
  // item at (0, 40, 150, 60) gets a 150 by 60 bitmap with the strip above clipped out.
  m_bitmap.Attach(::CreateCompatibleBitmap(m_hDestDC, m_rcPaint.right, m_rcPaint.bottom));
  if (m_bitmap.m_hObject) m_hOldBitmap = ::SelectObject(m_hDC, m_bitmap.m_hObject);
  if (m_rcPaint.top > 0) ExcludeClipRect(0, 0, m_rcPaint.right, m_rcPaint.top);
  if (m_rcPaint.left > 0) ExcludeClipRect(0, m_rcPaint.top, m_rcPaint.left, m_rcPaint.bottom);
}

CBufferDC::~CBufferDC() {
  if (m_hOldBitmap) {
    ::BitBlt(m_hDestDC, m_rcPaint.left, m_rcPaint.top, m_rcPaint.Width(), m_rcPaint.Height(), m_hDC, m_rcPaint.left,
             m_rcPaint.top, SRCCOPY);
    ::SelectObject(m_hDC, m_hOldBitmap);
  }
}
