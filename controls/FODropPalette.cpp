/*
 * Draws and runs a drop-down colour palette inside a host window: a honeycomb of hexagonal cells
 * whose hue follows the angle around a white centre and which darken ring by ring, above a row of
 * greys, with an optional custom button. Layout colours and places the cells, and Draw paints the
 * frame, cells, selection and button in that order. The selection is kept as a colour, not a cell,
 * so drawing, SelectAt and the custom swatch all look up the first cell of that colour. SelectAt
 * and the two notify methods repaint parts of the host and post messages to it. The palette is
 * saved and loaded through CArchive serialization.
 */
#include "controls/FODropPalette.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/ColorMath.h"
#include "platform/win/output_file.h"

// System colours and metrics are read once, when this object is built; bOldNT and nBitsPerPixel
// are fixed values, not queried.
CFOSystemColors::CFOSystemColors()
    : crFace(::GetSysColor(COLOR_BTNFACE)),
      crHighlight(::GetSysColor(COLOR_BTNHIGHLIGHT)),
      crShadow(::GetSysColor(COLOR_BTNSHADOW)),
      crText(::GetSysColor(COLOR_BTNTEXT)),
      crDkShadow(::GetSysColor(COLOR_3DDKSHADOW)),
      crShadow2(::GetSysColor(COLOR_BTNSHADOW)),
      crHighlight2(::GetSysColor(COLOR_BTNHIGHLIGHT)),
      crLight(::GetSysColor(COLOR_3DLIGHT)),
      crBlack(0),
      crActiveCaption(::GetSysColor(COLOR_ACTIVECAPTION)),
      crInactiveCaption(::GetSysColor(COLOR_INACTIVECAPTION)),
      crInactiveCaptionText(::GetSysColor(COLOR_INACTIVECAPTIONTEXT)),
      crDesktop(::GetSysColor(COLOR_DESKTOP)),
      crWindowFrame(::GetSysColor(COLOR_WINDOWFRAME)),
      crSelection(::GetSysColor(COLOR_HIGHLIGHT)),
      crWindowText(::GetSysColor(COLOR_WINDOWTEXT)),
      crGrayText(::GetSysColor(COLOR_GRAYTEXT)),
      crSelectionText(::GetSysColor(COLOR_HIGHLIGHTTEXT)),
      crHotLight(::GetSysColor(COLOR_HOTLIGHT)),
      cxEdge(::GetSystemMetrics(SM_CXEDGE)),
      cyEdge(::GetSystemMetrics(SM_CYEDGE)),
      cxBorder(::GetSystemMetrics(SM_CXBORDER)),
      cxScreen(::GetSystemMetrics(SM_CXSCREEN)),
      cyScreen(::GetSystemMetrics(SM_CYSCREEN)),
      cxVScroll(::GetSystemMetrics(SM_CXVSCROLL)),
      cxFrame(::GetSystemMetrics(SM_CXFRAME)),
      cyFrame(::GetSystemMetrics(SM_CYFRAME)),
      cxDlgFrame(::GetSystemMetrics(SM_CXDLGFRAME)),
      bOldNT(FALSE),
      nBitsPerPixel(32) {}

// This single global is built during static initialization, and the cells, button and borders take
// their face and shadow colours from it.
CFOSystemColors g_foSysColors;

namespace {

// Rounds half away from zero.
int RoundAway(float v) { return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f); }

// The brush lives only for this call; CBrush converts to the HBRUSH that FrameRgn expects.
void FrameWithWidth(CDC* pDC, HRGN region, COLORREF color, int width) {
  CBrush brush;
  brush.CreateSolidBrush(color);
  ::FrameRgn(pDC->m_hDC, region, brush, width, width);
}

void FrameRectWithWidth(CDC* pDC, const CRect& r, COLORREF color, int width) {
  // The temporary region is deleted as soon as it has been framed.
  HRGN region = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
  FrameWithWidth(pDC, region, color, width);
  ::DeleteObject(region);
}

// The selection look of a rectangle: white two pixels inside it, black one pixel outside.
void FrameSelectedRect(CDC* pDC, const CRect& r) {
  CRect inner = r;
  inner.DeflateRect(1, 1);
  FrameRectWithWidth(pDC, inner, RGB(255, 255, 255), 2);
  CRect outer = r;
  outer.InflateRect(1, 1);
  FrameRectWithWidth(pDC, outer, RGB(0, 0, 0), 1);
}

}  // namespace

// ---- Cells ----

IMPLEMENT_SERIAL(CFOColorCellObj, CObject, 0)

CFOColorCellObj::CFOColorCellObj()
    : m_rect(0, 0, 0, 0),
      m_crColor(RGB(255, 255, 255)),
      m_pBrush(nullptr),
      m_nBorderWidth(1),
      m_points{},
      m_bHexagon(1),
      m_nSavedDC(0) {}

// The cached brush belongs to the cell.
CFOColorCellObj::~CFOColorCellObj() { delete m_pBrush; }

// Dropping the cached brush makes the next PrepareDC create one in the new colour.
void CFOColorCellObj::SetColor(COLORREF color) {
  delete m_pBrush;
  m_pBrush = nullptr;
  m_crColor = color;
}

// The hexagon has its tips at the top and bottom, its flat sides at cx ± d, and its tips d above
// and d + 1 below the centre.
void CFOColorCellObj::SetHexagon(int cx, int cy, int size) {
  const int d = size / 2;
  // g is half the length of a flat side, with 0.57735 being 1/√3.
  const float g = static_cast<float>(size) * 0.57735026f / 2.0f;
  // For size 20 and cy 100: d = 10 and g ≈ 5.77, so top = 94 and bottom = 106 + 1 = 107, and the
  // points are (cx-10,94), (cx,90), (cx+10,94), (cx+10,107), (cx,111), (cx-10,107).
  const int top = RoundAway(static_cast<float>(cy) - g), bottom = RoundAway(static_cast<float>(cy) + g) + 1;
  m_points[0] = {cx - d, top};
  m_points[1] = {cx, cy - d};
  m_points[2] = {cx + d, top};
  m_points[3] = {cx + d, bottom};
  // m_rect is the bounding box of the six points, with the same extra pixel below.
  m_points[4] = {cx, cy + d + 1};
  m_points[5] = {cx - d, bottom};
  m_bHexagon = 1;
  m_rect = CRect(cx - d, cy - d, cx + d, cy + d + 1);
}

// Each call makes a new region, and the caller must delete it.
HRGN CFOColorCellObj::CreateHexagonRegion() const { return ::CreatePolygonRgn(m_points, 6, ALTERNATE); }

// Rectangle cells use PtInRect, which excludes the right and bottom edges. A hexagon that fails to
// create a region counts as a miss.
BOOL CFOColorCellObj::HitTest(int x, int y) {
  if (!m_bHexagon) return m_rect.PtInRect(CPoint(x, y));
  HRGN region = CreateHexagonRegion();
  BOOL in = region && ::PtInRegion(region, x, y);
  if (region) ::DeleteObject(region);
  return in;
}

// Calls must be paired with RestoreDC. Since the saved state sits in m_nSavedDC, one cell cannot
// nest these calls.
void CFOColorCellObj::PrepareDC(CDC* pDC) {
  m_nSavedDC = pDC->SaveDC();
  pDC->SetBkMode(TRANSPARENT);
  if (!m_pBrush) {
    m_pBrush = new CBrush;
    m_pBrush->CreateSolidBrush(m_crColor);
  }
  // The null pen leaves the polygon without an outline, so only the fill colour shows.
  pDC->SelectObject(m_pBrush);
  pDC->SelectStockObject(NULL_PEN);
}

void CFOColorCellObj::RestoreDC(CDC* pDC) { pDC->RestoreDC(m_nSavedDC); }

void CFOColorCellObj::Draw(CDC* pDC) {
  PrepareDC(pDC);
  if (m_bHexagon) {
    // Only the polygon: filling its bounding box first would cut the tips of the neighbours
    // drawn before it, since the boxes of a honeycomb overlap.
    pDC->Polygon(m_points, 6);
  } else {
    // A rectangle cell paints the face colour, then an inner fill in the cell colour inset by the
    // border width, then a shadow line over its outer edge.
    pDC->FillSolidRect(&m_rect, g_foSysColors.crFace);
    CRect inner = m_rect;
    inner.DeflateRect(m_nBorderWidth, m_nBorderWidth);
    pDC->FillRect(&inner, m_pBrush);
    pDC->Draw3dRect(&m_rect, g_foSysColors.crShadow, g_foSysColors.crShadow);
  }
  RestoreDC(pDC);
}

// The selection frames are drawn straight onto the context, outside PrepareDC's saved state.
void CFOColorCellObj::DrawSelection(CDC* pDC) {
  if (m_bHexagon) {
    HRGN region = CreateHexagonRegion();
    if (!region) return;
    FrameWithWidth(pDC, region, RGB(255, 255, 255), 3);
    // The black frame lies inside the 3-pixel white one; a white cell gets 2 black pixels, other
    // cells 1.
    FrameWithWidth(pDC, region, RGB(0, 0, 0), m_crColor == RGB(255, 255, 255) ? 2 : 1);
    ::DeleteObject(region);
  } else {
    FrameSelectedRect(pDC, m_rect);
  }
}

// ---- The palette ----

IMPLEMENT_SERIAL(CFODropPaletteControl, CObject, 0)

CFODropPaletteControl::CFODropPaletteControl()
    : m_rcCells(0, 0, 0, 0),
      m_rcPalette(0, 0, 0, 0),
      m_rcButtonArea(0, 0, 0, 0),
      m_rcCustomButton(0, 0, 0, 0),
      m_rcSeparator(0, 0, 0, 0),
      m_crSelected(RGB(0, 0, 0)),
      m_pHost(nullptr),
      m_bHideOnSelect(0),
      m_bCustomFrame(0),
      m_strCustomText("Custom..."),
      m_nColumns(16),
      m_nRows(9),
      m_bShowCustom(1),
      m_nMargin(5),
      m_nBorderStyle(2),
      m_nHexSize(0) {
  // The HSL fields start from black: hue 0, saturation 0, lightness 0.
  RgbToHsl(RGB(0, 0, 0), &m_dHue, &m_dSaturation, &m_dLightness);
  // The font is copied from the stock GUI font, or from ANSI_VAR_FONT as a fallback; if both fail,
  // m_font stays empty and Draw keeps the context's font.
  LOGFONTA lf{};
  HGDIOBJ stock = ::GetStockObject(DEFAULT_GUI_FONT);
  if (!stock) stock = ::GetStockObject(ANSI_VAR_FONT);
  if (stock && ::GetObject(stock, sizeof lf, &lf)) m_font.CreateFontIndirect(&lf);
}

CFODropPaletteControl::~CFODropPaletteControl() = default;

// A null rect gives an empty palette rectangle. The host is only used for invalidating, posting
// messages and hiding.
void CFODropPaletteControl::Create(CWnd* host, COLORREF selected, const RECT* rect, BOOL hideOnSelect) {
  m_rcPalette = rect ? CRect(*rect) : CRect(0, 0, 0, 0);
  m_pHost = host;
  m_crSelected = selected;
  m_bHideOnSelect = hideOnSelect;
  UpdateLayout();
}

// BuildCells must come first because it gives every cell its colour. The grey row is placed
// afterwards into what is left below the honeycomb.
void CFODropPaletteControl::Layout() {
  BuildCells();
  CRect inner = m_rcPalette;
  inner.DeflateRect(m_nMargin, m_nMargin);
  m_rcButtonArea.SetRectEmpty();
  if (m_bShowCustom) {
    // A palette of (0,0,200,230) with margin 5 gives an inner area of (5,5,195,225): the separator
    // covers y 203..207, the button y 207..225, and the cell area ends at 201.
    m_rcSeparator = CRect(inner.left, inner.bottom - 22, inner.right, inner.bottom - 18);
    m_rcCustomButton = CRect(inner.left, inner.bottom - 18, inner.right, inner.bottom);
    m_rcButtonArea = m_rcCustomButton;
    inner.bottom -= 24;
  }
  // The grey row gets its place here, after the button strip has taken its 24 pixels.
  SetCellRect(inner);
}

// The area is cut into 16 columns and 9 rows, but only the last row, y[8] to y[9], is used, for
// the grey cells.
void CFODropPaletteControl::SetCellRect(const CRect& rect) {
  m_rcCells = rect;
  int x[17], y[10];
  // The edges are truncated, so columns can differ by a pixel. With a width of 190 the edges are
  // 5, 16, 28 and so on.
  for (int i = 0; i <= 16; ++i) x[i] = rect.left + static_cast<int>(rect.Width() * 0.0625 * i);
  for (int j = 0; j <= 9; ++j) y[j] = static_cast<int>(rect.Height() * (1.0 / 9.0) * j) + rect.top;
  // Cells FIRST_GREY to FIRST_GREY + 15 are placed as rectangles here, and their colours come from
  // BuildCells.
  for (int c = 0; c < 16; ++c) m_cells[FIRST_GREY + c].SetRect(CRect(x[c], y[8], x[c + 1], y[9]));
}

// Returns degrees from -180 to 180, truncated toward zero. Since screen y grows downward, dx 0 and
// dy 10 give 90.
int CFODropPaletteControl::AngleOf(int dx, int dy) {
  return static_cast<int>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / 3.14159265358979);
}

// Takes hue in degrees and its parameters in the order hue, lightness, saturation. RgbToHsl, by
// contrast, returns hue as a fraction from 0 to 1.
COLORREF CFODropPaletteControl::HslToRgb(double hue, double lightness, double saturation) {
  const float L = static_cast<float>(lightness), S = static_cast<float>(saturation), H = static_cast<float>(hue);
  if (S == 0.0f) {
    BYTE grey = static_cast<BYTE>(L * 255.0f);
    return RGB(grey, grey, grey);
  }
  // In the first ring, L = 6/7 + 0.1 ≈ 0.957 and S = 1, so q = 1 and p ≈ 0.914. At hue 0 this
  // gives red 255 and green and blue 233, a pale red.
  const float q = L <= 0.5f ? L * (1.0f + S) : L + S - L * S;
  const float p = 2.0f * L - q;
  // Channels are truncated, not rounded. In the outer ring, L ≈ 0.243 gives q ≈ 0.486 and p = 0,
  // so red at hue 0 is 123.
  return RGB(HueToChannel(p, q, H + 120.0f), HueToChannel(p, q, H), HueToChannel(p, q, H - 120.0f));
}

// For pure red, max is 1 and min is 0, so lightness is 0.5, saturation is 1 / (2 - 1) = 1 and hue
// is 0. Any grey reports hue and saturation 0.
void CFODropPaletteControl::RgbToHsl(COLORREF color, double* hue, double* saturation, double* lightness) {
  const double r = GetRValue(color) / 255.0, g = GetGValue(color) / 255.0, b = GetBValue(color) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
  *lightness = (mx + mn) / 2.0;
  if (delta == 0.0) {
    *hue = *saturation = 0.0;
    return;
  }
  *saturation = *lightness < 0.5 ? delta / (mx + mn) : delta / (2.0 - mx - mn);
  // The sextant index, counted from the channel that is largest, is divided by 6 and wrapped to a
  // non-negative value.
  double h = r == mx ? (g - b) / delta : g == mx ? (b - r) / delta + 2.0 : (r - g) / delta + 4.0;
  h /= 6.0;
  if (h < 0) h += 1.0;
  *hue = h;
}

// The honeycomb fills a square cut from the palette, keeping 30 pixels free at the bottom. The
// longer side is trimmed equally on both ends.
void CFODropPaletteControl::BuildCells() {
  CRect area = m_rcPalette;
  area.bottom -= 30;
  const int w = area.Width(), h = area.Height();
  if (w > h) {
    area.left += (w - h) / 2;
    area.right -= (w - h) / 2;
  } else if (h > w) {
    area.top += (h - w) / 2;
    area.bottom -= (h - w) / 2;
  }
  // The size is chosen so 13 cells fit across: the centre plus 6 rings on each side. For a 200 x
  // 200 area, size = 200 / 13 + 1 = 16, with the centre at (100,100).
  const int size = area.Height() / 13 + 1;
  m_nHexSize = size;
  const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
  m_cells[0].SetColor(RGB(255, 255, 255));
  m_cells[0].SetHexagon(cx, cy, size);
  struct Step {
    double dx, dy;
  };
  // These are unit steps at 60-degree turns. Walking them k times each goes once around ring k.
  const Step sides[6] = {{-0.5, 0.8660254}, {-1, 0}, {-0.5, -0.8660254}, {0.5, -0.8660254}, {1, 0}, {0.5, 0.8660254}};
  int index = 1;
  for (int k = 1; k <= 6; ++k) {
    // Floating point: whole-number division would make every ring equally dark.
    const double lightness = (7.0 - k) / 7.0 + 0.1;
    // Each ring starts k cell sizes to the right of the centre. Ring k holds 6k cells, so cells 0
    // to 126 are the honeycomb.
    int x = cx + k * size, y = cy;
    for (const Step& side : sides) {
      // Both step parts are truncated: with size 16, the diagonal step is (8, 13) and the straight
      // step is (16, 0).
      const int sx = static_cast<int>(size * side.dx), sy = static_cast<int>(size * side.dy);
      for (int i = 0; i < k; ++i) {
        // The hue is the cell's angle around the centre, and saturation is always full.
        m_cells[index].SetColor(HslToRgb(AngleOf(x - cx, y - cy), lightness, 1.0));
        m_cells[index].SetHexagon(x, y, size);
        ++index;
        x += sx;
        y += sy;
      }
    }
  }
  // The face cell's colour can be matched by the selection but is never drawn or hit.
  m_cells[FACE_CELL].SetColor(g_foSysColors.crFace);
  for (int c = 0; c < 15; ++c) {
    // Fifteen greys from 240 down to 30 in steps of 15, then black in the last cell.
    const int g = 240 - 15 * c;
    m_cells[FIRST_GREY + c].SetColor(RGB(g, g, g));
  }
  m_cells[CELL_COUNT - 1].SetColor(RGB(0, 0, 0));
}

int CFODropPaletteControl::SelectedCellIndex() const {
  // Drawing and hit testing agree on the first cell of the colour, so the invisible face cell
  // wins over a grey of the same value.
  for (int i = 0; i < CELL_COUNT; ++i)
    if (m_cells[i].GetColor() == m_crSelected) return i;
  // -1 means no cell has the colour; Draw then shows it in the custom button's swatch.
  return -1;
}

// The order matters: background, border, cells, the selection frame over the cells, then the
// separator and button, and the focus frame last.
void CFODropPaletteControl::Draw(CDC* pDC) {
  CFont* oldFont = m_font.m_hObject ? pDC->SelectObject(&m_font) : nullptr;
  pDC->FillSolidRect(&m_rcPalette, g_foSysColors.crFace);
  CRect border = m_rcPalette;
  // DrawBorder gets a copy, because several styles move the rectangle they are given.
  DrawBorder(pDC, &border, m_nBorderStyle);
  for (int i = 0; i < CELL_COUNT; ++i)
    if (i != FACE_CELL) m_cells[i].Draw(pDC);  // the face cell has no place on screen
  const int selected = SelectedCellIndex();
  // The selection frame is drawn after all cells so neighbouring cells do not cover it.
  if (selected >= 0 && selected != FACE_CELL) m_cells[selected].DrawSelection(pDC);
  if (m_bShowCustom) {
    CRect groove = m_rcSeparator;
    groove.bottom -= 2;
    // Drawn on a 2-pixel-high band, this gives a shadow line above a white one.
    pDC->Draw3dRect(&groove, g_foSysColors.crShadow, RGB(255, 255, 255));
    DrawCustomButton(pDC, selected < 0);
  }
  if (m_bCustomFrame) DrawFocusFrame(pDC);
  if (oldFont) pDC->SelectObject(oldFont);
}

// m_rcButtonArea is reset on each draw and then also serves DrawFocusFrame and the invalidation in
// the notify methods.
void CFODropPaletteControl::DrawCustomButton(CDC* pDC, BOOL swatch) {
  // The previous button area is cleared first, since its width depends on whether the last draw
  // had a swatch.
  pDC->FillSolidRect(&m_rcButtonArea, g_foSysColors.crFace);
  m_rcButtonArea = m_rcCustomButton;
  CRect text = m_rcCustomButton;
  text.DeflateRect(2, 2);
  if (swatch) {
    // With the button's right edge at 195, the text ends at 170, the button area at 172, and the
    // swatch box spans 174 to 195.
    text.right = m_rcCustomButton.right - 25;
    m_rcButtonArea.right = m_rcCustomButton.right - 23;
  }
  pDC->SetTextColor(RGB(0, 0, 0));
  pDC->SetBkMode(TRANSPARENT);
  pDC->DrawText(m_strCustomText, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (swatch) {
    // The box is sunken; inside it, inset by 4, the selected colour sits in a shadow-framed
    // square.
    CRect box(m_rcCustomButton.right - 21, m_rcCustomButton.top, m_rcCustomButton.right, m_rcCustomButton.bottom);
    pDC->Draw3dRect(&box, g_foSysColors.crShadow, RGB(255, 255, 255));
    box.DeflateRect(4, 4);
    pDC->FillSolidRect(&box, m_crSelected);
    pDC->Draw3dRect(&box, g_foSysColors.crShadow, g_foSysColors.crShadow);
  }
}

void CFODropPaletteControl::DrawFocusFrame(CDC* pDC) { FrameSelectedRect(pDC, m_rcButtonArea); }

// Returns the cell hit, or null. A miss leaves the selected colour as it was but still repaints
// the previously selected cell.
CFOColorCellObj* CFODropPaletteControl::SelectAt(int x, int y) {
  int previous = -1, hit = -1;
  // One pass finds the first cell of the current colour and the first cell under the point,
  // ignoring the face cell, and stops once both are found.
  for (int i = 0; i < CELL_COUNT && (previous < 0 || hit < 0); ++i) {
    if (previous < 0 && m_cells[i].GetColor() == m_crSelected) previous = i;
    if (hit < 0 && i != FACE_CELL && m_cells[i].HitTest(x, y)) hit = i;
  }
  // The selection moves to the hit cell's colour, so any earlier cell of the same colour is the
  // one that gets framed.
  if (hit >= 0) m_crSelected = m_cells[hit].GetColor();
  if (m_pHost && m_pHost->m_hWnd) {
    for (int i : {hit, previous}) {
      if (i < 0 || i == FACE_CELL) continue;
      CRect r = m_cells[i].GetRect();
      // The rectangle grows by 2 pixels so the repaint covers the selection frame's edges.
      r.InflateRect(2, 2);
      m_pHost->InvalidateRect(&r, TRUE);
    }
  }
  return hit >= 0 ? &m_cells[hit] : nullptr;
}

// Nothing happens without a live host window. The message is posted, so the host handles it later.
void CFODropPaletteControl::OnColorSelected(WPARAM wParam, LPARAM lParam) {
  if (!m_pHost || !m_pHost->m_hWnd) return;
  // The button area is repainted because the swatch appears or disappears with the selected
  // colour.
  m_pHost->PostMessage(WM_PALETTE_COLOR_SELECTED, wParam, lParam);
  if (m_bShowCustom) m_pHost->InvalidateRect(&m_rcButtonArea, TRUE);
  if (m_bHideOnSelect) m_pHost->ShowWindow(SW_HIDE);
}

void CFODropPaletteControl::OnCustomSelected(WPARAM wParam, LPARAM lParam) {
  if (!m_pHost || !m_pHost->m_hWnd) return;
  m_pHost->PostMessage(WM_PALETTE_CUSTOM_SELECTED, wParam, lParam);
  if (m_bShowCustom) m_pHost->InvalidateRect(&m_rcButtonArea, TRUE);
  if (m_bHideOnSelect) m_pHost->ShowWindow(SW_HIDE);
}

BOOL CFODropPaletteControl::SaveToFile(LPCSTR path) {
  // A null or empty path fails before any file is made.
  if (!path || !*path) return FALSE;
  // The program's one output rule: a fresh file beside the final name, written through its own
  // descriptor and renamed only when complete and still ours.
  TemporaryOutputFile output;
  FILE_ERROR error;
  if (!output.Create(path, &error)) return FALSE;
  // The file object is made with new because ReleaseFile deletes it.
  auto* file = new CFile;
  if (!file->OpenDescriptor(output.Descriptor(), path)) {
    delete file;
    return FALSE;
  }
  try {
    CArchive ar(file, CArchive::store);
    CWaitCursor wait;
    Serialize(ar);
    ar.Close();
    // Closing writes what is still buffered, so its failure is a failed save too.
    ReleaseFile(file, FALSE);
  } catch (CException* e) {
    e->Delete();
    ReleaseFile(file, TRUE);
    return FALSE;
  }
  // The result is Commit's: a failure there fails the save even though the archive was written.
  return output.Commit(&error) ? TRUE : FALSE;
}

// An empty file loads nothing and still succeeds, leaving the palette as it was.
BOOL CFODropPaletteControl::LoadFromFile(LPCSTR path) {
  auto* file = new CFile;
  if (!path || !file->Open(path, CFile::modeRead)) {
    delete file;
    return FALSE;
  }
  try {
    CArchive ar(file, CArchive::load);
    CWaitCursor wait;
    // The length is checked before reading so an empty file is not read as an archive.
    if (file->GetLength() != 0) Serialize(ar);
    ar.Close();
  } catch (CException* e) {
    e->Delete();
    ReleaseFile(file, TRUE);
    return FALSE;
  }
  ReleaseFile(file, FALSE);
  return TRUE;
}

// Ends the use of a file object: closed (or aborted) and the object freed; the file stays.
void CFODropPaletteControl::ReleaseFile(CFile* file, BOOL abort) {
  // A null file is ignored.
  if (!file) return;
  // Abort closes without raising errors, which suits the failure paths. Close can raise a
  // CFileException, which SaveToFile catches.
  if (abort)
    file->Abort();
  else
    file->Close();
  delete file;
}

// Draw3dRect draws one-pixel lines, with the first colour on the top and left edges and the second
// on the bottom and right. Styles outside 1 to 16 draw nothing.
void CFODropPaletteControl::DrawBorder(CDC* pDC, CRect* rect, int style) {
  const COLORREF F = g_foSysColors.crFace, S = g_foSysColors.crShadow, D = g_foSysColors.crDkShadow,
                 H = g_foSysColors.crHighlight, L = g_foSysColors.crLight, W = RGB(255, 255, 255),
                 K = g_foSysColors.crBlack;
  struct Line {
    COLORREF topLeft, bottomRight;
    int inset;  // styles 1 to 4: from the rectangle (negative: outside it)
  };
  auto draw = [pDC](const CRect& r, COLORREF tl, COLORREF br) { pDC->Draw3dRect(&r, tl, br); };
  if (style >= 1 && style <= 4) {
    // This is how many entries of lines each of styles 1 to 4 uses.
    static const int kLines[4] = {2, 2, 4, 4};
    Line lines[4];
    switch (style) {
      case 1:
        lines[0] = {K, W, 0};
        // The inset of -1 puts style 1's second line one pixel outside the rectangle.
        lines[1] = {S, F, -1};
        break;
      case 2:
        lines[0] = {W, K, 0};
        lines[1] = {F, S, 1};
        break;
      case 3:
        lines[0] = {S, W, 0};
        lines[1] = {K, F, 1};
        lines[2] = {W, K, 3};
        lines[3] = {F, S, 4};
        break;
      default:
        lines[0] = {W, K, 0};
        lines[1] = {F, S, 1};
        lines[2] = {S, W, 3};
        lines[3] = {K, F, 4};
        break;
    }
    // For style 4, lines are drawn at insets 0, 1, 3 and 4, so the ring at inset 2 keeps the face
    // fill.
    for (int i = 0; i < kLines[style - 1]; ++i) {
      CRect r = *rect;
      r.DeflateRect(lines[i].inset, lines[i].inset);
      draw(r, lines[i].topLeft, lines[i].bottomRight);
    }
    // Style 1 hands back the rectangle its outer line was drawn on; the others leave it as it was.
    if (style == 1) rect->InflateRect(1, 1);
    return;
  }
  // Styles 5 to 16 draw on the caller's rectangle, moving it inward between lines. An outline is
  // one colour all round.
  struct Ring {
    COLORREF topLeft, bottomRight;
  };
  // After the first ring, each ring moves the caller's rectangle inward by one pixel. Style 10's
  // three rings leave it 2 pixels smaller on each side.
  std::vector<Ring> rings;
  switch (style) {
    case 5:
      rings = {{S, H}, {D, L}};
      break;
    case 6:
      rings = {{S, H}};
      break;
    case 7:
      rings = {{H, S}};
      break;
    case 8:
      rings = {{H, D}, {L, S}};
      break;
    case 9:
      rings = {{D, D}, {D, D}};
      break;
    case 10:
      rings = {{H, D}, {K, K}, {D, H}};
      break;
    case 11:
      rings = {{H, S}, {K, K}, {S, H}};
      break;
    case 12:
      rings = {{H, D}, {D, H}};
      break;
    case 13:
      rings = {{H, S}, {S, H}};
      break;
    case 14:
      rings = {{S, H}, {H, S}};
      break;
    case 15:
      rings = {{S, H}, {D, D}, {H, S}};
      break;
    case 16:
      rings = {{D, D}};
      break;
    default:
      return;
  }
  // The first ring is drawn on the rectangle as given.
  for (size_t i = 0; i < rings.size(); ++i) {
    if (i > 0) rect->DeflateRect(1, 1);
    draw(*rect, rings[i].topLeft, rings[i].bottomRight);
  }
}
