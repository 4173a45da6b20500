/*
 * Draws the label as blue, underlined text in a copy of the parent's font, and opens the target
 * through the shell when a click lands on the text. The font is made on the first paint and the
 * label's extent is measured lazily on mouse input, so hit testing only succeeds after both.
 * SetLabel clears the measurement and makes the parent repaint behind the control.
 */
#include "controls/HyperlinkStatic.h"

#include "platform/win/shell.h"

CHyperlinkStatic::CHyperlinkStatic()
    : m_nLabelWidth(0),
      m_nLabelHeight(0),
      m_bFontMade(FALSE),
      m_bTracking(FALSE),
      m_bMeasured(FALSE),
      m_hHandCursor(::LoadCursor(nullptr, IDC_HAND)),
      m_hArrowCursor(::LoadCursor(nullptr, IDC_ARROW)) {
  if (!m_hHandCursor) m_hHandCursor = ::LoadCursor(nullptr, IDC_CROSS);
  m_strLabel = m_strTarget;
}

CHyperlinkStatic::~CHyperlinkStatic() = default;

BEGIN_MESSAGE_MAP(CHyperlinkStatic, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

void CHyperlinkStatic::SetLabel(CString label) {
  m_strLabel = label;
  m_bMeasured = FALSE;
  // The label is drawn transparently over the parent: the old text must go with the parent's
  // background under it, or the new text would be drawn over it.
  RepaintBehindLabel();
}

void CHyperlinkStatic::SetTarget(CString target) { m_strTarget = target; }

void CHyperlinkStatic::RepaintBehindLabel() {
  if (!m_hWnd) return;
  CWnd* parent = GetParent();
  if (!parent) return;
  CRect r;
  GetWindowRect(&r);
  parent->ScreenToClient(&r);
  parent->InvalidateRect(&r, TRUE);
}

void CHyperlinkStatic::PreSubclassWindow() {
  // Without SS_NOTIFY a static lets mouse input fall through to its parent, so the click and move
  // handlers here would never run.
  ModifyStyle(0, SS_NOTIFY, SWP_NOSIZE);
  GetWindowText(m_strLabel);
  m_bMeasured = FALSE;
  CStatic::PreSubclassWindow();
}

void CHyperlinkStatic::MakeLinkFont() {
  CWnd* parent = GetParent();
  HFONT font = parent ? reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT)) : nullptr;
  if (font) {
    LOGFONTA lf{};
    if (::GetObject(font, sizeof lf, &lf)) {
      lf.lfUnderline = TRUE;
      m_fontLink.DeleteObject();
      m_fontLink.CreateFontIndirect(&lf);
    }
  }
  // Set even when the parent has no font, so there is no retry; the text then draws in the
  // context's default font, MeasureLabel never measures it and clicks do nothing.
  m_bFontMade = TRUE;
}

void CHyperlinkStatic::MeasureLabel() {
  if (m_bMeasured || !m_bFontMade || !m_fontLink.m_hObject) return;
  CClientDC dc(this);
  CFont* old = dc.SelectObject(&m_fontLink);
  CSize size = dc.GetTextExtent(m_strLabel);
  dc.SelectObject(old);
  m_nLabelWidth = size.cx;
  m_nLabelHeight = size.cy;
  m_bMeasured = TRUE;
}

BOOL CHyperlinkStatic::HitTest(CPoint point) const {
  return m_bMeasured && point.x >= 0 && point.x < m_nLabelWidth && point.y >= 0 && point.y < m_nLabelHeight;
}

void CHyperlinkStatic::OnPaint() {
  CPaintDC dc(this);
  if (!m_bFontMade) MakeLinkFont();
  CFont* old = m_fontLink.m_hObject ? dc.SelectObject(&m_fontLink) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 255));
  dc.TextOut(0, 0, m_strLabel);
  if (old) dc.SelectObject(old);
}

void CHyperlinkStatic::OnMouseMove(UINT, CPoint point) {
  if (!m_bTracking) {
    // The first move only asks for a single WM_MOUSELEAVE; OnMouseLeave clears the flag so the
    // next entry asks again.
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&t);
    m_bTracking = TRUE;
  } else {
    MeasureLabel();
    ::SetCursor(HitTest(point) ? m_hHandCursor : m_hArrowCursor);
  }
  Default();
}

void CHyperlinkStatic::OnMouseLeave() {
  m_bTracking = FALSE;
  ::SetCursor(m_hArrowCursor);
}

void CHyperlinkStatic::OnLButtonDown(UINT, CPoint point) {
  MeasureLabel();
  if (HitTest(point)) ::ShellExecute(nullptr, "open", m_strTarget, nullptr, nullptr, SW_SHOWNORMAL);
  Default();
}

void CHyperlinkStatic::OnDestroy() {
  Default();
  m_fontLink.DeleteObject();
  // Cleared so that a window created again remakes the font and remeasures the label.
  m_bFontMade = FALSE;
  m_bMeasured = FALSE;
}
