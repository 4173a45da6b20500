// Off-screen drawing contexts: everything drawn into them reaches the target in one block
// transfer when they end, so controls painted through them do not flicker.
#pragma once

#include "platform/mfc/afxwin.h"

// An off-screen context over a rectangle of a target context, in the target's logical
// coordinates; over a printing target it draws straight into the target.
class CMemDC : public CDC {
 public:
  CMemDC(CDC* pDC, const RECT* pRect = NULL);
  ~CMemDC() override;
  CMemDC* operator->() { return this; }
  operator CMemDC*() { return this; }

 private:
  CBitmap m_bitmap;
  CBitmap* m_oldBitmap;
  CDC* m_pDC;
  CRect m_rect;
  BOOL m_bMemDC;
};

// An off-screen buffer for a raw context handle that keeps the target's coordinates: the buffer
// spans (0, 0) to the area's right-bottom corner and only the area is copied back.
class CBufferDC : public CDC {
 public:
  CBufferDC(HDC hDestDC, const RECT* pRect);
  ~CBufferDC() override;

 private:
  HDC m_hDestDC;
  CRect m_rcPaint;
  CBitmap m_bitmap;
  HGDIOBJ m_hOldBitmap;
};
