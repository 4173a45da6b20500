/*
 * Turns a text string into a row of segment glyphs and paints them into a static control.
 * MakeGlyph maps each character to a mask and a glyph type, and that type's BuildSegments builds
 * its segments from the design-unit outline tables, mirroring shared outlines for the other sides.
 * OnPaint rebuilds the glyphs when the text has changed and scales the summed design widths and
 * the height of 83 into the client rectangle. Each glyph then fills every segment with the lit or
 * unlit pen and brush, chosen by that segment's mask bit. Curve points in an outline are not drawn
 * as given: Draw fits cubic control points through them with FitBezierThroughPoints.
 */
#include "controls/Digistring.h"

#include <cmath>

#include "controls/MemDC.h"

namespace {

// Every glyph has this design height; Draw and OnPaint divide pixel heights by it to get the
// vertical scale.
constexpr int kGlyphHeight = 83;
// Mirroring top to bottom maps y to 82 - y, so a top bar at y 4..11 becomes a bottom bar at y
// 71..78.
constexpr int kLastY = kGlyphHeight - 1;

// The code is the GDI path point type that says how this point joins the previous one.
struct OutlinePoint {
  int x, y;
  BYTE code;
};
using Outline = std::vector<OutlinePoint>;

// B points are not Bezier control points here; Draw treats them as points the fitted curve should
// pass near.
constexpr BYTE M = PT_MOVETO, L = PT_LINETO, B = PT_BEZIERTO;

// Outline tables in design units.
const Outline kS7Top = {{5, 4, M}, {12, 11, L}, {36, 11, L}, {43, 4, L}};
const Outline kS7UpperLeft = {{4, 6, M}, {4, 40, L}, {11, 36, L}, {11, 13, L}};
const Outline kS7Middle = {{6, 41, M}, {14, 45, L}, {34, 45, L}, {42, 41, L}, {34, 37, L}, {14, 37, L}};
const Outline kC7Top = {{6, 4, M}, {5, 5, B}, {5, 6, B}, {8, 9, B}, {12, 11, L}, {36, 11, L}, {39, 4, L}};
const Outline kC7UpperLeft = {{4, 9, M}, {4, 39, L}, {6, 40, B}, {7, 40, B}, {9, 38, B}, {11, 36, L}, {11, 12, L}};
const Outline kC7UpperRight = {{37, 36, M}, {39, 38, B}, {41, 40, B}, {42, 40, L}, {44, 39, L},
                               {44, 6, L},  {42, 4, B},  {41, 4, B},  {39, 8, B},  {37, 12, L}};
const Outline kC7Middle = {{8, 41, M}, {12, 45, L}, {36, 45, L}, {40, 41, L}, {36, 37, L}, {12, 37, L}};
const Outline kS14K0 = {{20, 13, M}, {20, 36, L}, {24, 40, L}, {28, 36, L}, {28, 13, L}};
const Outline kS14K1 = {{5, 5, M}, {15, 35, L}, {20, 37, L}, {18, 25, L}};
const Outline kS14K2 = {{6, 41, M}, {14, 45, L}, {18, 45, L}, {22, 41, L}, {18, 37, L}, {14, 37, L}};
const Outline kS14K3 = {{4, 7, M}, {4, 40, L}, {11, 36, L}, {11, 26, L}};
const Outline kS14K4 = {{6, 4, M}, {11, 11, L}, {37, 11, L}, {42, 4, L}};
const Outline kC14K0 = {{20, 12, M}, {20, 25, L}, {22, 36, B}, {23, 39, B}, {24, 40, B}, {25, 39, B}, {26, 36, B},
                        {28, 25, L}, {28, 12, L}, {26, 10, B}, {24, 9, B},  {22, 10, B}, {20, 12, L}};
const Outline kC14K1 = {{10, 10, M}, {10, 13, B}, {11, 20, B}, {13, 28, B}, {21, 38, L},
                        {21, 37, L}, {19, 26, B}, {15, 16, B}, {11, 10, B}, {10, 10, L}};
const Outline kC14K2 = {{8, 41, M}, {12, 45, L}, {16, 45, L}, {23, 41, L}, {16, 37, L}, {12, 37, L}};
const Outline kC14K3 = {{4, 7, M},   {4, 39, L},  {5, 40, B}, {6, 40, B}, {9, 37, B},
                        {11, 33, B}, {11, 25, L}, {9, 14, B}, {5, 6, B},  {4, 7, L}};
const Outline kC14K4 = {{8, 4, M},   {7, 5, B},  {7, 6, B},  {9, 8, B},  {12, 9, B},  {14, 11, L},
                        {19, 11, L}, {21, 9, B}, {24, 7, B}, {27, 9, B}, {29, 11, L}, {34, 11, L},
                        {36, 9, B},  {39, 8, B}, {41, 6, B}, {41, 5, B}, {40, 4, L}};
// CDigiColonDotChar lights these by mask bits 0 to 2. MakeGlyph's 0x04 for '.' lights only the
// bottom square (y 68..77), and its 0x03 for ':' lights the two at y 23 and 50.
const Outline kSquares[3] = {{{4, 23, M}, {4, 32, L}, {13, 32, L}, {13, 23, L}},
                             {{4, 50, M}, {4, 59, L}, {13, 59, L}, {13, 50, L}},
                             {{4, 68, M}, {4, 77, L}, {13, 77, L}, {13, 68, L}}};

// These are bit flags, so kBoth applies both reflections.
enum Mirror { kNone = 0, kLeftRight = 1, kTopBottom = 2, kBoth = 3 };

// Reflects each point about the glyph's vertical centre line x = a and/or its middle row. With
// width 49, a is 24 and x maps to 48 - x, so the upper left bar at x 4..11 becomes x 37..44 on the
// right.
CDigiSegment MakeSegment(const Outline& outline, int mirror, int width) {
  const int a = (width - 1) / 2;
  std::vector<POINT> points;
  std::vector<BYTE> types;
  for (const auto& p : outline) {
    POINT q{p.x, p.y};
    if (mirror & kLeftRight) q.x = 2 * a - q.x;
    if (mirror & kTopBottom) q.y = kLastY - q.y;
    points.push_back(q);
    types.push_back(p.code);
  }
  CDigiSegment segment;
  segment.Set(points.data(), types.data(), static_cast<int>(points.size()));
  return segment;
}

// The index is the one MakeGlyph computes: 0 for space, 1 to 10 for the digits 0 to 9, and 11 for
// minus. Bit i of the chosen mask lights m_SegmentArray[i].
constexpr BYTE kSevenSegmentMasks[12] = {0x00, 0x77, 0x24, 0x5D, 0x6D, 0x2E, 0x6B, 0x7B, 0x25, 0x7F, 0x6F, 0x08};
// Indexes 0 to 11 follow the same order as the seven-segment table; 12 to 37 are A to Z (12 + ch -
// 'A'), 38 is '*' and 39 is '+'.
constexpr WORD kFourteenSegmentMasks[40] = {
    0x0000, 0x3F00, 0x1800, 0x36C0, 0x3CC0, 0x19C0, 0x2DC0, 0x2FC0, 0x3800, 0x3FC0, 0x3DC0, 0x00C0,  // space, 0-9, -
    0x3BC0, 0x3CA1, 0x2700, 0x3C21, 0x27C0, 0x23C0, 0x2F80, 0x1BC0, 0x2421, 0x1E00, 0x0354, 0x0700, 0x1B06,  // A-M
    0x1B12, 0x3F00, 0x33C0, 0x3F10, 0x33D0, 0x2DC0, 0x2021, 0x1F00, 0x030C, 0x1B18, 0x001E, 0x11E0, 0x240C,  // N-Z
    0x00FF, 0x00E1};                                                                                         // * +

// These caps bound the secant search in BezierFitError and each coordinate's step loop in
// FitBezierThroughPoints.
constexpr int kMaxSecantRounds = 100;
constexpr int kMaxStepsPerCoordinate = 1000;

// Per axis polynomial coefficients a0..a3 of the cubic over t in -1..1.
void Coefficients(const double p0[2], const double c1[2], const double c2[2], const double p3[2], double a[2][4]) {
  // This is the cubic Bezier rewritten in powers of t, with t = -1 at p0 and t = 1 at p3. Check at
  // t = 1: a0 + a1 + a2 + a3 = (p0 + p3)/2 + (p3 - p0)/2 = p3.
  for (int k = 0; k < 2; ++k) {
    double a3 = (p3[k] - p0[k] + 3 * (c1[k] - c2[k])) / 8;
    double a2 = 3 * (p0[k] + p3[k] - c1[k] - c2[k]) / 8;
    a[k][3] = a3;
    a[k][2] = a2;
    a[k][1] = (p3[k] - p0[k]) / 2 - a3;
    a[k][0] = (p0[k] + p3[k]) / 2 - a2;
  }
}

}  // namespace

// ---- segments ----

void CDigiSegment::Set(const POINT* points, const BYTE* types, int count) {
  // Both arrays must hold count entries; m_nCount is kept equal to the vector sizes, which Draw
  // relies on for indexing.
  m_paPoints.assign(points, points + count);
  m_paTypes.assign(types, types + count);
  m_nCount = count;
}

void CDigiSegment::Draw(CDC* pDC, double x0, double y0, double x1, double y1, int width) const {
  // Pixels per design unit on each axis; width is the glyph's design width, for example 49.
  const double sx = (x1 - x0) / width;
  const double sy = (y1 - y0) / kGlyphHeight;
  std::vector<POINT> device(static_cast<size_t>(m_nCount));
  for (int i = 0; i < m_nCount; ++i) {
    // Curve points get no device position because they are only fitting targets. Their entries in
    // device stay zero and are never read.
    if (m_paTypes[i] == PT_BEZIERTO) continue;
    device[i].x = static_cast<LONG>(x0 + sx * m_paPoints[i].x + 0.5);
    device[i].y = static_cast<LONG>(y0 + sy * m_paPoints[i].y + 0.5);
  }
  // Between BeginPath and EndPath, these calls add figures to the path instead of drawing.
  for (int i = 0; i < m_nCount;) {
    switch (m_paTypes[i]) {
      case PT_MOVETO:
        pDC->MoveTo(device[i]);
        ++i;
        break;
      case PT_LINETO:
        pDC->LineTo(device[i]);
        ++i;
        break;
      case PT_BEZIERTO: {
        // k counts the run of consecutive curve points. The point before the run is the curve's
        // start and the point after it is the curve's end.
        int k = 0;
        while (i + k < m_nCount && m_paTypes[i + k] == PT_BEZIERTO) ++k;
        if (i == 0 || i + k >= m_nCount) return;  // a curve needs a start and an end point
        // The start, the k curve points and the end, in unrounded pixels. For kC7Top the run is k
        // = 3 at i = 1, so pts comes from points 0 to 4 and the curve ends on point 4, the L
        // point.
        std::vector<double[2]> pts(static_cast<size_t>(k + 2));
        for (int n = 0; n < k + 2; ++n) {
          pts[n][0] = x0 + sx * m_paPoints[i - 1 + n].x;
          pts[n][1] = y0 + sy * m_paPoints[i - 1 + n].y;
        }
        double c1[2], c2[2];
        FitBezierThroughPoints(pts.data(), k + 2, c1, c2);
        // Only the fitted controls are rounded here; the end point is the device point already
        // rounded above.
        POINT curve[3] = {{static_cast<LONG>(c1[0] + 0.5), static_cast<LONG>(c1[1] + 0.5)},
                          {static_cast<LONG>(c2[0] + 0.5), static_cast<LONG>(c2[1] + 0.5)},
                          device[i + k]};
        pDC->PolyBezierTo(curve, 3);
        // This skips the curve points and the end point, so the end point is never drawn a second
        // time as a LineTo.
        i += k + 1;
        break;
      }
      // Any other point type is passed over without adding anything to the path.
      default:
        ++i;
    }
  }
}

// ---- curve fitting ----

void BezierDistanceTerms(const double a[2][4], double t, const double q[2], double* d, double* f) {
  double dist = 0, dot = 0;
  for (int k = 0; k < 2; ++k) {
    // The polynomial is evaluated in Horner form, and db is its derivative. A zero of the dot term
    // marks a stationary point of the distance, which is where the nearest point lies.
    double b = a[k][0] + t * (a[k][1] + t * (a[k][2] + t * a[k][3]));
    double db = a[k][1] + t * (2 * a[k][2] + t * 3 * a[k][3]);
    dist += (b - q[k]) * (b - q[k]);
    dot += (b - q[k]) * db;
  }
  *d = dist;
  *f = dot;
}

double BezierFitError(const double (*points)[2], int count, const double c1[2], const double c2[2]) {
  // m is the index of the last point and inner is the number of points between the ends. With 2
  // points or fewer there is nothing to fit and the error is 0.
  const int m = count - 1;
  const int inner = m - 1;
  if (inner <= 0) return 0;
  double a[2][4];
  Coefficients(points[0], c1, c2, points[m], a);
  // With 3 inner points the step is 0.2, giving 11 samples from -1 to 1.
  const double step = 1.0 / (inner + 2);
  double sum = 0;
  for (int n = 1; n <= inner; ++n) {
    const double* q = points[n];
    double bestT = -1, bestD = 0, f = 0;
    bool first = true;
    // The bound of 1.01 keeps the sample at t = 1 even if the summed steps round slightly above 1.
    for (double t = -1; t <= 1.01; t += step) {
      double d;
      BezierDistanceTerms(a, t, q, &d, &f);
      if (first || d < bestD) {
        bestD = d;
        bestT = t;
        first = false;
      }
      if (d == 0) break;
    }
    // An exact hit on a sample skips the refinement and adds 0.
    double last = bestD;
    if (bestD != 0) {
      double tPrev = bestT, fPrev, d;
      BezierDistanceTerms(a, tPrev, q, &d, &fPrev);
      // The second secant point is one step above the best sample, or one step below 1 if that
      // would pass the end.
      double t = bestT + step;
      if (t > 1) t = 1 - step;
      for (int round = 0; round < kMaxSecantRounds; ++round) {
        double fNow;
        BezierDistanceTerms(a, t, q, &d, &fNow);
        last = d;
        if (d == 0 || fNow == 0) break;
        // This is the secant step toward f = 0. When both f values are equal it would divide by
        // zero, so it takes the midpoint instead.
        double tNew = fNow == fPrev ? (t + tPrev) / 2 : (fNow * tPrev - t * fPrev) / (fNow - fPrev);
        tNew = std::clamp(tNew, -1.0, 1.0);
        // The loop stops once t moves less than 0.001. The value summed is the distance at the
        // last t evaluated.
        if (std::fabs(tNew - t) < 0.001) break;
        tPrev = t;
        fPrev = fNow;
        t = tNew;
      }
    }
    // The error is the sum of squared distances, in pixels squared, over the inner points.
    sum += last;
  }
  return sum;
}

void FitBezierThroughPoints(const double (*points)[2], int count, double c1[2], double c2[2]) {
  const int m = count - 1;
  const int k = m - 1;
  for (int axis = 0; axis < 2; ++axis) {
    // The start guess puts points[1] midway between the start and c1, and points[k] midway between
    // c2 and the end. For kC7Top in design x, c1 = 2*5 - 6 = 4 and c2 = 2*8 - 12 = 4.
    c1[axis] = 2 * points[1][axis] - points[0][axis];
    c2[axis] = 2 * points[k][axis] - points[m][axis];
  }
  double best = BezierFitError(points, count, c1, c2);
  struct Coordinate {
    double* value;
    double anchor;
  };
  // Each control coordinate is paired with the same coordinate of its own end point. Searching
  // moves it along its offset from that anchor.
  const Coordinate coordinates[4] = {
      {&c1[0], points[0][0]}, {&c1[1], points[0][1]}, {&c2[0], points[m][0]}, {&c2[1], points[m][1]}};
  for (int pass = 0; pass < 2; ++pass) {
    for (const Coordinate& c : coordinates) {
      double h = 0.5;
      double saved = *c.value;
      // Each step scales the distance from the anchor by 1 + h. A coordinate equal to its anchor
      // cannot move, gives an equal error and ends its search.
      for (int steps = 0; std::fabs(h) >= 0.01 && steps < kMaxStepsPerCoordinate; ++steps) {
        *c.value = *c.value + h * (*c.value - c.anchor);
        double e = BezierFitError(points, count, c1, c2);
        if (e == best) break;
        // A worse error restores the last good value and reverses and shrinks the step: 0.5,
        // -0.167, 0.056, -0.019, and then 0.006 ends the loop. An improvement keeps the same h.
        if (e > best) {
          *c.value = saved;
          h /= -3;
        } else {
          best = e;
          saved = *c.value;
        }
      }
    }
  }
}

// ---- glyphs ----

void CDigiChar::BuildSegments(WORD wMask, int) { m_wMask = wMask; }

// Pens and brushes are selected per segment and not restored here; OnPaint restores the originals
// afterwards.
void CDigiChar::PaintGlyph(CDC* pDC, double x0, double y0, double x1, double y1, CPen* pOffPen, CPen* pOnPen,
                           CBrush* pOffBrush, CBrush* pOnBrush) const {
  // Segment i follows bit i of the mask, so the order of m_SegmentArray must match the mask
  // tables.
  for (size_t i = 0; i < m_SegmentArray.size(); ++i) {
    const bool lit = (m_wMask >> i) & 1;
    pDC->SelectObject(lit ? pOnBrush : pOffBrush);
    pDC->SelectObject(lit ? pOnPen : pOffPen);
    // Draw only adds to the path; StrokeAndFillPath then outlines it with the pen and fills it
    // with the brush.
    pDC->BeginPath();
    m_SegmentArray[i].Draw(pDC, x0, y0, x1, y1, m_Width);
    pDC->EndPath();
    pDC->StrokeAndFillPath();
  }
}

CDigi7Segment::CDigi7Segment() {
  // These are design units; OnPaint adds up GetWidth over all glyphs to scale them horizontally.
  m_Width = 49;
  m_NSegments = 7;
}

// The push order is top, upper left, upper right, middle, lower left, lower right, bottom, which
// makes each mask bit index one segment. The straight style mirrors one left bar for all four
// sides, while the curved style has its own right bar.
void CDigi7Segment::BuildSegments(WORD wMask, int style) {
  const bool curved = style & CDigistring::DIGI_CURVED_SEGMENTS;
  m_SegmentArray.clear();
  if (curved) {
    m_SegmentArray.push_back(MakeSegment(kC7Top, kNone, m_Width));
    m_SegmentArray.push_back(MakeSegment(kC7UpperLeft, kNone, m_Width));
    m_SegmentArray.push_back(MakeSegment(kC7UpperRight, kNone, m_Width));
    m_SegmentArray.push_back(MakeSegment(kC7Middle, kNone, m_Width));
    m_SegmentArray.push_back(MakeSegment(kC7UpperLeft, kTopBottom, m_Width));
    m_SegmentArray.push_back(MakeSegment(kC7UpperRight, kTopBottom, m_Width));
    m_SegmentArray.push_back(MakeSegment(kC7Top, kTopBottom, m_Width));
  } else {
    m_SegmentArray.push_back(MakeSegment(kS7Top, kNone, m_Width));
    m_SegmentArray.push_back(MakeSegment(kS7UpperLeft, kNone, m_Width));
    m_SegmentArray.push_back(MakeSegment(kS7UpperLeft, kLeftRight, m_Width));
    m_SegmentArray.push_back(MakeSegment(kS7Middle, kNone, m_Width));
    m_SegmentArray.push_back(MakeSegment(kS7UpperLeft, kTopBottom, m_Width));
    m_SegmentArray.push_back(MakeSegment(kS7UpperLeft, kBoth, m_Width));
    m_SegmentArray.push_back(MakeSegment(kS7Top, kTopBottom, m_Width));
  }
  m_wMask = wMask;
}

CDigi14Segment::CDigi14Segment() {
  m_Width = 49;
  m_NSegments = 14;
}

void CDigi14Segment::BuildSegments(WORD wMask, int style) {
  const bool curved = style & CDigistring::DIGI_CURVED_SEGMENTS;
  // The five shared outlines come in their curved or straight form; layout refers to them by
  // position in this array.
  const Outline* k[5] = {curved ? &kC14K0 : &kS14K0, curved ? &kC14K1 : &kS14K1, curved ? &kC14K2 : &kS14K2,
                         curved ? &kC14K3 : &kS14K3, curved ? &kC14K4 : &kS14K4};
  // Each entry gives, by segment index and so by mask bit, which outline to use and how it is
  // mirrored.
  static const struct {
    int outline;
    int mirror;
  } layout[14] = {{0, kNone},      {1, kNone}, {1, kLeftRight}, {1, kTopBottom}, {1, kBoth},
                  {0, kTopBottom}, {2, kNone}, {2, kLeftRight}, {3, kNone},      {3, kTopBottom},
                  {4, kTopBottom}, {3, kBoth}, {3, kLeftRight}, {4, kNone}};
  m_SegmentArray.clear();
  for (const auto& l : layout) m_SegmentArray.push_back(MakeSegment(*k[l.outline], l.mirror, m_Width));
  m_wMask = wMask;
}

CDigiColonDotChar::CDigiColonDotChar() {
  // The colon and point glyph is 18 units wide, so it takes less of the row than the digits' 49.
  m_Width = 18;
  m_NSegments = 3;
}

void CDigiColonDotChar::BuildSegments(WORD wMask, int) {
  m_SegmentArray.clear();
  for (const auto& square : kSquares) m_SegmentArray.push_back(MakeSegment(square, kNone, m_Width));
  m_wMask = wMask;
}

// ---- the display ----

CDigistring::CDigistring()
    : m_strText("EMPTY"),
      m_bDirty(TRUE),
      m_OffColor(RGB(0, 52, 0)),
      m_OnColor(RGB(0, 255, 0)),
      m_BackColor(RGB(0, 0, 0)),
      m_DispStyle(DIGI_KEEP_ASPECT) {}

CDigistring::~CDigistring() {}

BEGIN_MESSAGE_MAP(CDigistring, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CDigistring::SetDisplayText(LPCSTR lpszText) {
  // A null text raises an OLE exception instead of clearing the display.
  if (lpszText == NULL) AfxThrowOleException(E_FAIL);
  // Only a changed text marks the glyphs dirty. Before the window exists, nothing is invalidated,
  // and the first paint builds the glyphs.
  if (m_strText.Compare(lpszText) != 0) {
    m_strText = lpszText;
    m_bDirty = TRUE;
    if (m_hWnd) Invalidate(TRUE);
  }
}

// Returns false for any character it has no glyph for; RebuildGlyphs drops those characters.
bool CDigistring::MakeGlyph(char ch, CDigiChar* out) const {
  int index = -1;
  bool digitKind = false;
  if (ch >= '0' && ch <= '9') {
    index = 1 + (ch - '0');
    digitKind = true;
  } else if (ch == ' ') {
    index = 0;
    digitKind = true;
  } else if (ch == '-') {
    index = 11;
    digitKind = true;
  }
  // Digits, space and minus follow the style's choice of seven or fourteen segments.
  if (digitKind) {
    if (m_DispStyle & DIGI_FOURTEEN_SEGMENT) {
      CDigi14Segment glyph;
      // Assigning into the base object copies the width, mask and built segments, which is all
      // PaintGlyph and GetWidth use.
      glyph.BuildSegments(kFourteenSegmentMasks[index], m_DispStyle);
      *out = glyph;
    } else {
      CDigi7Segment glyph;
      glyph.BuildSegments(kSevenSegmentMasks[index], m_DispStyle);
      *out = glyph;
    }
    return true;
  }
  // Letters and '*' and '+' always use fourteen segments, even in seven-segment style. For
  // example, 'C' gives index 12 + 2 = 14.
  if ((ch >= 'A' && ch <= 'Z') || ch == '*' || ch == '+') {
    index = ch == '*' ? 38 : ch == '+' ? 39 : 12 + (ch - 'A');
    CDigi14Segment glyph;
    glyph.BuildSegments(kFourteenSegmentMasks[index], m_DispStyle);
    *out = glyph;
    return true;
  }
  // The third argument here is the mask of lit squares.
  if (ch == '.' || ch == ':') {
    CDigiColonDotChar glyph;
    glyph.BuildSegments(ch == '.' ? 0x04 : 0x03, m_DispStyle);
    *out = glyph;
    return true;
  }
  return false;
}

// Rebuilding from scratch means a character with no glyph takes no width at all.
void CDigistring::RebuildGlyphs() {
  m_CharArray.clear();
  // The glyphs are upper case only; the text is kept as it is shown.
  m_strText.MakeUpper();
  for (int i = 0; i < m_strText.GetLength(); ++i) {
    CDigiChar glyph;
    // The copy is added only when MakeGlyph filled it.
    if (MakeGlyph(m_strText[i], &glyph)) m_CharArray.push_back(glyph);
  }
  m_bDirty = FALSE;
}

// No erasing is done here; OnPaint draws everything through the memory context.
BOOL CDigistring::OnEraseBkgnd(CDC*) { return FALSE; }

void CDigistring::OnPaint() {
  CPaintDC dc(this);
  CRect rect;
  GetClientRect(&rect);
  dc.SetBkColor(m_BackColor);
  CMemDC memDC(&dc, &rect);

  CBrush offBrush(m_OffColor), onBrush(m_OnColor);
  // Each pen channel is 75% glyph colour and 25% background. With the defaults on black, the lit
  // pen's green is 0.75 * 255 = 191 and the unlit pen's is 0.75 * 52 = 39.
  auto mix = [&](COLORREF c, int shift) {
    return static_cast<int>(0.75 * ((c >> shift) & 0xFF) + 0.25 * ((m_BackColor >> shift) & 0xFF));
  };
  CPen offPen(PS_SOLID, 1, RGB(mix(m_OffColor, 0), mix(m_OffColor, 8), mix(m_OffColor, 16)));
  CPen onPen(PS_SOLID, 1, RGB(mix(m_OnColor, 0), mix(m_OnColor, 8), mix(m_OnColor, 16)));
  // These selections only capture the original brush and pen for restoring at the end; PaintGlyph
  // selects its own per segment.
  CBrush* pOldBrush = memDC.SelectObject(&onBrush);
  CPen* pOldPen = memDC.SelectObject(&offPen);

  // Glyphs must exist before the total width is measured.
  if (m_bDirty) RebuildGlyphs();

  // For "12:30" in seven segments, the total is 4 * 49 + 18 = 214 design units.
  int total = 0;
  for (const auto& glyph : m_CharArray) total += glyph.GetWidth();
  // With no glyphs, either because the text is empty or has no supported characters, only the
  // background is drawn.
  if (total > 0) {
    double sx = static_cast<double>(rect.Width()) / total;
    double sy = static_cast<double>(rect.Height()) / kGlyphHeight;
    double x0 = 0, y0 = 0;
    // With the aspect kept, both scales take the smaller one and the row is centred. For a 428 x
    // 83 client, sx 2 and sy 1 become 1, giving x0 = (428 - 214) / 2 = 107 and y0 = 0. Without it,
    // the glyphs stretch to fill both directions.
    if (m_DispStyle & DIGI_KEEP_ASPECT) {
      sx = sy = std::min(sx, sy);
      x0 = (rect.Width() - total * sx) / 2;
      y0 = (rect.Height() - kGlyphHeight * sy) / 2;
    }
    for (const auto& glyph : m_CharArray) {
      glyph.PaintGlyph(&memDC, x0, y0, x0 + glyph.GetWidth() * sx, y0 + kGlyphHeight * sy, &offPen, &onPen, &offBrush,
                       &onBrush);
      x0 += glyph.GetWidth() * sx;
    }
  }
  memDC.SelectObject(pOldPen);
  memDC.SelectObject(pOldBrush);
}
