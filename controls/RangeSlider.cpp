/*
 * Implements a two-handle range slider in its own registered window class. Values are kept as
 * doubles, negated and exchanged when the slider is inverted, and converted to pixels using m_dx
 * and m_nArrowWidth, which each paint recomputes. The mouse handlers hit-test the box rectangles
 * cached by the last paint, so a click only works after the control has been drawn once. Dragging
 * and arrow keys change the stored values directly, and every change is sent to the parent as
 * RANGE_CHANGED.
 */
#include "controls/RangeSlider.h"

#include <algorithm>

#include "controls/MemDC.h"

// The message number comes from a registered string, so any window that registers the same string
// receives the same value.
const UINT RANGE_CHANGED = ::RegisterWindowMessage("RANGE_CHANGED{2E7439A4-12DB-42a2-BB95-3462B3EC39CE}CRangeSlider");

namespace {
constexpr const char* kClassName = "MFCRangeSlider";
}

CRangeSlider::CRangeSlider()
    : m_Min(0.0),
      m_Max(1.0),
      m_Left(0.0),
      m_Right(1.0),
      m_VisibleLeft(0.0),
      m_VisibleRight(1.0),
      m_nArrowWidth(10),
      m_bHorizontal(TRUE),
      m_bVisibleSpanHighlight(FALSE),
      m_bInverted(FALSE),
      m_bTracking(FALSE),
      m_TrackMode(0),
      m_dx(0),
      m_nGrabX(0),
      m_nGrabY(0) {
  // The class is registered before any window can be created with kClassName.
  EnsureWindowClass();
}

CRangeSlider::~CRangeSlider() {}

BOOL CRangeSlider::EnsureWindowClass() {
  WNDCLASS wndcls;
  HINSTANCE hInst = AfxGetInstanceHandle();
  // Registration happens only once per instance handle, and a failure to register throws. The
  // background brush is NULL because DrawTrack paints the whole client area itself.
  if (!::GetClassInfo(hInst, kClassName, &wndcls)) {
    wndcls = WNDCLASS{};
    wndcls.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wndcls.lpfnWndProc = ::DefWindowProc;
    wndcls.cbClsExtra = wndcls.cbWndExtra = 0;
    wndcls.hInstance = hInst;
    wndcls.hIcon = NULL;
    wndcls.hCursor = ::LoadCursor(NULL, IDC_ARROW);
    wndcls.hbrBackground = NULL;
    wndcls.lpszMenuName = NULL;
    wndcls.lpszClassName = kClassName;
    if (!AfxRegisterClass(&wndcls)) AfxThrowResourceException();
  }
  return TRUE;
}

BEGIN_MESSAGE_MAP(CRangeSlider, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_WM_GETDLGCODE()
ON_WM_LBUTTONDBLCLK()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

void CRangeSlider::Redraw() {
  // The setters may be called before the window exists, and then they only store the values.
  if (m_hWnd) Invalidate();
}

void CRangeSlider::NotifyParent(int code) {
  CWnd* pParent = GetParent();
  if (pParent) pParent->SendMessage(RANGE_CHANGED, static_cast<WPARAM>(code), 0);
}

// An inverted slider stores every pair negated and exchanged, so its track runs downwards.
void CRangeSlider::StorePair(double dLeft, double dRight, double& left, double& right) const {
  // With inversion on, the pair (2, 5) is stored as left -5 and right -2, and LoadPair turns it
  // back into (2, 5).
  left = m_bInverted ? -dRight : dLeft;
  right = m_bInverted ? -dLeft : dRight;
}

void CRangeSlider::LoadPair(double left, double right, double& dLeft, double& dRight) const {
  dLeft = m_bInverted ? -right : left;
  dRight = m_bInverted ? -left : right;
}

void CRangeSlider::SetLimits(double dMin, double dMax) {
  // The limits are swapped before storing, so the stored pair is ordered in either orientation.
  if (dMin > dMax) std::swap(dMin, dMax);
  StorePair(dMin, dMax, m_Min, m_Max);
  ClampSelection();
  Redraw();
}

void CRangeSlider::GetLimits(double& dMin, double& dMax) const { LoadPair(m_Min, m_Max, dMin, dMax); }

void CRangeSlider::SetSelection(double dLeft, double dRight) {
  StorePair(dLeft, dRight, m_Left, m_Right);
  ClampSelection();
  Redraw();
}

void CRangeSlider::GetSelection(double& dLeft, double& dRight) const { LoadPair(m_Left, m_Right, dLeft, dRight); }

void CRangeSlider::SetVisibleSpan(double dLeft, double dRight) {
  StorePair(dLeft, dRight, m_VisibleLeft, m_VisibleRight);
  ClampVisibleSpan();
  Redraw();
}

void CRangeSlider::GetVisibleSpan(double& dLeft, double& dRight) const {
  LoadPair(m_VisibleLeft, m_VisibleRight, dLeft, dRight);
}

void CRangeSlider::ClampSelection() {
  // With limits 0..10 and a selection of 12..15, the right end becomes 10, then the left end
  // becomes 10. The parent is sent RIGHT and then LEFT.
  if (m_Min > m_Left) {
    m_Left = m_Min;
    NotifyParent(RS_LEFTCHANGED);
    if (m_Left > m_Right) {
      m_Right = m_Left;
      NotifyParent(RS_RIGHTCHANGED);
    }
  }
  if (m_Max < m_Right) {
    m_Right = m_Max;
    NotifyParent(RS_RIGHTCHANGED);
    if (m_Right < m_Left) {
      m_Left = m_Right;
      NotifyParent(RS_LEFTCHANGED);
    }
  }
}

void CRangeSlider::ClampVisibleSpan() {
  // Unlike the selection, the visible span is reordered, and it is clamped without notifying the
  // parent.
  if (m_VisibleLeft > m_VisibleRight) std::swap(m_VisibleLeft, m_VisibleRight);
  if (m_Min > m_VisibleLeft) {
    m_VisibleLeft = m_Min;
    if (m_Min > m_VisibleRight) m_VisibleRight = m_Min;
  }
  if (m_Max < m_VisibleRight) {
    m_VisibleRight = m_Max;
    if (m_Max < m_VisibleLeft) m_VisibleLeft = m_Max;
  }
}

// Pixel offset of a value along the track; equal limits put everything at the start.
int CRangeSlider::ValueToPixel(double value) const {
  if (m_Max <= m_Min) return 0;
  // m_dx is the track length from the last paint, so it is 0 before the first paint and every
  // value maps to 0. With m_dx 200 and limits 0..10, the value 2.5 maps to 50.
  return static_cast<int>(m_dx * (value - m_Min) / (m_Max - m_Min) + 0.5);
}

void CRangeSlider::OnPaint() {
  CPaintDC dc(this);
  CMemDC memDC(&dc);
  memDC.SetMapMode(MM_TEXT);
  CRect clientRect;
  GetClientRect(&clientRect);
  if (m_bHorizontal)
    DrawHorizontalTrack(&memDC, clientRect);
  else
    DrawVerticalTrack(&memDC, clientRect);
}

// The raised edge of a box that is not being dragged.
static void DrawRaisedEdge(CDC* pDC, const CRect& r, CPen* pHighlight, CPen* pShadow) {
  // Highlight on the left and top and shadow on the right and bottom give the raised look.
  pDC->SelectObject(pHighlight);
  pDC->MoveTo(r.left, r.bottom);
  pDC->LineTo(r.left, r.top);
  pDC->LineTo(r.right, r.top);
  pDC->SelectObject(pShadow);
  pDC->LineTo(r.right, r.bottom);
  pDC->LineTo(r.left, r.bottom);
}

void CRangeSlider::DrawHorizontalTrack(CDC* pDC, const CRect& clientRect) { DrawTrack(pDC, clientRect, true); }

void CRangeSlider::DrawVerticalTrack(CDC* pDC, const CRect& clientRect) { DrawTrack(pDC, clientRect, false); }

// One drawing for both orientations, in coordinates along the track and across it; the vertical
// control is the horizontal one with x and y exchanged.
void CRangeSlider::DrawTrack(CDC* pDC, const CRect& clientRect, bool horizontal) {
  const int length = horizontal ? clientRect.Width() : clientRect.Height();
  const int t = horizontal ? clientRect.Height() : clientRect.Width();  // thickness
  auto box = [horizontal](int along0, int across0, int along1, int across1) {
    return horizontal ? CRect(along0, across0, along1, across1) : CRect(across0, along0, across1, along1);
  };
  auto pt = [horizontal](int along, int across) { return horizontal ? POINT{along, across} : POINT{across, along}; };
  // For a 200 by 20 horizontal control, a is 15 and m_dx is 170. The left box spans L..L+a and the
  // right box spans R+a..R+2a, so at the maximum the right box ends at the control's edge.
  m_nArrowWidth = t * 3 / 4;
  m_dx = length - 2 * m_nArrowWidth;
  const int a = m_nArrowWidth;

  CGdiObject* pOldBrush = pDC->SelectStockObject(GRAY_BRUSH);
  CGdiObject* pOldPen = pDC->SelectStockObject(BLACK_PEN);
  // The frame goes round the whole control, also when only part of it is repainted.
  pDC->Rectangle(&clientRect);

  const int L = ValueToPixel(m_Left);
  const int R = ValueToPixel(m_Right);

  CBrush faceBrush(::GetSysColor(COLOR_BTNFACE));
  CPen highlightPen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
  CPen shadowPen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
  CPen* pBlackPen = CPen::FromHandle(static_cast<HPEN>(::GetStockObject(BLACK_PEN)));

  // Left (top) box with its arrow pointing along the track.
  pDC->SelectObject(&faceBrush);
  pDC->SelectObject(pBlackPen);
  pDC->Rectangle(box(L, 0, L + a, t));
  // These rectangles are kept for hit-testing in OnLButtonDown.
  m_RectLeft = box(L + 1, 1, L + a - 2, t - 2);
  // The box being dragged is drawn flat, without its raised edge.
  if (!(m_bTracking && m_TrackMode == 0)) DrawRaisedEdge(pDC, m_RectLeft, &highlightPen, &shadowPen);
  pDC->SelectObject(pBlackPen);
  pDC->SelectStockObject(BLACK_BRUSH);
  POINT leftTriangle[3] = {pt(L + a / 3, t / 3), pt(L + a / 3, 2 * t / 3), pt(L + 2 * a / 3, t / 2)};
  pDC->Polygon(leftTriangle, 3);

  // Right (bottom) box with its arrow pointing back.
  pDC->SelectObject(&faceBrush);
  pDC->Rectangle(box(R + a, 0, R + 2 * a, t));
  m_RectRight = box(R + a + 1, 1, R + 2 * a - 2, t - 2);
  if (!(m_bTracking && m_TrackMode == 1)) DrawRaisedEdge(pDC, m_RectRight, &highlightPen, &shadowPen);
  pDC->SelectObject(pBlackPen);
  pDC->SelectStockObject(BLACK_BRUSH);
  POINT rightTriangle[3] = {pt(R + a + 2 * a / 3, t / 3), pt(R + a + 2 * a / 3, 2 * t / 3), pt(R + a + a / 3, t / 2)};
  pDC->Polygon(rightTriangle, 3);

  // The selection band.
  pDC->SelectStockObject(WHITE_BRUSH);
  pDC->SelectStockObject(NULL_PEN);
  pDC->Rectangle(box(L + a + 1, 1, R + a, t - 1));

  CBrush spanBrush(RGB(255, 255, 150));
  // The highlight is drawn only when the visible span overlaps the selection, and it is clipped to
  // the band.
  if (m_bVisibleSpanHighlight && m_Right > m_VisibleLeft && m_Left < m_VisibleRight) {
    int p0 = std::max(ValueToPixel(m_VisibleLeft) + a, L + a);
    int p1 = std::min(ValueToPixel(m_VisibleRight) + a, R + a);
    pDC->SelectObject(&spanBrush);
    pDC->Rectangle(box(p0, 1, p1, t - 1));
  }

  if (::GetFocus() == m_hWnd) {
    CRect focus = box(L + a + 1, 1, R + a, t - 1);
    focus.DeflateRect(3, 3);
    pDC->DrawFocusRect(&focus);
  }

  // The old objects are put back before the local pens and brushes are destroyed, so none is
  // deleted while still selected.
  pDC->SelectObject(pOldBrush);
  pDC->SelectObject(pOldPen);
}

void CRangeSlider::OnLButtonDown(UINT nFlags, CPoint point) {
  SetFocus();
  Invalidate();
  if (!m_bTracking) {
    CRect band;
    if (m_bHorizontal) {
      CRect client;
      GetClientRect(&client);
      band = CRect(m_RectLeft.right + 1, 0, m_RectRight.left - 1, client.bottom);
    } else {
      // The vertical band takes its width from the left box.
      band = CRect(0, m_RectLeft.bottom + 1, m_RectLeft.right, m_RectRight.top - 1);
    }
    const CRect* hit = NULL;
    // A point inside a box takes precedence over the band.
    if (m_RectLeft.PtInRect(point)) {
      m_TrackMode = 0;
      hit = &m_RectLeft;
    } else if (m_RectRight.PtInRect(point)) {
      m_TrackMode = 1;
      hit = &m_RectRight;
    } else if (band.PtInRect(point)) {
      m_TrackMode = 2;
      hit = &band;
    }
    if (hit) {
      m_bTracking = TRUE;
      // The offset from the hit rectangle's centre is kept so that the first move does not make
      // the item jump to the cursor.
      m_nGrabX = point.x - (hit->left + hit->right) / 2;
      m_nGrabY = point.y - (hit->top + hit->bottom) / 2;
      // The capture keeps mouse moves arriving while the cursor is outside the control.
      SetCapture();
    }
  }
  CWnd::OnLButtonDown(nFlags, point);
}

// A quick second press arrives as a double click (the class asks for them): it grabs the same way.
void CRangeSlider::OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }

void CRangeSlider::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_bTracking) {
    // c is the pixel position of the dragged item's centre.
    const int c = m_bHorizontal ? point.x - m_nGrabX : point.y - m_nGrabY;
    const double range = m_Max - m_Min;
    int code = m_TrackMode;
    // A track without length (a control too short for its boxes) cannot be dragged along.
    if (m_dx > 0) {
      const double dx = m_dx;
      switch (m_TrackMode) {
        case 0:
          // The left box's centre lies at L + a/2. With a 15, m_dx 170, limits 0..10 and c 100,
          // the left end becomes (100-7)/170*10, about 5.47.
          m_Left = m_Min + (c - m_nArrowWidth / 2) / dx * range;
          if (m_Left >= m_Right) m_Left = m_Right;
          if (m_Left <= m_Min) m_Left = m_Min;
          break;
        case 1:
          // The right box's centre lies at R + 3a/2.
          m_Right = m_Min + (c - (3 * m_nArrowWidth) / 2) / dx * range;
          if (m_Right <= m_Left) m_Right = m_Left;
          if (m_Right >= m_Max) m_Right = m_Max;
          break;
        case 2: {
          const double width = m_Right - m_Left;
          // The band's centre lies at (L+R)/2 + a. The width is kept, and the band is pushed back
          // inside the limits.
          const double centre = m_Min + (c - m_nArrowWidth) / dx * range;
          m_Left = centre - width / 2;
          m_Right = centre + width / 2;
          if (m_Left <= m_Min) {
            m_Left = m_Min;
            m_Right = m_Min + width;
          }
          if (m_Right >= m_Max) {
            m_Right = m_Max;
            m_Left = m_Max - width;
          }
          break;
        }
      }
    }
    // The track mode doubles as the notification code, and the parent is notified even when m_dx
    // leaves the values unchanged.
    NotifyParent(code);
    Invalidate();
  }
  CWnd::OnMouseMove(nFlags, point);
}

void CRangeSlider::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_bTracking) {
    // The flag is cleared before the capture is released, so the WM_CAPTURECHANGED caused by that
    // release leaves tracking alone.
    m_bTracking = FALSE;
    ::ReleaseCapture();
    Invalidate();
  }
  CWnd::OnLButtonUp(nFlags, point);
}

// Losing the capture to someone else (a message box raised by the parent, say) ends the drag.
void CRangeSlider::OnCaptureChanged(CWnd* pWnd) {
  if (m_bTracking && (!pWnd || pWnd->m_hWnd != m_hWnd)) {
    m_bTracking = FALSE;
    Invalidate();
  }
  CWnd::OnCaptureChanged(pWnd);
}

void CRangeSlider::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  const UINT increase = m_bHorizontal ? VK_RIGHT : VK_DOWN;
  const UINT decrease = m_bHorizontal ? VK_LEFT : VK_UP;
  // Arrow keys with Ctrl held, and all other keys, go to default handling.
  if ((nChar != increase && nChar != decrease) || (::GetKeyState(VK_CONTROL) & 0x8000)) {
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    return;
  }
  // step is one pixel's worth of value: limits 0..10 over 200 pixels give 0.05. Both ends snap to
  // whole pixels, so a left end of 2.52 becomes index 50.
  const double step = m_dx > 0 ? (m_Max - m_Min) / m_dx : 0.0;
  if (step != 0.0) {
    int i = static_cast<int>((m_Left - m_Min) / step + 0.5);
    int j = static_cast<int>((m_Right - m_Min) / step + 0.5);
    const int d = nChar == increase ? 1 : -1;
    int code = RS_BOTHCHANGED;
    if (::GetKeyState(VK_SHIFT) & 0x8000) {
      // Shift moves the right end alone, never past the left end.
      j += d;
      if (j < i) j = i;
      code = RS_RIGHTCHANGED;
    } else {
      i += d;
      j += d;
    }
    // A move that would take either end off the track is dropped, and the parent is notified
    // either way.
    if (i >= 0 && j <= m_dx) {
      m_Left = m_Min + i * step;
      m_Right = m_Min + j * step;
    }
    NotifyParent(code);
    Invalidate();
  }
  CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CRangeSlider::OnSetFocus(CWnd* pOldWnd) {
  CWnd::OnSetFocus(pOldWnd);
  // The repaint shows the focus rectangle, and the one after losing focus removes it.
  Invalidate();
}

void CRangeSlider::OnKillFocus(CWnd* pNewWnd) {
  CWnd::OnKillFocus(pNewWnd);
  Invalidate();
}

// Asking for arrow keys stops the dialog from using them to move focus.
UINT CRangeSlider::OnGetDlgCode() { return DLGC_WANTARROWS; }
