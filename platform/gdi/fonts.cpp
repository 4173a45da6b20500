// Fonts: logical fonts mapped onto the platform's fonts, metrics, TextOut and text extents.
#include "platform/gdi/fonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <cstring>
#include <cwchar>

#include "platform/gdi/wingdi.h"

namespace gdi {
namespace {

// Families of the original system mapped onto families every Debian desktop has.
QString FamilyFor(const LOGFONTW& log) {
  // The scan stops at LF_FACESIZE, so a face name without a terminator ends at the array's end.
  size_t n = 0;
  while (n < LF_FACESIZE && log.lfFaceName[n]) ++n;
  QString face = QString::fromWCharArray(log.lfFaceName, static_cast<int>(n)).toLower();
  // The family is in the high nibble of lfPitchAndFamily and the pitch in its low two bits.
  const BYTE family = log.lfPitchAndFamily & 0xF0;
  const BYTE pitch = log.lfPitchAndFamily & 0x03;
  // Monospace names are tested first, so they win over serif names. Family and pitch bits are used
  // only when the face name is empty.
  if (face.contains("courier") || face == "fixedsys" || face == "terminal" || face.contains("consol") ||
      face.contains("mono") || (face.isEmpty() && (family == FF_MODERN || pitch == FIXED_PITCH)))
    return "DejaVu Sans Mono";
  if (face.contains("times") || (face.contains("serif") && !face.contains("sans")) ||
      (face.isEmpty() && family == FF_ROMAN))
    return "DejaVu Serif";
  // The condensed cut is as wide as the original dialog fonts (6 x 13 dialog base units at 8 points).
  return "DejaVu Sans Condensed";
}

}  // namespace

// Builds the Qt font once per font object under call_once and caches it in font.qfont; later calls
// return the cached font. Before a QGuiApplication exists it returns null without building, so a
// later call can still build the font.
const QFont* QtFont(FontObject& font) {
  if (!QGuiApplication::instance()) return nullptr;
  std::call_once(font.built, [&font] {
    const LOGFONTW& log = font.log;
    QFont f(FamilyFor(log));
    // Anti-aliasing is off so that glyph coverage is all-or-nothing per pixel.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferFullHinting);
    // A weight of 0 means normal; other weights are clamped to 1..1000.
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(log.lfWeight == 0 ? FW_NORMAL : log.lfWeight, 1, 1000)));
    f.setItalic(log.lfItalic != 0);
    f.setUnderline(log.lfUnderline != 0);
    f.setStrikeOut(log.lfStrikeOut != 0);
    f.setKerning(false);
    if (log.lfHeight < 0) {
      f.setPixelSize(-log.lfHeight);  // character height (em)
    } else {
      // Cell height: find the em size whose ascent plus descent fits the cell.
      const int cell = log.lfHeight == 0 ? 16 : log.lfHeight;
      f.setPixelSize(cell);
      int h = QFontMetrics(f).height();
      if (h > 0) f.setPixelSize(std::max(1, cell * cell / h));
      while (f.pixelSize() > 1 && QFontMetrics(f).height() > cell) f.setPixelSize(f.pixelSize() - 1);
    }
    if (log.lfWidth > 0) {
      int avg = QFontMetrics(f).averageCharWidth();
      // The stretch is a percentage of the natural average width. Example: lfWidth 5 and average 7
      // give 5 * 100 / 7 = 71.
      if (avg > 0) f.setStretch(std::clamp<int>(log.lfWidth * 100 / avg, 1, 4000));
    }
    font.qfont = f;
  });
  return &*font.qfont;
}

FontObject* SelectedFont(const DcObject& dc) {
  auto* f = dc.st.font.as<FontObject>();
  return f;
}

// Height is ascent plus descent. Internal leading is the part of that height above the em size,
// and never negative.
FontMetrics MetricsOf(const QFont& font) {
  QFontMetrics fm(font);
  FontMetrics m;
  m.ascent = fm.ascent();
  m.descent = fm.descent();
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - font.pixelSize());
  m.externalLeading = std::max(0, fm.leading());
  m.aveCharWidth = fm.averageCharWidth();
  m.maxCharWidth = fm.maxWidth();
  return m;
}

int TextWidth(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

void PaintText(const DcObject& dc, const QFont& font, const FontMetrics& m, const TextRun& run) {
  QFontMetrics fm(font);
  const int n = static_cast<int>(run.text.size());
  int width = 0;
  // With explicit advances, each character's start is the sum of the advances before it, and the
  // run width is their total.
  std::vector<int> xs;  // start of each character when explicit advances are given
  if (run.dx) {
    for (int i = 0; i < n; ++i) {
      xs.push_back(width);
      width += run.dx[i];
    }
  } else {
    width = fm.horizontalAdvance(run.text);
  }
  QRegion clip = QRegion(DeviceArea(dc));
  if (run.clip) clip &= *run.clip;
  const QRect cellRect(run.cell.x(), run.cell.y(), width, m.height);
  // The background fills the whole cell before the glyphs, so an empty opaque run still paints its
  // cell.
  if (run.opaque) PaintRegion(dc, QRegion(cellRect) & clip, dc.st.bkColor, R2_COPYPEN);
  if (n == 0) return;
  // Glyphs may overhang the cell (italics): render with a margin.
  const int margin = m.height / 2 + 2;
  // Cropping to the clip's bounds keeps the coverage image small; nothing outside them can be
  // painted.
  QRect box = cellRect.adjusted(-margin, 0, margin, 0) & clip.boundingRect();
  if (box.isEmpty()) return;
  QImage cover(box.size(), QImage::Format_ARGB32_Premultiplied);
  cover.fill(0);
  {
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(Qt::white);
    // QPainter places text by its baseline, so the ascent is added. The coordinates are relative
    // to the image's corner.
    const QPointF base(run.cell.x() - box.x(), run.cell.y() - box.y() + m.ascent);
    if (run.dx) {
      for (int i = 0; i < n; ++i) p.drawText(base + QPointF(xs[i], 0), QString(run.text[i]));
    } else {
      p.drawText(base, run.text);
    }
    if (run.underlineFrom >= 0 && run.underlineFrom < n) {
      int x0 = run.dx ? xs[run.underlineFrom] : fm.horizontalAdvance(run.text.left(run.underlineFrom));
      int w = run.dx ? run.dx[run.underlineFrom] : fm.horizontalAdvance(run.text.mid(run.underlineFrom, 1));
      int y = std::min(m.ascent + 1, m.height - 1);
      p.fillRect(QRect(run.cell.x() - box.x() + x0, run.cell.y() - box.y() + y, w, 1), Qt::white);
    }
  }
  // The white pixels of the image become a region that is painted in the text colour.
  PaintRegion(dc, RegionFromCoverage(cover, box.topLeft()) & clip, dc.st.textColor, R2_COPYPEN);
}

QString FromNarrow(LPCSTR text, int count) {
  if (!text) return QString();
  // Any negative count means up to the terminating zero.
  if (count < 0) count = static_cast<int>(std::strlen(text));
  return QString::fromUtf8(text, count);
}

QString FromWide(LPCWSTR text, int count) {
  if (!text) return QString();
  if (count < 0) count = static_cast<int>(std::wcslen(text));
  return QString::fromWCharArray(text, count);
}

}  // namespace gdi

using namespace gdi;

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  return static_cast<HFONT>(Register(NewFont(*font)));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  // The narrow record is converted and then handled by the wide path.
  LOGFONTW w = ToWide(*font);
  return CreateFontIndirectW(&w);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // At most LF_FACESIZE - 1 bytes are copied, and lf is zero-initialised, so the face name stays
  // terminated.
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

namespace {

// The context and its font, when text can be measured or drawn.
struct TextContext {
  std::shared_ptr<DcObject> dc;
  FontObject* font = nullptr;
  const QFont* qfont = nullptr;
  FontMetrics metrics;
  bool ok() const { return qfont != nullptr; }
};

// Fills the fields in order and stops at the first one missing. ok() is true only when the
// context, the font and the Qt font were all found.
TextContext TextContextOf(HDC hdc) {
  TextContext t;
  t.dc = LookupDC(hdc);
  if (!t.dc) return t;
  t.font = SelectedFont(*t.dc);
  if (!t.font) return t;
  t.qfont = QtFont(*t.font);
  if (t.qfont) t.metrics = MetricsOf(*t.qfont);
  return t;
}

// Shared by the narrow and wide metric records. The memset leaves every field not set here at
// zero, such as tmOverhang.
template <class TM>
BOOL FillMetrics(HDC hdc, TM* tm) {
  TextContext t = TextContextOf(hdc);
  if (!t.ok() || !tm) return FALSE;
  std::memset(tm, 0, sizeof *tm);
  const FontMetrics& m = t.metrics;
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internalLeading;
  tm->tmExternalLeading = m.externalLeading;
  tm->tmAveCharWidth = m.aveCharWidth;
  tm->tmMaxCharWidth = m.maxCharWidth;
  tm->tmWeight = t.font->log.lfWeight == 0 ? FW_NORMAL : t.font->log.lfWeight;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = t.font->log.lfItalic;
  tm->tmUnderlined = t.font->log.lfUnderline;
  tm->tmStruckOut = t.font->log.lfStrikeOut;
  const bool fixed = QFontInfo(*t.qfont).fixedPitch();
  // The pitch bit is set for variable-pitch fonts (the flag's historical meaning).
  tm->tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                           (t.font->log.lfPitchAndFamily & 0xF0));
  tm->tmCharSet = t.font->log.lfCharSet;
  return TRUE;
}

BOOL Extent(HDC hdc, const QString& text, LPSIZE size) {
  TextContext t = TextContextOf(hdc);
  if (!t.ok() || !size) return FALSE;
  size->cx = TextWidth(*t.qfont, text);
  // The height is the font height whatever the text, even for empty text.
  size->cy = t.metrics.height;
  return TRUE;
}

BOOL OutputText(HDC hdc, int x, int y, UINT options, const RECT* rect, const QString& text, const INT* dx) {
  if (text.isEmpty()) {
    // Only the opaque rectangle (the usual way of filling a rectangle with the background
    // colour): no font needed.
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    if (rect && (options & ETO_OPAQUE)) PaintRegion(*dc, QRegion(DeviceRect(*dc, *rect)), dc->st.bkColor, R2_COPYPEN);
    return TRUE;
  }
  TextContext t = TextContextOf(hdc);
  if (!t.ok()) return FALSE;
  DcObject& dc = *t.dc;
  const UINT align = dc.st.textAlign;
  // With TA_UPDATECP, the current position replaces x and y.
  if (align & TA_UPDATECP) {
    x = dc.st.position.x();
    y = dc.st.position.y();
  }
  int width = 0;
  if (dx)
    for (int i = 0; i < text.size(); ++i) width += dx[i];
  else
    width = TextWidth(*t.qfont, text);
  QPoint cell = ToDevice(dc, x, y);
  // TA_CENTER includes the TA_RIGHT bit, so the full mask is tested first.
  if ((align & TA_CENTER) == TA_CENTER)
    cell.rx() -= width / 2;
  else if (align & TA_RIGHT)
    cell.rx() -= width;
  // TA_BASELINE includes the TA_BOTTOM bit, so it is tested first for the same reason.
  if ((align & TA_BASELINE) == TA_BASELINE)
    cell.ry() -= t.metrics.ascent;
  else if (align & TA_BOTTOM)
    cell.ry() -= t.metrics.height;
  QRegion rectRegion;
  if (rect) {
    rectRegion = QRegion(DeviceRect(dc, *rect));
    if (options & ETO_OPAQUE) PaintRegion(dc, rectRegion, dc.st.bkColor, R2_COPYPEN);
  }
  TextRun run;
  run.text = text;
  run.cell = cell;
  run.clip = rect && (options & ETO_CLIPPED) ? &rectRegion : nullptr;
  // The cell is not filled again when the rectangle was already painted opaque.
  run.opaque = dc.st.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE));
  run.dx = dx;
  PaintText(dc, *t.qfont, t.metrics, run);
  if (align & TA_UPDATECP)
    dc.st.position.rx() += (align & TA_RIGHT) && (align & TA_CENTER) != TA_CENTER ? -width : width;
  return TRUE;
}

}  // namespace

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) { return FillMetrics(hdc, tm); }
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) { return FillMetrics(hdc, tm); }

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  if (!text && count != 0) return FALSE;
  // A negative count becomes 0, giving an empty text. A null text is accepted only with count 0.
  return Extent(hdc, FromNarrow(text, count < 0 ? 0 : count), size);
}
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  if (!text && count != 0) return FALSE;
  return Extent(hdc, FromWide(text, count < 0 ? 0 : count), size);
}

int GetTextFaceA(HDC hdc, int count, LPSTR name) {
  auto dc = LookupDC(hdc);
  if (!dc) return 0;
  FontObject* f = SelectedFont(*dc);
  if (!f) return 0;
  LOGFONTA a = ToNarrow(f->log);
  const int len = static_cast<int>(std::strlen(a.lfFaceName));
  // Without a buffer, the result is the length including the terminator.
  if (!name) return len + 1;
  if (count <= 0) return 0;
  // At most count - 1 characters are copied. Example: count 5 with a 10-character name copies 4
  // and returns 4.
  const int n = std::min(len, count - 1);
  std::memcpy(name, a.lfFaceName, n);
  name[n] = 0;
  return n;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  // Unlike DrawText, a negative count is rejected rather than meaning up to the terminator.
  if (!text || count < 0) return FALSE;
  return OutputText(hdc, x, y, 0, nullptr, FromNarrow(text, count), nullptr);
}
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  if (!text || count < 0) return FALSE;
  return OutputText(hdc, x, y, 0, nullptr, FromWide(text, count), nullptr);
}
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
  QString s = text ? FromNarrow(text, static_cast<int>(count)) : QString();
  // Explicit advances are per byte of narrow text: only usable when every character is one byte.
  if (dx && s.size() != static_cast<int>(count)) dx = nullptr;
  return OutputText(hdc, x, y, options, rect, s, dx);
}
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  QString s = text ? FromWide(text, static_cast<int>(count)) : QString();
  // The advances are dropped when the converted length differs from count.
  if (dx && s.size() != static_cast<int>(count)) dx = nullptr;
  return OutputText(hdc, x, y, options, rect, s, dx);
}
