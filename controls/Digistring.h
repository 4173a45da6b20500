// A static control that shows short text as lit and unlit segments (seven- and fourteen-segment
// glyphs, colon and point), scaled into the control.
#pragma once

#include <vector>

#include "platform/mfc/afxwin.h"

// One segment outline in design units (glyph height 83), with a drawing code per point.
class CDigiSegment {
 public:
  CDigiSegment() = default;
  void Set(const POINT* points, const BYTE* types, int count);
  // Adds the outline, scaled into (x0, y0)-(x1, y1), to the context's current path.
  void Draw(CDC* pDC, double x0, double y0, double x1, double y1, int width) const;

  int m_nCount = 0;
  std::vector<POINT> m_paPoints;
  std::vector<BYTE> m_paTypes;
};

class CDigiChar {
 public:
  CDigiChar() = default;
  virtual ~CDigiChar() = default;
  virtual void BuildSegments(WORD wMask, int style);
  void PaintGlyph(CDC* pDC, double x0, double y0, double x1, double y1, CPen* pOffPen, CPen* pOnPen, CBrush* pOffBrush,
                  CBrush* pOnBrush) const;
  int GetWidth() const { return m_Width; }
  WORD GetMask() const { return m_wMask; }
  int GetSegmentCount() const { return m_NSegments; }
  const std::vector<CDigiSegment>& GetSegments() const { return m_SegmentArray; }

 protected:
  int m_Width = 49;
  WORD m_wMask = 0;
  std::vector<CDigiSegment> m_SegmentArray;
  int m_NSegments = 0;
};

class CDigi7Segment : public CDigiChar {
 public:
  CDigi7Segment();
  void BuildSegments(WORD wMask, int style) override;
};

class CDigi14Segment : public CDigiChar {
 public:
  CDigi14Segment();
  void BuildSegments(WORD wMask, int style) override;
};

class CDigiColonDotChar : public CDigiChar {
 public:
  CDigiColonDotChar();
  void BuildSegments(WORD wMask, int style) override;
};

// The two inner control points of a cubic that starts at points[0], ends at points[count - 1] and
// passes near the points between.
void FitBezierThroughPoints(const double (*points)[2], int count, double c1[2], double c2[2]);
double BezierFitError(const double (*points)[2], int count, const double c1[2], const double c2[2]);
// Squared distance from the curve at t (in -1..1) to q, and the distance's half-derivative.
void BezierDistanceTerms(const double a[2][4], double t, const double q[2], double* d, double* f);

class CDigistring : public CStatic {
 public:
  enum { DIGI_CURVED_SEGMENTS = 1, DIGI_FOURTEEN_SEGMENT = 2, DIGI_KEEP_ASPECT = 4 };

  CDigistring();
  ~CDigistring() override;
  void SetDisplayText(LPCSTR lpszText);
  const CString& GetDisplayText() const { return m_strText; }
  const std::vector<CDigiChar>& GetGlyphs() const { return m_CharArray; }
  // Builds the glyphs of the current text now (painting does it when the text changed).
  void RebuildGlyphs();

 protected:
  CString m_strText;
  int m_bDirty;
  std::vector<CDigiChar> m_CharArray;
  COLORREF m_OffColor;
  COLORREF m_OnColor;
  COLORREF m_BackColor;
  int m_DispStyle;

  bool MakeGlyph(char ch, CDigiChar* out) const;
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()
};
