/*
 * Paints the bar into a memory bitmap and copies it to the screen in one block. The client is
 * filled with the button face, the filled part with the lightest shade, and one-pixel relief lines
 * in the other shades go over it. The shades and the eight pens made from them are recomputed
 * together whenever the bar colour changes, and they must exist before any paint. In indeterminate
 * mode a 25 ms timer advances an offset from 0 to 19 and the whole client is striped instead of
 * showing the position.
 */
#include "controls/MacProgressCtrl.h"

#include <algorithm>

CMacProgressCtrl::CMacProgressCtrl() : m_nIndOffset(0), m_bIndeterminate(FALSE) {
  m_crColor = ::GetSysColor(COLOR_HIGHLIGHT);
  // Shades and pens exist from the start, so a paint before SetBarColor draws a real relief.
  ComputeShades();
  CreateShadePens();
}

CMacProgressCtrl::~CMacProgressCtrl() { DeleteShadePens(); }

BEGIN_MESSAGE_MAP(CMacProgressCtrl, CProgressCtrl)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

COLORREF CMacProgressCtrl::LightenColor(COLORREF color, BYTE amount) {
  // A channel that would pass 255 is kept as it is, not clamped: with 51, 230 stays 230 while 200
  // becomes 251.
  auto up = [amount](int c) { return c + amount >= 256 ? c : c + amount; };
  return RGB(up(GetRValue(color)), up(GetGValue(color)), up(GetBValue(color)));
}

COLORREF CMacProgressCtrl::DarkenColor(COLORREF color, BYTE amount) {
  // Likewise a channel below the amount is kept: with 51, 40 stays 40 and 100 becomes 49.
  auto down = [amount](int c) { return c < amount ? c : c - amount; };
  return RGB(down(GetRValue(color)), down(GetGValue(color)), down(GetBValue(color)));
}

void CMacProgressCtrl::ComputeShades() {
  // Each shade steps from the previous one, so a bar colour of (0, 120, 215) gives light (51, 171,
  // 215), lighter (102, 222, 215) and lightest (153, 222, 215), as channels that would overflow
  // stay put.
  m_crColorLight = LightenColor(m_crColor, 51);
  m_crColorLighter = LightenColor(m_crColorLight, 51);
  m_crColorLightest = LightenColor(m_crColorLighter, 51);
  m_crColorDark = DarkenColor(m_crColor, 51);
  m_crColorDarker = DarkenColor(m_crColorDark, 51);
  m_crDkShadow = ::GetSysColor(COLOR_3DDKSHADOW);
  m_crLiteShadow = ::GetSysColor(COLOR_BTNSHADOW);
  // Half-way between the two, each channel halved towards minus infinity.
  auto mid = [](int lite, int dark) { return (lite + ((dark - lite) >> 1)) & 0xFF; };
  // For example a light shadow channel of 160 and a dark one of 105 give 160 + (-55 >> 1) = 160 -
  // 28 = 132.
  m_crShadow = RGB(mid(GetRValue(m_crLiteShadow), GetRValue(m_crDkShadow)),
                   mid(GetGValue(m_crLiteShadow), GetGValue(m_crDkShadow)),
                   mid(GetBValue(m_crLiteShadow), GetBValue(m_crDkShadow)));
}

void CMacProgressCtrl::DeleteShadePens() {
  for (CPen* pen : {&m_penColor, &m_penColorLight, &m_penColorLighter, &m_penColorDark, &m_penColorDarker,
                    &m_penDkShadow, &m_penShadow, &m_penLiteShadow})
    pen->DeleteObject();
}

void CMacProgressCtrl::CreateShadePens() {
  // A CPen holds one handle, so the old pens are released before new ones are made.
  DeleteShadePens();
  m_penColor.CreatePen(PS_SOLID, 1, m_crColor);
  m_penColorLight.CreatePen(PS_SOLID, 1, m_crColorLight);
  m_penColorLighter.CreatePen(PS_SOLID, 1, m_crColorLighter);
  m_penColorDark.CreatePen(PS_SOLID, 1, m_crColorDark);
  m_penColorDarker.CreatePen(PS_SOLID, 1, m_crColorDarker);
  m_penDkShadow.CreatePen(PS_SOLID, 1, m_crDkShadow);
  m_penShadow.CreatePen(PS_SOLID, 1, m_crShadow);
  m_penLiteShadow.CreatePen(PS_SOLID, 1, m_crLiteShadow);
}

void CMacProgressCtrl::SetBarColor(COLORREF color) {
  m_crColor = color;
  ComputeShades();
  CreateShadePens();
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CMacProgressCtrl::SetIndeterminate(BOOL indeterminate) {
  m_bIndeterminate = indeterminate;
  if (!m_hWnd) return;
  if (indeterminate)
    SetTimer(IDT_PROGRESS_ANIMATION, 25, nullptr);
  else
    KillTimer(IDT_PROGRESS_ANIMATION);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// OnPaint covers every client pixel from its bitmap, so erasing first would only flicker.
BOOL CMacProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CMacProgressCtrl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != IDT_PROGRESS_ANIMATION) return;
  // The timer is stopped across the synchronous redraw and restarted after it, so the next 25 ms
  // count from the end of the paint; the offset wraps at 20, the stripe period, so the pattern
  // repeats seamlessly.
  KillTimer(IDT_PROGRESS_ANIMATION);
  m_nIndOffset = (m_nIndOffset + 1) % 20;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  SetTimer(IDT_PROGRESS_ANIMATION, 25, nullptr);
}

void CMacProgressCtrl::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CDC mem;
  CBitmap bitmap;
  if (!mem.CreateCompatibleDC(&paint) || !bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height()))
    return;
  CBitmap* oldBitmap = mem.SelectObject(&bitmap);
  mem.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));

  int lower = 0, upper = 0;
  GetRange(lower, upper);
  const bool vertical = GetStyle() & PBS_VERTICAL;
  CRect bar = client;
  // The filled part is the position's fraction of the range, truncated: range 0 to 200 at position
  // 50 gives 0.25, so a 100-pixel-wide bar fills 25 pixels from the left, or a 100-pixel-tall one
  // its bottom 25.
  if (!m_bIndeterminate && upper != lower) {
    double part = static_cast<double>(GetPos() - lower) / (upper - lower);
    if (vertical)
      bar.top = bar.bottom - static_cast<int>(part * client.Height());
    else
      bar.right = static_cast<int>(part * client.Width());
  } else if (!m_bIndeterminate) {
    bar.right = bar.left;  // an empty range shows no bar
    bar.top = bar.bottom;
  }
  CBrush body;
  body.CreateSolidBrush(m_crColorLightest);
  mem.FillRect(&bar, &body);
  if (m_bIndeterminate)
    DrawStripes(&mem, bar, vertical);
  else if (vertical)
    DrawVerticalBar(&mem, bar);
  else
    DrawHorizontalBar(&mem, bar);

  paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(oldBitmap);
}

// Used for vertical bars under 4 pixels tall, too short for the relief lines: one rectangle in the
// bar colour outlined in the dark shade.
void CMacProgressCtrl::DrawPlainBar(CDC* pDC, const CRect& r) {
  CBrush brush;
  brush.CreateSolidBrush(m_crColor);
  CBrush* oldBrush = pDC->SelectObject(&brush);
  CPen* oldPen = pDC->SelectObject(&m_penColorDark);
  pDC->Rectangle(r.left, r.top, r.right, r.bottom);
  pDC->SelectObject(oldPen);
  pDC->SelectObject(oldBrush);
}

void CMacProgressCtrl::DrawHorizontalBar(CDC* pDC, const CRect& rect) {
  const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  // A zero-width bar draws nothing, not even its shadow.
  if (R == L) return;
  auto line = [pDC](int x0, int y0, int x1, int y1) {
    pDC->MoveTo(x0, y0);
    pDC->LineTo(x1, y1);
  };
  CPen* old = pDC->SelectObject(&m_penColorLight);
  line(L + 2, B - 4, R - 2, B - 4);
  line(L + 2, T + 2, R - 2, T + 2);
  pDC->SetPixel(L + 1, B - 3, m_crColorLight);
  pDC->SetPixel(L + 1, T + 1, m_crColorLight);

  pDC->SelectObject(&m_penColorLighter);
  pDC->MoveTo(L + 2, B - 5);
  pDC->LineTo(R - 3, B - 5);
  pDC->LineTo(R - 3, T + 3);
  pDC->LineTo(L + 1, T + 3);
  pDC->SetPixel(L + 1, B - 4, m_crColorLighter);
  pDC->SetPixel(L + 1, T + 2, m_crColorLighter);

  pDC->SelectObject(&m_penColor);
  pDC->MoveTo(L, B - 1);
  pDC->LineTo(L, T);
  pDC->LineTo(L + 2, T);
  pDC->SetPixel(L + 1, B - 2, m_crColor);
  line(L + 2, B - 3, R - 2, B - 3);
  line(L + 2, T + 1, R - 1, T + 1);

  pDC->SelectObject(&m_penColorDark);
  pDC->MoveTo(L + 2, B - 2);
  pDC->LineTo(R - 2, B - 2);
  pDC->LineTo(R - 2, T + 1);
  line(L + 2, T, R, T);
  pDC->SetPixel(L + 1, B - 1, m_crColorDark);

  pDC->SelectObject(&m_penColorDarker);
  pDC->MoveTo(L + 2, B - 1);
  pDC->LineTo(R - 1, B - 1);
  pDC->LineTo(R - 1, T);

  // The two shadow columns lie at R and R + 1, just right of the filled part, on the face-coloured
  // background.
  pDC->SelectObject(&m_penShadow);
  line(R, T, R, B);
  pDC->SelectObject(&m_penLiteShadow);
  line(R + 1, T, R + 1, B);
  pDC->SelectObject(old);
}

void CMacProgressCtrl::DrawVerticalBar(CDC* pDC, const CRect& rect) {
  const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  if (B == T) return;
  if (B - T < 4) {
    DrawPlainBar(pDC, rect);
    return;
  }
  auto line = [pDC](int x0, int y0, int x1, int y1) {
    pDC->MoveTo(x0, y0);
    pDC->LineTo(x1, y1);
  };
  CPen* old = pDC->SelectObject(&m_penColor);
  pDC->MoveTo(L, T + 1);
  pDC->LineTo(L, T);
  pDC->LineTo(R, T);
  line(L + 1, B - 2, L + 1, T + 1);
  line(R - 3, B - 3, R - 3, T + 1);
  pDC->SetPixel(R - 2, T + 1, m_crColor);

  pDC->SelectObject(&m_penColorLight);
  line(L + 2, B - 3, L + 2, T + 1);
  line(R - 4, B - 3, R - 4, T + 1);
  pDC->SetPixel(L + 1, T + 1, m_crColorLight);
  pDC->SetPixel(R - 3, T + 1, m_crColorLight);

  pDC->SelectObject(&m_penColorLighter);
  line(L + 3, B - 3, L + 3, T + 1);
  line(R - 5, B - 3, R - 5, T + 1);
  pDC->SetPixel(L + 2, T + 1, m_crColorLighter);
  pDC->SetPixel(R - 4, T + 1, m_crColorLighter);

  pDC->SelectObject(&m_penColorDark);
  line(L, B - 1, L, T + 1);
  pDC->MoveTo(L + 2, B - 2);
  pDC->LineTo(R - 2, B - 2);
  pDC->LineTo(R - 2, T + 1);
  pDC->SetPixel(R - 1, T + 1, m_crColorDark);

  pDC->SelectObject(&m_penColorDarker);
  pDC->MoveTo(L + 1, B - 1);
  pDC->LineTo(R - 1, B - 1);
  pDC->LineTo(R - 1, T + 1);
  pDC->SelectObject(old);
}

void CMacProgressCtrl::DrawStripes(CDC* pDC, const CRect& rect, bool vertical) {
  const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  const int h = B - T, w = R - L;
  CPen* old = pDC->SelectObject(&m_penColor);
  // Within each 20-pixel period the lines k = 0 to 9 shade from darker through lighter and back, k
  // = 5 is left to the body, and the remaining ten pixels stay the body colour.
  auto pen = [this](int k) -> CPen* {
    switch (k) {
      case 0:
        return &m_penColorDarker;
      case 1:
      case 9:
        return &m_penColorDark;
      case 2:
      case 8:
        return &m_penColor;
      case 3:
      case 7:
        return &m_penColorLight;
      case 4:
      case 6:
        return &m_penColorLighter;
      default:
        return nullptr;  // the body shows
    }
  };
  if (!vertical) {
    // Each line runs at 45 degrees from h pixels left at the top to x + k at the bottom; starting
    // at L + h - 19 plus the offset keeps the left edge covered as the offset runs 0 to 19, and w
    // / 20 + 2 stripes span the rest, 7 for a 100-pixel bar.
    const int n = w / 20 + 2;
    int x = m_nIndOffset + L + h - 19;
    for (int i = 0; i < n; ++i, x += 20)
      for (int k = 0; k <= 9; ++k)
        if (CPen* p = pen(k)) {
          pDC->SelectObject(p);
          pDC->MoveTo(x + k - h, T);
          pDC->LineTo(x + k, B);
        }
  } else {
    const int n = h / 20 + 2;
    // Vertical stripes run from the left edge down-right across the width, placed upwards from the
    // bottom in 20-pixel steps that move with the offset; h / 20 + 2 of them cover the height.
    int y = B - m_nIndOffset + 1;
    for (int i = 0; i < n; ++i, y -= 20)
      for (int k = -1; k <= 8; ++k)
        if (CPen* p = pen(k + 1)) {  // vertical stripes start one step earlier: k = -1 is the darker line
          pDC->SelectObject(p);
          pDC->MoveTo(L, y + k);
          pDC->LineTo(R + 1, y + k + w + 1);
        }
  }
  pDC->SelectObject(old);
}
