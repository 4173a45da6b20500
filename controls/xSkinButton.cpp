/*
 * Paints a CButton entirely from bitmaps and clips its window to the shape of a mask.
 * LoadSkinBitmaps loads the images and applies the mask's region, and in DRAW_NORMAL the mask's
 * size too. PreSubclassWindow fixes the push, check or radio mode and makes the button
 * owner-drawn, so every paint goes through DrawItem. DrawItem picks an image from the state flags
 * and the hover and check state, then draws it with PaintSkinBitmap. The mouse and key handlers
 * keep the state that DrawItem reads, and checking a radio posts WM_SKIN_UNCHECK to the rest of
 * its dialog group.
 */
#include "controls/xSkinButton.h"

#include <vector>

CxSkinButton::CxSkinButton()
    : m_bChecked(false),
      m_nMode(MODE_PUSH),
      m_bHovered(false),
      m_bPressing(false),
      m_FocusRectMargin(0),
      m_TextColor(::GetSysColor(COLOR_BTNTEXT)),
      m_hClipRgn(nullptr),
      m_bHasEdge(0),
      m_DrawMode(DRAW_STRETCH) {}

CxSkinButton::~CxSkinButton() = default;  // the bitmaps and the tooltip free themselves

BEGIN_MESSAGE_MAP(CxSkinButton, CButton)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_MOUSELEAVE()
ON_MESSAGE(WM_SKIN_UNCHECK, OnSkinUncheck)
ON_MESSAGE(BM_SETCHECK, OnSetCheck)
ON_MESSAGE(BM_GETCHECK, OnGetCheck)
END_MESSAGE_MAP()

void CxSkinButton::LoadSkinBitmaps(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask,
                                   short drawMode, short edge, short focusMargin) {
  // Each bitmap is emptied first so a later call can load afresh; an id of 0 then leaves that
  // image empty.
  for (CBitmap* b : {&m_bNormal, &m_bDown, &m_bDisabled, &m_bMask, &m_bOver, &m_bFocus}) b->DeleteObject();
  if (normal) m_bNormal.LoadBitmap(normal);
  if (down) m_bDown.LoadBitmap(down);
  if (over) m_bOver.LoadBitmap(over);
  if (focus) m_bFocus.LoadBitmap(focus);
  // Without a disabled image of its own, the normal image is loaded a second time for the disabled
  // state.
  if (disabled)
    m_bDisabled.LoadBitmap(disabled);
  else if (normal)
    m_bDisabled.LoadBitmap(normal);
  // Clamps the value to the three draw modes: 5 gives DRAW_TILED, -3 gives DRAW_NORMAL, and 0 or 1
  // stay as given.
  m_DrawMode = drawMode > 1 ? DRAW_TILED : drawMode < 0 ? DRAW_NORMAL : drawMode;
  m_bHasEdge = edge;
  m_FocusRectMargin = focusMargin < 0 ? 0 : focusMargin;
  // A loaded mask also makes PaintSkinBitmap compose every non-tiled image through it; the region
  // is built only when the mask loads.
  if (mask && m_bMask.LoadBitmap(mask)) {
    // The window takes the region and frees the one it held before.
    m_hClipRgn = RegionFromMask(m_bMask, RGB(255, 255, 255));
    if (m_hWnd && m_hClipRgn) SetWindowRgn(m_hClipRgn, TRUE);
    // DRAW_NORMAL draws the images unscaled, so the window takes the mask's size to match them.
    if (m_hWnd && m_DrawMode == DRAW_NORMAL) {
      BITMAP bm{};
      m_bMask.GetBitmap(&bm);
      SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

// The type must be read before ModifyStyle below replaces it with BS_OWNERDRAW, because afterwards
// every button has that same type.
void CxSkinButton::PreSubclassWindow() {
  // The mode follows the button's exact type; every other type (group box, owner-draw, push box)
  // stays a push button.
  switch (GetStyle() & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      m_nMode = MODE_CHECKBOX;
      break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      m_nMode = MODE_RADIO;
      break;
    default:
      m_nMode = MODE_PUSH;
      break;
  }
  CButton::PreSubclassWindow();
  // The type is replaced, not combined: or-ing owner-draw into types 4 to 7 gives no owner-draw.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

HRGN CxSkinButton::RegionFromMask(HBITMAP bitmap, COLORREF key) {
  if (!bitmap) return nullptr;
  BITMAP bm{};
  if (!::GetObject(bitmap, sizeof bm, &bm)) return nullptr;
  // The window's DC only serves to make a compatible memory DC and is released at once; with no
  // window, ::GetDC returns the screen's DC.
  HDC screen = ::GetDC(m_hWnd);
  HDC mem = ::CreateCompatibleDC(screen);
  ::ReleaseDC(m_hWnd, screen);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  std::vector<RECT> runs;
  runs.reserve(40);
  // Rows are scanned bottom to top, and each row is split into runs of non-key pixels, each one a
  // rectangle one pixel high. In a 10-pixel row whose pixels 3 to 7 are not the key, the run is
  // {3, y, 8, y + 1}.
  for (int y = bm.bmHeight - 1; y >= 0; --y) {
    int x = 0;
    while (x < bm.bmWidth) {
      while (x < bm.bmWidth && ::GetPixel(mem, x, y) == key) ++x;
      int start = x;
      while (x < bm.bmWidth && ::GetPixel(mem, x, y) != key) ++x;
      if (x > start) {
        if (runs.size() == runs.capacity()) runs.reserve(runs.size() + 40);
        runs.push_back({start, y, x, y + 1});
      }
    }
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  // The runs are ORed into a region that starts empty, so a mask made only of the key colour gives
  // an empty region, not NULL.
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : runs) {
    HRGN run = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
    ::CombineRgn(region, region, run, RGN_OR);
    ::DeleteObject(run);
  }
  return region;
}

void CxSkinButton::PaintSkinBitmap(CDC* pDC, HBITMAP bitmap, const CRect& rect, int drawMode) {
  if (!bitmap) return;
  // Tiling ignores the mask and copies the image as it is.
  if (drawMode == DRAW_TILED) {
    TileSkinBitmap(pDC, bitmap, rect);
    return;
  }
  BITMAP bm{};
  ::GetObject(bitmap, sizeof bm, &bm);
  const int w = rect.Width(), h = rect.Height();
  HDC target = pDC->m_hDC;
  HDC image = ::CreateCompatibleDC(target);
  HGDIOBJ oldImage = ::SelectObject(image, bitmap);
  // DRAW_STRETCH scales the whole fw by fh source to the rect; the other modes copy a w by h block
  // from the source's top-left corner, unscaled.
  auto put = [&](HDC to, int x, int y, HDC from, int fw, int fh, DWORD rop) {
    if (drawMode == DRAW_STRETCH)
      ::StretchBlt(to, x, y, w, h, from, 0, 0, fw, fh, rop);
    else
      ::BitBlt(to, x, y, w, h, from, 0, 0, rop);
  };
  if (m_bMask.m_hObject) {
    BITMAP mb{};
    m_bMask.GetBitmap(&mb);
    // Compose over the target's own pixels: white mask pixels keep them, black ones show the image.
    HDC work = ::CreateCompatibleDC(target);
    HBITMAP workBitmap = ::CreateCompatibleBitmap(target, w, h);
    HGDIOBJ oldWork = ::SelectObject(work, workBitmap);
    HDC mask = ::CreateCompatibleDC(target);
    HGDIOBJ oldMask = ::SelectObject(mask, m_bMask.m_hObject);
    ::BitBlt(work, 0, 0, w, h, target, rect.left, rect.top, SRCCOPY);
    // The passes give ((target XOR image) AND mask) XOR image. For a channel of 0x40 under an
    // image value of 0x90, a white mask gives back 0x40 and a black one gives 0x90.
    put(work, 0, 0, image, bm.bmWidth, bm.bmHeight, SRCINVERT);
    put(work, 0, 0, mask, mb.bmWidth, mb.bmHeight, SRCAND);
    put(work, 0, 0, image, bm.bmWidth, bm.bmHeight, SRCINVERT);
    ::BitBlt(target, rect.left, rect.top, w, h, work, 0, 0, SRCCOPY);
    ::SelectObject(mask, oldMask);
    ::DeleteDC(mask);
    ::SelectObject(work, oldWork);
    ::DeleteObject(workBitmap);
    ::DeleteDC(work);
  } else {
    put(target, rect.left, rect.top, image, bm.bmWidth, bm.bmHeight, SRCCOPY);
  }
  ::SelectObject(image, oldImage);
  ::DeleteDC(image);
}

void CxSkinButton::TileSkinBitmap(CDC* pDC, HBITMAP bitmap, const CRect& rect) {
  BITMAP bm{};
  // A bitmap with a zero size is turned away here, because the loops below would never advance.
  if (!bitmap || !::GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
  HDC mem = ::CreateCompatibleDC(pDC->m_hDC);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  // Tiles from the rect's top-left corner, and the last column and row are clipped. A rect 100
  // wide with a bitmap 30 wide gets copies at offsets 0, 30, 60 and 90, the last one 10 wide.
  for (int y = rect.top; y < rect.bottom; y += bm.bmHeight)
    for (int x = rect.left; x < rect.right; x += bm.bmWidth)
      ::BitBlt(pDC->m_hDC, x, y, std::min<int>(bm.bmWidth, rect.right - x), std::min<int>(bm.bmHeight, rect.bottom - y),
               mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

bool CxSkinButton::PointerIsOver() const {
  POINT p;
  ::GetCursorPos(&p);
  // True only when the button itself is the topmost window under the cursor; a window lying over
  // it counts as outside.
  return ::WindowFromPoint(p) == m_hWnd;
}

void CxSkinButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  const bool selected = dis->itemState & ODS_SELECTED;
  // While a press holds the capture, the pushed look follows the pointer. On a mismatch, SetState
  // corrects it and this pass draws nothing.
  if (m_bPressing && ::GetCapture() == m_hWnd) {
    // The state change repaints the button.
    bool over = PointerIsOver();
    if (over && !selected) {
      SetState(TRUE);
      return;
    }
    if (!over && selected) {
      SetState(FALSE);
      return;
    }
  }
  CDC* pDC = CDC::FromHandle(dis->hDC);
  CRect item(dis->rcItem);
  CString text;
  GetWindowText(text);
  CRect textRect = item;
  // The text keeps clear of the focus rectangle by its margin plus 2 pixels on each side.
  textRect.DeflateRect(m_FocusRectMargin + 2, 0);
  pDC->SetBkMode(TRANSPARENT);
  const UINT textFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

  if (dis->itemState & ODS_DISABLED) {
    if (m_bDisabled.m_hObject)
      PaintSkinBitmap(pDC, m_bDisabled, item, m_DrawMode);
    else
      pDC->FillSolidRect(&item, ::GetSysColor(COLOR_BTNFACE));
    if (m_bHasEdge) ::DrawEdge(dis->hDC, &item, EDGE_RAISED, BF_RECT);
    // Disabled text is drawn twice, in highlight and then in gray one pixel up and to the left,
    // which gives an engraved look.
    pDC->SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
    pDC->DrawText(text, &textRect, textFormat);
    textRect.OffsetRect(-1, -1);
    pDC->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    pDC->DrawText(text, &textRect, textFormat);
    return;
  }
  // A checked box or radio keeps the down image after the mouse is released.
  if (selected || m_bChecked) {
    if (m_bDown.m_hObject)
      PaintSkinBitmap(pDC, m_bDown, item, m_DrawMode);
    else
      pDC->FillSolidRect(&item, ::GetSysColor(COLOR_BTNFACE));
    textRect.OffsetRect(1, 1);
    if (m_bHasEdge) ::DrawEdge(dis->hDC, &item, EDGE_SUNKEN, BF_RECT);
  } else {
    if (m_bNormal.m_hObject) {
      HBITMAP face = m_bNormal;
      // Hover wins over focus, and each one counts only when its image exists.
      if (m_bHovered && m_bOver.m_hObject)
        face = m_bOver;
      else if ((dis->itemState & ODS_FOCUS) && m_bFocus.m_hObject)
        face = m_bFocus;
      PaintSkinBitmap(pDC, face, item, m_DrawMode);
    } else {
      pDC->FillSolidRect(&item, ::GetSysColor(COLOR_BTNFACE));
    }
    if (m_bHasEdge) ::DrawEdge(dis->hDC, &item, EDGE_RAISED, BF_RECT);
  }
  // A margin of 0 turns the focus rectangle off.
  if ((dis->itemState & ODS_FOCUS) && m_FocusRectMargin > 0) {
    CRect focus = item;
    focus.DeflateRect(m_FocusRectMargin, m_FocusRectMargin);
    ::DrawFocusRect(dis->hDC, &focus);
  }
  pDC->SetTextColor(m_TextColor);
  pDC->DrawText(text, &textRect, textFormat);
}

void CxSkinButton::RelayToTooltip(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_tooltip.m_hWnd) return;
  // The point is taken from lParam, as these mouse messages carry it; the time is left at 0.
  MSG msg{m_hWnd, message, wParam, lParam, 0, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}};
  m_tooltip.RelayEvent(&msg);
}

// Reports the background as erased without painting it, so only DrawItem paints the button.
BOOL CxSkinButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CxSkinButton::OnLButtonDown(UINT nFlags, CPoint point) {
  RelayToTooltip(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
  if (m_bHovered) {
    // A press cancels hover tracking so the over image gives way; m_bHovered is cleared only if
    // the cancel succeeds.
    TRACKMOUSEEVENT t{sizeof t, TME_CANCEL | TME_LEAVE, m_hWnd, 0};
    if (::TrackMouseEvent(&t)) m_bHovered = false;
  }
  Default();
  m_bPressing = true;
}

void CxSkinButton::OnLButtonDblClk(UINT nFlags, CPoint point) {
  // The second click of a double click is handled as a plain press, so its button-up toggles like
  // any other click.
  SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

void CxSkinButton::ToggleFromClick() {
  // A check box flips, while a click on a radio only ever checks it. Both go through BM_SETCHECK,
  // so OnSetCheck updates the group and repaints.
  if (m_nMode == MODE_CHECKBOX)
    SendMessage(BM_SETCHECK, m_bChecked ? BST_UNCHECKED : BST_CHECKED);
  else if (m_nMode == MODE_RADIO)
    SendMessage(BM_SETCHECK, BST_CHECKED);
}

void CxSkinButton::OnLButtonUp(UINT nFlags, CPoint point) {
  RelayToTooltip(WM_LBUTTONUP, nFlags, MAKELPARAM(point.x, point.y));
  // Toggling only on a release over the button lets the user cancel a press by moving off it; the
  // toggle runs before Default ends the press.
  if (m_nMode != MODE_PUSH && PointerIsOver()) ToggleFromClick();
  m_bPressing = false;
  Default();
}

void CxSkinButton::OnMouseMove(UINT nFlags, CPoint point) {
  RelayToTooltip(WM_MOUSEMOVE, nFlags, MAKELPARAM(point.x, point.y));
  // During a captured press, the pushed state tracks whether the pointer is over the button, and
  // the button repaints only on a change.
  if (m_bPressing && ::GetCapture() == m_hWnd) {
    BOOL over = PointerIsOver() ? TRUE : FALSE;
    BOOL shown = (GetState() & BST_PUSHED) ? TRUE : FALSE;
    if (over != shown) {
      SetState(over);
      Invalidate(FALSE);
    }
  } else if (!m_bHovered) {
    // Outside a press, hover starts once per entry, and OnMouseLeave clears it when WM_MOUSELEAVE
    // arrives.
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, m_hWnd, 0};
    if (::TrackMouseEvent(&t)) {
      m_bHovered = true;
      Invalidate(FALSE);
    }
  }
  Default();
}

void CxSkinButton::OnMouseLeave() {
  m_bHovered = false;
  Invalidate(FALSE);
}

void CxSkinButton::OnKillFocus(CWnd*) {
  // Losing focus during a press drops both the capture and the press, so DrawItem stops following
  // the pointer.
  if (::GetCapture() == m_hWnd) {
    ::ReleaseCapture();
    m_bPressing = false;
  }
  Default();
}

void CxSkinButton::OnKeyDown(UINT nChar, UINT, UINT) {
  // In check and radio modes, Space toggles on key down; Default still handles the key afterwards.
  if (nChar == VK_SPACE && m_nMode != MODE_PUSH) ToggleFromClick();
  Default();
}

LRESULT CxSkinButton::OnSetCheck(WPARAM wParam, LPARAM) {
  // Push buttons never become checked; any nonzero state, BST_INDETERMINATE included, counts as
  // checked.
  m_bChecked = m_nMode != MODE_PUSH && wParam != 0;
  if (m_nMode == MODE_RADIO && wParam != 0) {
    // Every other control of the group is told; those that are no skin buttons ignore it.
    if (CWnd* parent = GetParent()) {
      HWND start = m_hWnd;
      // Walks the group forward from this button until it wraps back to it. Posting lets each
      // uncheck run later, outside this call.
      for (HWND next = ::GetNextDlgGroupItem(parent->m_hWnd, start, FALSE); next && next != start;
           next = ::GetNextDlgGroupItem(parent->m_hWnd, next, FALSE))
        ::PostMessage(next, WM_SKIN_UNCHECK, 0, 0);
    }
  }
  Invalidate(FALSE);
  return 0;
}

LRESULT CxSkinButton::OnGetCheck(WPARAM, LPARAM) { return m_bChecked ? BST_CHECKED : BST_UNCHECKED; }

LRESULT CxSkinButton::OnSkinUncheck(WPARAM, LPARAM) {
  // Repaints only when the state actually changes.
  if (m_bChecked) {
    m_bChecked = false;
    Invalidate(FALSE);
  }
  return 0;
}
