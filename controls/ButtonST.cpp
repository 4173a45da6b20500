/*
 * Draws an owner-drawn button from an "in" image (index 0) and an optional "out" image (index 1),
 * each a bitmap with a mono mask built from its key colour, or an icon. PreSubclassWindow records
 * the original button type and makes the control owner-drawn. DrawItem then reads the item state,
 * fills the face or the parent's background, draws the edges, lays out the image and caption, and
 * paints them. Only flat buttons track hover, through OnMouseMove and TrackMouseEvent, and every
 * loss of focus, activation or mouse ends it through CancelHover.
 */
#include "controls/ButtonST.h"

#include "controls/BackdropCopy.h"

#include <cstring>

#include "platform/win/shell.h"

CButtonST::CButtonST()
    : m_bShowDisabledBitmap(TRUE),
      m_ptImageOrg{3, 3},
      m_ptPressedOffset{1, 1},
      m_bIsFlat(TRUE),
      m_bMouseOnButton(FALSE),
      m_bDrawTransparent(FALSE),
      m_bIsPressed(FALSE),
      m_bIsFocused(FALSE),
      m_bIsDisabled(FALSE),
      m_bIsDefault(FALSE),
      m_bIsCheckBox(FALSE),
      m_byAlign(ST_ALIGN_HORIZ),
      m_bDrawBorder(TRUE),
      m_bDrawFlatFocus(FALSE),
      m_hParentWndMenu(nullptr),
      m_bMenuDisplayed(FALSE),
      m_hMenu(nullptr),
      m_hCursor(nullptr),
      m_bAlwaysTrack(TRUE),
      m_nCheck(0),
      m_nTypeStyle(0),
      m_szURL{},
      m_hSharedMask(nullptr),
      m_hDisabledImage(nullptr),
      m_csIcons{},
      m_csBitmaps{},
      m_csCallbacks{} {
  // Fills the colour table from system colours before any paint can read it.
  SetDefaultColors(FALSE);
}

CButtonST::~CButtonST() {
  // Deletes every owned image; the shared mask is skipped because the button does not own it.
  FreeImages(TRUE);
  // The hover cursor is never set here (the cursors the window layer gives are shared ones).
  if (m_hMenu) ::DestroyMenu(m_hMenu);
  if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
}

BEGIN_MESSAGE_MAP(CButtonST, CButton)
ON_WM_SETCURSOR()
ON_WM_KILLFOCUS()
ON_WM_MOUSEMOVE()
ON_WM_SYSCOLORCHANGE()
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
ON_WM_ACTIVATE()
ON_WM_ENABLE()
ON_WM_CANCELMODE()
ON_WM_GETDLGCODE()
ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_MESSAGE(BM_SETCHECK, OnSetCheck)
ON_MESSAGE(BM_GETCHECK, OnGetCheck)
END_MESSAGE_MAP()

// ---- set-up ----

DWORD CButtonST::LoadStateBitmaps(UINT nBitmapIn, COLORREF crTransColorIn, UINT nBitmapOut, COLORREF crTransColorOut) {
  HINSTANCE module = AfxGetResourceHandle();
  HBITMAP in = ::LoadBitmap(module, MAKEINTRESOURCE(nBitmapIn));
  // An id of 0 gives no "out" image; a missing "in" resource leaves the button with no images and
  // still returns BTNST_OK.
  HBITMAP out = nBitmapOut ? ::LoadBitmap(module, MAKEINTRESOURCE(nBitmapOut)) : nullptr;
  return SetImageHandles(in, crTransColorIn, out, crTransColorOut);
}

DWORD CButtonST::SetImageHandles(HBITMAP hBitmapIn, COLORREF crTransColorIn, HBITMAP hBitmapOut,
                                 COLORREF crTransColorOut) {
  // Takes ownership of both handles, which FreeImages deletes later, also on the failure returns
  // below; an "out" image is stored only when an "in" one is given.
  FreeImages(TRUE);
  if (hBitmapIn) {
    HBITMAP given[2] = {hBitmapIn, hBitmapOut};
    COLORREF keys[2] = {crTransColorIn, crTransColorOut};
    for (int i = 0; i < 2; ++i) {
      if (!given[i]) continue;
      m_csBitmaps[i].hBitmap = given[i];
      m_csBitmaps[i].crTransparent = keys[i];
      BITMAP bm{};
      if (!::GetObject(given[i], sizeof bm, &bm)) {
        FreeImages(TRUE);
        return BTNST_INVALIDRESOURCE;
      }
      m_csBitmaps[i].dwWidth = static_cast<DWORD>(bm.bmWidth);
      m_csBitmaps[i].dwHeight = static_cast<DWORD>(bm.bmHeight);
      m_csBitmaps[i].hMask = BuildMask(given[i], m_csBitmaps[i].dwWidth, m_csBitmaps[i].dwHeight, keys[i]);
      if (!m_csBitmaps[i].hMask) {
        FreeImages(TRUE);
        return BTNST_FAILEDMASK;
      }
    }
  }
  if (m_hWnd) Invalidate();
  return BTNST_OK;
}

HBITMAP CButtonST::BuildMask(HBITMAP hSourceBitmap, DWORD dwWidth, DWORD dwHeight, COLORREF crTransColor) {
  // A shared mask is returned as is and leaves the source untouched, so PaintImage then draws with
  // the XOR path.
  if (m_hSharedMask) return m_hSharedMask;
  HBITMAP mask = ::CreateBitmap(static_cast<int>(dwWidth), static_cast<int>(dwHeight), 1, 1, nullptr);
  if (!mask) return nullptr;
  HDC srcDC = ::CreateCompatibleDC(nullptr);
  HDC maskDC = ::CreateCompatibleDC(nullptr);
  HGDIOBJ oldSrc = ::SelectObject(srcDC, hSourceBitmap);
  HGDIOBJ oldMask = ::SelectObject(maskDC, mask);
  const int w = static_cast<int>(dwWidth), h = static_cast<int>(dwHeight);
  // Colour to mono: 1 where the pixel has the source's background colour.
  COLORREF oldBk = ::SetBkColor(srcDC, crTransColor);
  ::BitBlt(maskDC, 0, 0, w, h, srcDC, 0, 0, SRCCOPY);
  // Mono to colour: 1 bits become black, 0 bits white, so the transparent pixels turn black.
  ::SetBkColor(srcDC, RGB(0, 0, 0));
  COLORREF oldText = ::SetTextColor(srcDC, RGB(255, 255, 255));
  ::BitBlt(srcDC, 0, 0, w, h, maskDC, 0, 0, SRCAND);
  ::SetBkColor(srcDC, oldBk);
  ::SetTextColor(srcDC, oldText);
  ::SelectObject(maskDC, oldMask);
  ::SelectObject(srcDC, oldSrc);
  ::DeleteDC(maskDC);
  ::DeleteDC(srcDC);
  // The source now holds black at every key pixel, ready to be OR-ed over a target that the mask
  // has cleared.
  return mask;
}

DWORD CButtonST::SetSharedMask(HBITMAP hMask) {
  // Not owned, so FreeImages never deletes it; set it before SetImageHandles so that BuildMask
  // returns it.
  m_hSharedMask = hMask;
  return BTNST_OK;
}

DWORD CButtonST::SetDisabledImage(HBITMAP hBitmap) {
  // Owned: the previous image is deleted unless the same handle is set again.
  if (m_hDisabledImage && m_hDisabledImage != hBitmap) ::DeleteObject(m_hDisabledImage);
  m_hDisabledImage = hBitmap;
  return BTNST_OK;
}

void CButtonST::FreeImages(BOOL bCheckForNULL) {
  // With FALSE the handles are only forgotten, not deleted, and the disabled image is kept.
  if (bCheckForNULL) {
    for (auto& icon : m_csIcons)
      if (icon.hIcon) ::DestroyIcon(icon.hIcon);
    for (auto& bitmap : m_csBitmaps) {
      if (bitmap.hBitmap) ::DeleteObject(bitmap.hBitmap);
      if (bitmap.hMask && bitmap.hMask != m_hSharedMask) ::DeleteObject(bitmap.hMask);
    }
    if (m_hDisabledImage) ::DeleteObject(m_hDisabledImage);
    m_hDisabledImage = nullptr;
  }
  for (auto& icon : m_csIcons) icon = STRUCT_ICONS{};
  for (auto& bitmap : m_csBitmaps) bitmap = STRUCT_BITMAPS{};
}

DWORD CButtonST::SetPressedStyle(BYTE byStyle, BOOL bRepaint) {
  switch (byStyle) {
    case BTNST_PRESSED_LEFTRIGHT:
      m_ptPressedOffset = {1, 1};
      break;
    case BTNST_PRESSED_TOPBOTTOM:
      m_ptPressedOffset = {0, 2};
      break;
    default:
      return BTNST_INVALIDPRESSEDSTYLE;
  }
  if (bRepaint && m_hWnd) Invalidate();
  return BTNST_OK;
}

DWORD CButtonST::SetCheck(int nCheck, BOOL bRepaint) {
  if (m_bIsCheckBox) {
    // Ignored unless the button is a check box; any non-zero value counts as checked.
    m_nCheck = nCheck ? 1 : 0;
    if (bRepaint && m_hWnd) Invalidate();
  }
  return BTNST_OK;
}

DWORD CButtonST::SetDefaultColors(BOOL bRepaint) {
  // Even indices are background colours and odd ones text colours, in the enum order in, out,
  // focus.
  for (int i = 0; i < BTNST_MAX_COLORS; i += 2) {
    m_crColors[i] = ::GetSysColor(COLOR_BTNFACE);
    m_crColors[i + 1] = ::GetSysColor(COLOR_BTNTEXT);
  }
  if (bRepaint && m_hWnd) Invalidate();
  return BTNST_OK;
}

DWORD CButtonST::EnableBorder(BOOL bEnable, BOOL bRepaint) {
  m_bDrawBorder = bEnable;
  if (bRepaint && m_hWnd) Invalidate();
  return BTNST_OK;
}

DWORD CButtonST::EnableParentBackground(BOOL bRepaint) {
  m_bDrawTransparent = TRUE;
  if (bRepaint && m_hWnd) Invalidate();
  return BTNST_OK;
}

DWORD CButtonST::SetURL(LPCSTR lpszURL) {
  std::memset(m_szURL, 0, sizeof m_szURL);
  // At most 260 characters are kept, and the buffer always ends in a zero.
  if (lpszURL) std::strncpy(m_szURL, lpszURL, sizeof m_szURL - 1);
  return BTNST_OK;
}

void CButtonST::EnsureToolTip() {
  // Created once, on first need, inactive and with a 400-pixel wrap width.
  if (m_ToolTip.m_hWnd) return;
  m_ToolTip.Create(this, 0);
  m_ToolTip.Activate(FALSE);
  m_ToolTip.SetMaxTipWidth(400);
}

void CButtonST::SetToolTip(LPCSTR lpszText, BOOL bActivate) {
  if (!lpszText) return;
  EnsureToolTip();
  // Only the first call adds the tool, with id 1 and the client rectangle of that moment; later
  // calls only replace the text.
  if (m_ToolTip.GetToolCount() == 0) {
    CRect rect;
    GetClientRect(&rect);
    m_ToolTip.AddTool(this, lpszText, &rect, 1);
  }
  m_ToolTip.UpdateTipText(lpszText, this, 1);
  m_ToolTip.Activate(bActivate);
}

// ---- window hooks ----

void CButtonST::PreSubclassWindow() {
  // Read before the ModifyStyle below, which replaces the original type with owner-draw.
  m_nTypeStyle = GetStyle() & BS_TYPEMASK;
  // The check-box types by exact value: testing one bit would take group boxes and owner-drawn
  // buttons for check boxes and miss the three-state ones.
  m_bIsCheckBox = m_nTypeStyle == BS_CHECKBOX || m_nTypeStyle == BS_AUTOCHECKBOX || m_nTypeStyle == BS_3STATE ||
                  m_nTypeStyle == BS_AUTO3STATE;
  // The default state lives in m_bIsDefault and is reported through OnGetDlgCode, since the
  // owner-draw type cannot carry it.
  if (m_nTypeStyle == BS_DEFPUSHBUTTON) {
    m_bIsDefault = TRUE;
    m_nTypeStyle = BS_PUSHBUTTON;
  }
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
  CButton::PreSubclassWindow();
}

BOOL CButtonST::PreTranslateMessage(MSG* pMsg) {
  // RelayEvent needs the tooltip window, which may not exist yet.
  EnsureToolTip();
  m_ToolTip.RelayEvent(pMsg);
  if (pMsg->message == WM_LBUTTONDBLCLK) pMsg->message = WM_LBUTTONDOWN;  // two quick clicks are two clicks
  return CButton::PreTranslateMessage(pMsg);
}

BOOL CButtonST::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  // The parent is notified before the cursor is set, whether or not a custom cursor exists.
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_BUTTONST_CURSOR, static_cast<WPARAM>(GetDlgCtrlID()), 0);
  if (m_hCursor) {
    ::SetCursor(m_hCursor);
    return TRUE;
  }
  return CButton::OnSetCursor(pWnd, nHitTest, message);
}

UINT CButtonST::OnGetDlgCode() {
  // The dialog manager learns from these bits which button is the default; they come from
  // m_bIsDefault, not from the style.
  UINT code = CButton::OnGetDlgCode() & ~(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  code |= m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
  return code;
}

LRESULT CButtonST::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  UINT type = static_cast<UINT>(wParam) & BS_TYPEMASK;
  if (type == BS_DEFPUSHBUTTON)
    m_bIsDefault = TRUE;
  else if (type == BS_PUSHBUTTON)
    m_bIsDefault = FALSE;
  // The dialog moves the default through this message; the button stays owner-drawn.
  return DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lParam);
}

LRESULT CButtonST::OnSetCheck(WPARAM wParam, LPARAM) {
  // BST_CHECKED (1) and BST_INDETERMINATE (2) both count as checked; any other value clears the
  // check.
  SetCheck(wParam == 1 || wParam == 2 ? 1 : 0, TRUE);
  return 0;
}

LRESULT CButtonST::OnGetCheck(WPARAM, LPARAM) { return m_nCheck; }

void CButtonST::OnSysColorChange() {
  CButton::OnSysColorChange();
  // Resets every colour to the new system colours, which drops any custom ones.
  SetDefaultColors(TRUE);
}

void CButtonST::CancelHover() {
  // Only flat buttons show hover, so non-flat ones have nothing to undo.
  if (m_bIsFlat && m_bMouseOnButton) {
    m_bMouseOnButton = FALSE;
    Invalidate();
  }
}

void CButtonST::OnKillFocus(CWnd* pNewWnd) {
  CButton::OnKillFocus(pNewWnd);
  CancelHover();
}

void CButtonST::OnCancelMode() {
  CButton::OnCancelMode();
  CancelHover();
}

LRESULT CButtonST::OnMouseLeave(WPARAM, LPARAM) {
  // TME_LEAVE tracking ends with this message; OnMouseMove asks for it again when the next hover
  // starts.
  Default();
  CancelHover();
  return 0;
}

void CButtonST::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CButton::OnActivate(nState, pWndOther, bMinimized);
  if (nState == WA_INACTIVE) CancelHover();
}

void CButtonST::OnEnable(BOOL bEnable) {
  CButton::OnEnable(bEnable);
  if (!bEnable) {
    // A disabled window loses the focus before this message arrives, so the focus is handed on
    // only when no window holds it now: disabling the preview's buttons while the user types in
    // another window must not take the caret away.
    const HWND focus = ::GetFocus();
    if (!focus || focus == m_hWnd) {
      CWnd* parent = GetParent();
      CWnd* next = parent ? parent->GetNextDlgTabItem(this) : nullptr;
      if (next && next->m_hWnd != m_hWnd)
        next->SetFocus();
      else if (parent)
        parent->SetFocus();
    }
    CancelHover();
  }
}

void CButtonST::OnMouseMove(UINT nFlags, CPoint point) {
  CButton::OnMouseMove(nFlags, point);
  POINT screen = point;
  ClientToScreen(&screen);
  // Used so that a window covering the button does not count as hovering it.
  HWND under = ::WindowFromPoint(screen);
  if (!m_bIsFlat) return;
  if ((nFlags & MK_LBUTTON) && !m_bMouseOnButton) return;  // a drag from elsewhere does not hover
  // With m_bAlwaysTrack the reference is the button itself, never NULL, so hover shows even in an
  // inactive window; otherwise this thread needs an active window.
  HWND reference = m_bAlwaysTrack ? m_hWnd : ::GetActiveWindow();
  if (under == m_hWnd && reference) {
    if (!m_bMouseOnButton) {
      m_bMouseOnButton = TRUE;
      Invalidate();
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof track;
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = m_hWnd;
      ::TrackMouseEvent(&track);
    }
  } else {
    CancelHover();
  }
}

BOOL CButtonST::OnClicked() {
  // Check box, then menu, then link: only the first one that applies runs.
  SetFocus();
  if (m_bIsCheckBox) {
    m_nCheck = !m_nCheck;
    Invalidate();
  } else if (m_hMenu) {
    // DrawItem reads this flag, so the button stays drawn pressed while the menu is open.
    m_bMenuDisplayed = TRUE;
    Invalidate();
    HMENU popup = ::GetSubMenu(m_hMenu, 0);
    // The callback window gets the popup handle before the menu shows, so it can change the items.
    if (m_csCallbacks.hWnd)
      ::SendMessage(m_csCallbacks.hWnd, m_csCallbacks.nMessage, reinterpret_cast<WPARAM>(popup), m_csCallbacks.lParam);
    CRect rect;
    GetWindowRect(&rect);
    // TPM_RETURNCMD returns the chosen command instead of sending it; a non-zero command is then
    // posted to m_hParentWndMenu.
    UINT command = static_cast<UINT>(::TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                        rect.left, rect.bottom, m_hParentWndMenu, nullptr));
    m_bMenuDisplayed = FALSE;
    Invalidate();
    if (command && m_hParentWndMenu) ::PostMessage(m_hParentWndMenu, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  } else if (m_szURL[0]) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = m_szURL;
    info.nShow = SW_SHOWMAXIMIZED;
    ::ShellExecuteEx(&info);
  }
  return FALSE;  // the parent receives BN_CLICKED as well
}

// ---- drawing ----

int CButtonST::ChosenImage(bool outExists) const {
  // With no "out" image the "in" one is always drawn. A check box shows "in" while it is pressed
  // or checked, and a push button also while it is hovered.
  if (!outExists) return 0;
  if (m_bIsCheckBox) return m_bIsPressed ? 0 : 1;
  return (m_bIsPressed || m_bMouseOnButton) ? 0 : 1;
}

void CButtonST::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  // The Paint methods and LayoutImage read m_bIsPressed during this paint.
  if (m_bIsCheckBox)
    m_bIsPressed = (lpDIS->itemState & ODS_SELECTED) || m_nCheck;
  else
    m_bIsPressed = (lpDIS->itemState & ODS_SELECTED) || m_bMenuDisplayed;
  m_bIsFocused = (lpDIS->itemState & ODS_FOCUS) != 0;
  m_bIsDisabled = (lpDIS->itemState & ODS_DISABLED) != 0;

  CRect itemRect = lpDIS->rcItem;
  pDC->SetBkMode(TRANSPARENT);
  // A non-flat button that is focused or default gets a black frame, and everything after it draws
  // one pixel inside that frame.
  if (!m_bIsFlat && (m_bIsFocused || m_bIsDefault)) {
    CBrush black(RGB(0, 0, 0));
    pDC->FrameRect(&itemRect, &black);
    itemRect.DeflateRect(1, 1);
  }

  if (m_bDrawTransparent)
    PaintParentBackground(pDC);
  else
    PaintFace(pDC, &itemRect);

  if (m_bIsPressed) {
    if (!m_bIsFlat) {
      CBrush shadow(::GetSysColor(COLOR_BTNSHADOW));
      pDC->FrameRect(&itemRect, &shadow);
    } else if (m_bDrawBorder) {
      PaintEdge(pDC, &itemRect);
    }
  } else if (!m_bIsFlat) {
    // Draws a raised edge: highlight and light on the top and left, dark shadow and shadow on the
    // bottom and right, outer line first.
    auto line = [&](int color, POINT a, POINT b, POINT c) {
      CPen pen(PS_SOLID, 1, ::GetSysColor(color));
      CGdiObject* old = pDC->SelectObject(&pen);
      pDC->MoveTo(a.x, a.y);
      pDC->LineTo(b.x, b.y);
      pDC->LineTo(c.x, c.y);
      pDC->SelectObject(old);
    };
    const CRect& r = itemRect;
    line(COLOR_BTNHIGHLIGHT, {r.left, r.bottom - 1}, {r.left, r.top}, {r.right, r.top});
    line(COLOR_3DLIGHT, {r.left + 1, r.bottom - 1}, {r.left + 1, r.top + 1}, {r.right, r.top + 1});
    line(COLOR_3DDKSHADOW, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1});
    line(COLOR_BTNSHADOW, {r.left + 1, r.bottom - 2}, {r.right - 2, r.bottom - 2}, {r.right - 2, r.top});
  } else if (m_bMouseOnButton && m_bDrawBorder) {
    PaintEdge(pDC, &itemRect);
  }

  CString title;
  GetWindowText(title);
  // Starts as the whole item; LayoutImage narrows it to the space beside or below the image.
  CRect captionRect = lpDIS->rcItem;
  if (m_csIcons[0].hIcon) {
    PaintIcon(pDC, !title.IsEmpty(), &lpDIS->rcItem, &captionRect);
  } else if (m_csBitmaps[0].hBitmap) {
    pDC->SetBkColor(RGB(255, 255, 255));
    PaintImage(pDC, !title.IsEmpty(), &lpDIS->rcItem, &captionRect);
  }
  if (!title.IsEmpty()) PaintCaption(pDC, title, &lpDIS->rcItem, &captionRect);

  // Flat buttons show the focus only when m_bDrawFlatFocus is set.
  if (m_bIsFocused && (!m_bIsFlat || m_bDrawFlatFocus)) {
    CRect focus = itemRect;
    focus.DeflateRect(3, 3);
    pDC->DrawFocusRect(&focus);
  }
}

void CButtonST::LayoutImage(BOOL bHasTitle, RECT* rpItem, CRect* rpTitle, BOOL bIsPressed, DWORD dwWidth,
                            DWORD dwHeight, CRect* rpImage) const {
  // For a 100x30 item and a 16x16 image with a title, horizontal alignment puts the image at left
  // 3 and top 7 ((30-16)/2) and moves the caption's left edge by 19. Without a title the image is
  // centred at left 42.
  const int w = static_cast<int>(dwWidth), h = static_cast<int>(dwHeight);
  CRect item = *rpItem;
  *rpImage = item;
  switch (m_byAlign) {
    case ST_ALIGN_HORIZ:
      if (bHasTitle) {
        rpImage->left += m_ptImageOrg.x;
        rpTitle->left += w + m_ptImageOrg.x;
      } else {
        rpImage->left += (item.Width() - w) / 2;
      }
      rpImage->top += (item.Height() - h) / 2;
      break;
    case ST_ALIGN_VERT:
      rpImage->left += (item.Width() - w) / 2;
      if (bHasTitle) {
        // Sets top absolutely rather than offsetting it, so the item rectangle's top is ignored
        // here.
        rpImage->top = m_ptImageOrg.y;
        rpTitle->top += h;
      } else {
        rpImage->top += (item.Height() - h) / 2;
      }
      break;
    case ST_ALIGN_HORIZ_RIGHT: {
      CRect client;
      GetClientRect(&client);
      if (bHasTitle) {
        // The caption runs from m_ptImageOrg.x to its width less the image and margin, and the
        // image sits against the client's right edge.
        rpTitle->right = rpTitle->Width() - m_ptImageOrg.x - w;
        rpTitle->left = m_ptImageOrg.x;
        rpImage->left = client.right - m_ptImageOrg.x - w;
        rpImage->top += (item.Height() - h) / 2;
      } else {
        rpImage->left += (item.Width() - w) / 2;
        rpImage->top += (item.Height() - h) / 2;
      }
      break;
    }
  }
  // Check boxes never shift; a pressed push button moves by the pressed-style offset, (1,1) or
  // (0,2).
  if (bIsPressed && !m_bIsCheckBox) rpImage->OffsetRect(m_ptPressedOffset.x, m_ptPressedOffset.y);
}

DWORD CButtonST::PaintFace(CDC* pDC, CRect* pRect) {
  // Hover or press takes precedence over focus, and focus over the plain colour.
  COLORREF color = (m_bMouseOnButton || m_bIsPressed) ? m_crColors[BTNST_COLOR_BK_IN]
                   : m_bIsFocused                     ? m_crColors[BTNST_COLOR_BK_FOCUS]
                                                      : m_crColors[BTNST_COLOR_BK_OUT];
  CBrush brush(color);
  pDC->FillRect(pRect, &brush);
  return BTNST_OK;
}

DWORD CButtonST::PaintEdge(CDC* pDC, CRect* pRect) {
  COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
  // Sunken while pressed, with dark at the top and left; raised otherwise.
  if (m_bIsPressed)
    pDC->Draw3dRect(pRect, dark, light);
  else
    pDC->Draw3dRect(pRect, light, dark);
  return BTNST_OK;
}

void CButtonST::PaintIcon(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption) {
  const int index = ChosenImage(m_csIcons[1].hIcon != nullptr);
  CRect image;
  LayoutImage(bHasTitle, rpItem, rpCaption, m_bIsPressed, m_csIcons[index].dwWidth, m_csIcons[index].dwHeight, &image);
  pDC->DrawState(image.TopLeft(),
                 CSize(static_cast<int>(m_csIcons[index].dwWidth), static_cast<int>(m_csIcons[index].dwHeight)),
                 m_csIcons[index].hIcon, m_bIsDisabled ? DSS_DISABLED : DSS_NORMAL);
}

void CButtonST::PaintImage(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption) {
  const int index = ChosenImage(m_csBitmaps[1].hBitmap != nullptr);
  const STRUCT_BITMAPS& rec = m_csBitmaps[index];
  CRect image;
  LayoutImage(bHasTitle, rpItem, rpCaption, m_bIsPressed, rec.dwWidth, rec.dwHeight, &image);
  const int w = static_cast<int>(rec.dwWidth), h = static_cast<int>(rec.dwHeight);
  const int x = image.left, y = image.top;

  // The mask's 1 bits keep the target and its 0 bits clear it: both colours are set, since the
  // mono-to-colour conversion uses the text colour as well as the background colour.
  COLORREF oldText = pDC->SetTextColor(RGB(0, 0, 0));
  COLORREF oldBk = pDC->SetBkColor(RGB(255, 255, 255));
  HDC imageDC = ::CreateCompatibleDC(pDC->m_hDC);
  HDC maskDC = ::CreateCompatibleDC(pDC->m_hDC);
  HGDIOBJ oldMask = ::SelectObject(maskDC, rec.hMask);

  // With a disabled image, it is drawn through the mask like the shared-mask case below. Without
  // one, a copy of the image on white is built and then greyed by DrawState.
  if (m_bIsDisabled && m_bShowDisabledBitmap) {
    if (m_hDisabledImage) {
      HGDIOBJ oldImage = ::SelectObject(imageDC, m_hDisabledImage);
      ::BitBlt(pDC->m_hDC, x, y, w, h, imageDC, 0, 0, SRCINVERT);
      ::BitBlt(pDC->m_hDC, x, y, w, h, maskDC, 0, 0, SRCAND);
      ::BitBlt(pDC->m_hDC, x, y, w, h, imageDC, 0, 0, SRCINVERT);
      ::SelectObject(imageDC, oldImage);
    } else {
      HGDIOBJ oldImage = ::SelectObject(imageDC, rec.hBitmap);
      HDC tempDC = ::CreateCompatibleDC(pDC->m_hDC);
      HBITMAP temp = ::CreateCompatibleBitmap(pDC->m_hDC, w, h);
      HGDIOBJ oldTemp = ::SelectObject(tempDC, temp);
      // AND with the mask keeps key pixels white and clears the rest. OR-ing an image whose key
      // pixels BuildMask made black then leaves the image on white.
      RECT all{0, 0, w, h};
      HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
      ::FillRect(tempDC, &all, white);
      ::DeleteObject(white);
      ::SetBkColor(tempDC, RGB(255, 255, 255));
      ::SetTextColor(tempDC, RGB(0, 0, 0));
      ::BitBlt(tempDC, 0, 0, w, h, maskDC, 0, 0, SRCAND);
      ::BitBlt(tempDC, 0, 0, w, h, imageDC, 0, 0, SRCPAINT);
      ::SelectObject(tempDC, oldTemp);
      ::DeleteDC(tempDC);
      pDC->DrawState(CPoint(x, y), CSize(w, h), temp, DSS_DISABLED);
      ::DeleteObject(temp);
      ::SelectObject(imageDC, oldImage);
    }
  } else {
    HGDIOBJ oldImage = ::SelectObject(imageDC, rec.hBitmap);
    // XOR, AND, XOR: where the mask is white the two XORs cancel and the target stays, and where
    // it is black the image lands on a cleared target. This needs no blackened source, which a
    // shared mask does not give. Otherwise AND clears the opaque area and OR adds the image.
    if (m_hSharedMask) {
      ::BitBlt(pDC->m_hDC, x, y, w, h, imageDC, 0, 0, SRCINVERT);
      ::BitBlt(pDC->m_hDC, x, y, w, h, maskDC, 0, 0, SRCAND);
      ::BitBlt(pDC->m_hDC, x, y, w, h, imageDC, 0, 0, SRCINVERT);
    } else {
      ::BitBlt(pDC->m_hDC, x, y, w, h, maskDC, 0, 0, SRCAND);
      ::BitBlt(pDC->m_hDC, x, y, w, h, imageDC, 0, 0, SRCPAINT);
    }
    ::SelectObject(imageDC, oldImage);
  }

  ::SelectObject(maskDC, oldMask);
  ::DeleteDC(maskDC);
  ::DeleteDC(imageDC);
  pDC->SetTextColor(oldText);
  pDC->SetBkColor(oldBk);
}

void CButtonST::PaintCaption(CDC* pDC, LPCSTR lpszTitle, RECT* rpItem, CRect* rpCaption) {
  if (m_bIsPressed && !m_bIsCheckBox) rpCaption->OffsetRect(m_ptPressedOffset.x, m_ptPressedOffset.y);
  CRect center = *rpCaption;
  // DT_CALCRECT only measures the wrapped text, which is then centred: 40x14 text in an 80x30
  // caption moves by (20,8).
  pDC->DrawText(lpszTitle, -1, &center, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  center.OffsetRect((rpCaption->Width() - center.Width()) / 2, (rpCaption->Height() - center.Height()) / 2);
  pDC->SetBkMode(TRANSPARENT);
  // Disabled text is drawn twice, highlight one pixel down and right under shadow, for an etched
  // look.
  if (m_bIsDisabled) {
    center.OffsetRect(1, 1);
    pDC->SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
    pDC->DrawText(lpszTitle, -1, &center, DT_WORDBREAK | DT_CENTER);
    center.OffsetRect(-1, -1);
    pDC->SetTextColor(::GetSysColor(COLOR_BTNSHADOW));
    pDC->DrawText(lpszTitle, -1, &center, DT_WORDBREAK | DT_CENTER);
    return;
  }
  const bool in = m_bMouseOnButton || m_bIsPressed;
  pDC->SetTextColor(m_crColors[in ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT]);
  pDC->SetBkColor(m_crColors[in ? BTNST_COLOR_BK_IN : BTNST_COLOR_BK_OUT]);
  pDC->DrawText(lpszTitle, -1, &center, DT_WORDBREAK | DT_CENTER);
}

void CButtonST::PaintParentBackground(CDC* pDC) {
  // Used instead of PaintFace once EnableParentBackground has been called.
  if (CWnd* parent = GetParent()) CopyWindowBackground(pDC->m_hDC, parent->m_hWnd, WM_ERASEBKGND, m_hWnd);
}
