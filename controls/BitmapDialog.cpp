/*
 * Builds a window region from a bitmap by collecting, row by row, each run of kept pixels as a
 * one-pixel-high rectangle. It also provides a dialog that paints a stored background bitmap.
 * CBitmapDialog owns m_pBitmap: each Load or Adopt call frees the old bitmap first, and
 * FreeBackgroundBitmap, also run by the destructor, deletes it. ApplyWindowRegion cuts the window
 * to the bitmap's non-key pixels and does nothing before the window exists. The handlers stretch
 * the bitmap on erase, turn a left click into a caption drag and give static controls a hollow
 * brush.
 */
#include "controls/BitmapDialog.h"

#include <strings.h>

#include <vector>

#include "controls/PicShow.h"

namespace {

constexpr DWORD kRectsPerStep = 100;
// Once the buffer holds this many rectangles it becomes a region, so no single ExtCreateRegion
// block grows past this size.
constexpr DWORD kRectsPerRegion = 2000;

// The collected rectangles become a region merged into the result; the buffer starts over.
void FlushRectangles(std::vector<BYTE>& block, DWORD capacity, HRGN* result) {
  auto* data = reinterpret_cast<RGNDATA*>(block.data());
  HRGN part = ::ExtCreateRegion(NULL, sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity, data);
  if (part) {
    if (*result) {
      ::CombineRgn(*result, *result, part, RGN_OR);
      ::DeleteObject(part);
    } else {
      *result = part;
    }
  }
  // The bound is set inverted (huge left and top, zero right and bottom), so the first rectangle
  // added sets it outright through the min/max updates.
  data->rdh.nCount = 0;
  ::SetRect(&data->rdh.rcBound, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0);
}

}  // namespace

// Copies the bitmap into a bottom-up 32-bit DIB section, so each pixel reads as four bytes B, G,
// R, unused whatever the source format. It returns NULL on a NULL bitmap or when a DC or the DIB
// cannot be made.
HRGN CreateRegionFromBitmap(HBITMAP hBitmap, DWORD dwKey, BOOL bExcludeKey) {
  if (!hBitmap) return NULL;
  HDC hMemDC = ::CreateCompatibleDC(NULL);
  if (!hMemDC) return NULL;
  BITMAP bm{};
  ::GetObject(hBitmap, sizeof(bm), &bm);
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof(BITMAPINFOHEADER);
  bi.biWidth = bm.bmWidth;
  bi.biHeight = bm.bmHeight;  // positive: rows lie bottom-up in memory
  bi.biPlanes = 1;
  bi.biBitCount = 32;
  bi.biCompression = BI_RGB;
  void* pBits = NULL;
  HBITMAP hDib = ::CreateDIBSection(hMemDC, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &pBits, NULL, 0);
  if (!hDib || !pBits) {
    if (hDib) ::DeleteObject(hDib);
    ::DeleteDC(hMemDC);
    return NULL;
  }
  HGDIOBJ hOldDib = ::SelectObject(hMemDC, hDib);
  HDC hSrcDC = ::CreateCompatibleDC(hMemDC);
  if (!hSrcDC) {
    ::SelectObject(hMemDC, hOldDib);
    ::DeleteObject(hDib);
    ::DeleteDC(hMemDC);
    return NULL;
  }
  HGDIOBJ hOldSrc = ::SelectObject(hSrcDC, hBitmap);
  ::BitBlt(hMemDC, 0, 0, bm.bmWidth, bm.bmHeight, hSrcDC, 0, 0, SRCCOPY);

  DWORD capacity = kRectsPerStep;
  std::vector<BYTE> block(sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity);
  // The header is reached through a lambda because block.resize may move the buffer, and a
  // reference kept across a resize would point at freed memory.
  auto header = [&]() -> RGNDATAHEADER& { return reinterpret_cast<RGNDATA*>(block.data())->rdh; };
  header().dwSize = sizeof(RGNDATAHEADER);
  header().iType = RDH_RECTANGLES;
  header().nCount = 0;
  ::SetRect(&header().rcBound, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0);

  // The low byte is blue, matching the pixel byte order; key 0x00FF8000 gives keyB 0x00, keyG 0x80
  // and keyR 0xFF.
  const BYTE keyB = static_cast<BYTE>(dwKey), keyG = static_cast<BYTE>(dwKey >> 8),
             keyR = static_cast<BYTE>(dwKey >> 16);
  // DWORD-padded stride; at 32 bits it is always width*4, so width 10 gives (320+31)/32*4 = 40.
  const int rowBytes = ((bm.bmWidth * 32 + 31) / 32) * 4;
  HRGN hResult = NULL;
  // The top row of the picture is the last row in memory.
  const BYTE* row = static_cast<const BYTE*>(pBits) + static_cast<size_t>(bm.bmHeight - 1) * rowBytes;
  for (int y = 0; y < bm.bmHeight; ++y, row -= rowBytes) {
    for (int x = 0; x < bm.bmWidth; ++x) {
      int x0 = x;
      // With bExcludeKey TRUE a key pixel ends the run. For the row K K A A K (K key), x0 2 and x
      // 4 give the rectangle [2,4), and the for loop's ++x then steps over the key pixel that
      // stopped it.
      while (x < bm.bmWidth) {
        const BYTE* p = row + x * 4;
        bool isKey = p[0] == keyB && p[1] == keyG && p[2] == keyR;
        if (bExcludeKey ? isKey : !isKey) break;
        ++x;
      }
      if (x <= x0) continue;
      if (header().nCount >= capacity) {
        capacity += kRectsPerStep;
        block.resize(sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity);
      }
      RECT* rects = reinterpret_cast<RECT*>(block.data() + sizeof(RGNDATAHEADER));
      ::SetRect(&rects[header().nCount], x0, y, x, y + 1);
      RECT& bound = header().rcBound;
      if (x0 < bound.left) bound.left = x0;
      if (y < bound.top) bound.top = y;
      if (x > bound.right) bound.right = x;
      if (y + 1 > bound.bottom) bound.bottom = y + 1;
      ++header().nCount;
      // The flush sets nCount back to zero, so capacity stops growing at this size.
      if (header().nCount == kRectsPerRegion) FlushRectangles(block, capacity, &hResult);
    }
  }
  FlushRectangles(block, capacity, &hResult);

  ::SelectObject(hSrcDC, hOldSrc);
  ::DeleteDC(hSrcDC);
  ::SelectObject(hMemDC, hOldDib);
  ::DeleteObject(hDib);
  ::DeleteDC(hMemDC);
  return hResult;
}

// The background source is chosen by priority: a bitmap name, then a resource id, then a given
// CBitmap. The region step inside LoadBackgroundByName does nothing here because the window does
// not exist yet.
CBitmapDialog::CBitmapDialog(UINT nIDTemplate, CWnd* pParent, LPCSTR lpszBitmapName, UINT nIDBitmap, CBitmap* pBitmap)
    : CDialog(nIDTemplate, pParent) {
  InitBackground(lpszBitmapName, nIDBitmap, pBitmap);
}

CBitmapDialog::~CBitmapDialog() { FreeBackgroundBitmap(); }

void CBitmapDialog::InitBackground(LPCSTR lpszBitmapName, UINT nIDBitmap, CBitmap* pBitmap) {
  m_bRegion = TRUE;
  m_bTransparentStatics = TRUE;
  m_hHollowBrush = static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  m_dwKeyColor = 0;  // a dialog that wants a shaped window sets its own key
  m_bDrag = TRUE;
  m_bHasBitmap = FALSE;
  m_pBitmap = NULL;
  if (lpszBitmapName)
    LoadBackgroundByName(lpszBitmapName, NULL);
  else if (nIDBitmap)
    LoadBackgroundBitmap(nIDBitmap);
  else if (pBitmap)
    AdoptBackgroundBitmap(pBitmap);
}

BOOL CBitmapDialog::LoadBackgroundBitmap(UINT nIDBitmap) {
  FreeBackgroundBitmap();
  m_pBitmap = new CBitmap;
  if (m_pBitmap->LoadBitmap(nIDBitmap)) {
    m_bHasBitmap = TRUE;
    return TRUE;
  }
  FreeBackgroundBitmap();
  return FALSE;
}

BOOL CBitmapDialog::LoadBackgroundByName(LPCSTR lpszName, LPCSTR lpszPath) {
  FreeBackgroundBitmap();
  // A picture file that cannot be read gives no background, and the caller is told so.
  if (lpszName == NULL) return LoadBackgroundFromFile(lpszPath);
  m_pBitmap = new CBitmap;
  if (!m_pBitmap->LoadBitmap(lpszName)) {
    FreeBackgroundBitmap();
    return FALSE;
  }
  m_bHasBitmap = TRUE;
  ApplyWindowRegion();
  return TRUE;
}

// Resizes the window to the picture and draws it over white. When called directly, a file that
// fails to load keeps the current background, since the old bitmap is freed only after the picture
// has loaded.
BOOL CBitmapDialog::LoadBackgroundFromFile(LPCSTR lpszPath) {
  CDC* pDC = GetDC();
  if (!pDC) return FALSE;
  CPicShow picture;
  if (!picture.LoadFromPath(lpszPath)) {
    ReleaseDC(pDC);
    return FALSE;
  }
  CSize size = picture.GetPixelSize(pDC);
  SetWindowPos(NULL, 0, 0, size.cx, size.cy, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
  FreeBackgroundBitmap();
  m_pBitmap = new CBitmap;
  if (!m_pBitmap->CreateCompatibleBitmap(pDC, size.cx, size.cy)) {
    FreeBackgroundBitmap();
    ReleaseDC(pDC);
    return FALSE;
  }
  CDC memDC;
  memDC.CreateCompatibleDC(pDC);
  CBitmap* pOld = memDC.SelectObject(m_pBitmap);
  memDC.FillSolidRect(0, 0, size.cx, size.cy, RGB(255, 255, 255));
  picture.Render(&memDC, 0, 0, size.cx, size.cy);
  memDC.SelectObject(pOld);
  memDC.DeleteDC();
  m_bHasBitmap = TRUE;
  ReleaseDC(pDC);
  return TRUE;
}

// Takes ownership: FreeBackgroundBitmap and the destructor delete pBitmap from now on, and NULL
// just clears the background.
BOOL CBitmapDialog::AdoptBackgroundBitmap(CBitmap* pBitmap) {
  FreeBackgroundBitmap();
  m_pBitmap = pBitmap;
  m_bHasBitmap = pBitmap != NULL;
  return m_bHasBitmap;
}

void CBitmapDialog::FreeBackgroundBitmap() {
  if (m_pBitmap) {
    m_pBitmap->DeleteObject();
    delete m_pBitmap;
    m_pBitmap = NULL;
  }
  m_bHasBitmap = FALSE;
}

// SetWindowRgn takes over the region; a NULL region leaves the current shape. With m_bRegion FALSE
// the window gets a plain rectangle of its own size.
void CBitmapDialog::ApplyWindowRegion() {
  if (!m_hWnd) return;
  if (m_bRegion) {
    HRGN hRgn =
        m_pBitmap ? CreateRegionFromBitmap(static_cast<HBITMAP>(m_pBitmap->m_hObject), m_dwKeyColor, TRUE) : NULL;
    if (hRgn) SetWindowRgn(hRgn, TRUE);
  } else {
    CRect rc;
    GetWindowRect(&rc);
    SetWindowRgn(::CreateRectRgn(0, 0, rc.Width(), rc.Height()), TRUE);
  }
}

BEGIN_MESSAGE_MAP(CBitmapDialog, CDialog)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CBitmapDialog::OnEraseBkgnd(CDC* pDC) {
  if (!m_bHasBitmap) return CDialog::OnEraseBkgnd(pDC);
  CRect rc;
  GetClientRect(&rc);
  CDC memDC;
  memDC.CreateCompatibleDC(pDC);
  CBitmap* pOld = memDC.SelectObject(m_pBitmap);
  BITMAP bm{};
  m_pBitmap->GetBitmap(&bm);
  pDC->StretchBlt(0, 0, rc.Width(), rc.Height(), &memDC, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  memDC.SelectObject(pOld);
  memDC.DeleteDC();
  return TRUE;
}

void CBitmapDialog::OnLButtonDown(UINT nFlags, CPoint point) {
  CDialog::OnLButtonDown(nFlags, point);
  // A caption hit sent to the non-client handler makes the system move the window as if its title
  // bar were dragged.
  if (m_bDrag) PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

HBRUSH CBitmapDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH hbr = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  if (m_bTransparentStatics && nCtlColor == CTLCOLOR_STATIC && pWnd) {
    char className[256] = {0};
    ::GetClassName(pWnd->m_hWnd, className, 255);
    // Trackbars and edit controls also arrive as CTLCOLOR_STATIC but keep the default brush; other
    // statics draw their text without a background, over the bitmap.
    if (strcasecmp(className, "msctls_trackbar32") != 0 && strcasecmp(className, "Edit") != 0) {
      pDC->SetBkMode(TRANSPARENT);
      return m_hHollowBrush;
    }
  }
  return hbr;
}
