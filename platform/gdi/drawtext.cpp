// DrawText: formatted text in a rectangle (alignment, single line or word-wrapped lines, ellipsis,
// & prefixes with an underlined mnemonic, measuring with DT_CALCRECT).
#include "platform/gdi/drawtext_layout.h"

#include "platform/gdi/fonts.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

// Walks the text once: an '&' with a character after it is dropped and the next character is kept,
// and that character's index in the output becomes the mnemonic unless it is a second '&'.
// Example: "Fi&le && &Go" gives "File & Go" with mnemonic 7 (the G), since the later prefix
// replaces index 2.
PrefixedText StripPrefixes(const QString& text) {
  PrefixedText out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&') out.mnemonic = static_cast<int>(out.text.size());  // the last one wins
    } else if (text[i] == '&') {
      continue;  // a lone trailing '&' shows nothing
    }
    out.text += text[i];
  }
  return out;
}

// Each line's start counts one character per line break in the tab-expanded text, so DrawTextCore
// can find which line holds the mnemonic index.
std::vector<TextLine> LayoutLines(const QString& text, UINT format, int width,
                                  const std::function<int(const QString&)>& measure, int tabWidth) {
  QString body = text;
  if (format & DT_EXPANDTABS) {
    // Tabs advance to the next multiple of the tab width; spaces stand in for the gap.
    const int space = std::max(1, measure(QStringLiteral(" ")));
    QString expanded;
    for (QChar c : body) {
      if (c != '\t') {
        expanded += c;
        continue;
      }
      // Width is measured from the last line break, so tab stops restart on every line.
      int lineStart = static_cast<int>(expanded.lastIndexOf('\n')) + 1;
      int x = measure(expanded.mid(lineStart));
      // Example: tabWidth 64 and x 70 give next 128; with a 4-pixel space, (128 - 70 + 3) / 4 = 15
      // spaces. Rounding up means the text reaches at least the stop.
      int next = (x / tabWidth + 1) * tabWidth;
      expanded += QString((next - x + space - 1) / space, ' ');
    }
    body = expanded;
  }
  QStringList paragraphs;
  // Single-line mode drops the breaks, so the lines are joined with nothing between them.
  if (format & DT_SINGLELINE) {
    body.remove('\r');
    body.remove('\n');
    paragraphs << body;
  } else {
    // CRLF is folded first so that it makes one break, not two; after that, a lone CR also counts
    // as a break.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace('\r', '\n');
    paragraphs = body.split('\n');
  }
  std::vector<TextLine> lines;
  int offset = 0;
  for (const QString& para : paragraphs) {
    // Without word break, each paragraph is one line however wide it is.
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      lines.push_back({para, offset});
      offset += static_cast<int>(para.size()) + 1;
      continue;
    }
    // Greedy word wrap: break at spaces; a word wider than the rectangle keeps its own line.
    int start = 0;
    const int n = static_cast<int>(para.size());
    // The second condition lets an empty paragraph still give one empty line; the break at the end
    // of the loop stops it from repeating.
    while (start < n || (start == 0 && n == 0)) {
      int end = start, lastFit = -1;
      while (end < n) {
        int wordEnd = end;
        while (wordEnd < n && para[wordEnd] == ' ') ++wordEnd;
        while (wordEnd < n && para[wordEnd] != ' ') ++wordEnd;
        // Each candidate runs from the line start to the end of the next word, including that
        // word's leading spaces. The first word is taken even when it is too wide, so every pass
        // moves forward.
        if (measure(para.mid(start, wordEnd - start)) > width && lastFit >= 0) break;
        lastFit = wordEnd;
        end = wordEnd;
      }
      // Only an empty paragraph leaves lastFit unset, because the inner loop runs whenever start <
      // n.
      if (lastFit < 0) lastFit = n;
      QString line = para.mid(start, lastFit - start);
      while (line.endsWith(' ')) line.chop(1);
      lines.push_back({line, offset + start});
      start = lastFit;
      while (start < n && para[start] == ' ') ++start;
      if (n == 0) break;
    }
    // The +1 counts the line break between paragraphs.
    offset += n + 1;
  }
  return lines;
}

// Drops characters from the end one at a time and measures again with the dots, until the result
// fits. If even "..." alone is too wide, keep reaches 0 and the result is "...", which is wider
// than width.
QString Ellipsize(const QString& line, int width, const std::function<int(const QString&)>& measure) {
  if (measure(line) <= width) return line;
  const QString dots = QStringLiteral("...");
  int keep = static_cast<int>(line.size());
  while (keep > 0 && measure(line.left(keep) + dots) > width) --keep;
  return line.left(keep) + dots;
}

}  // namespace gdi

using namespace gdi;

namespace {

// Returns the text height in pixels, or 0 when the context, the rectangle or a usable font is
// missing.
int DrawTextCore(HDC hdc, const QString& input, LPRECT rect, UINT format) {
  auto dc = LookupDC(hdc);
  if (!dc || !rect) return 0;
  FontObject* fontObject = SelectedFont(*dc);
  const QFont* font = fontObject ? QtFont(*fontObject) : nullptr;
  if (!font) return 0;
  const FontMetrics m = MetricsOf(*font);
  auto measure = [font](const QString& s) { return TextWidth(*font, s); };
  const int lineHeight = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
  // With DT_TABSTOP, bits 8-15 of format give the tab size in average character widths; otherwise
  // the tab size is 8.
  const int tabChars = (format & DT_TABSTOP) ? static_cast<int>((format >> 8) & 0xFF) : 8;
  // Both max(1, ...) calls keep tabWidth at least 1, since LayoutLines divides by it.
  const int tabWidth = std::max(1, tabChars * std::max(1, m.aveCharWidth));

  // Prefixes are resolved before layout so that widths are those of the shown text.
  QString shown = input;
  int mnemonic = -1;
  if (!(format & DT_NOPREFIX)) {
    PrefixedText p = StripPrefixes(input);
    shown = p.text;
    // DT_HIDEPREFIX still strips the '&'s but underlines nothing.
    if (!(format & DT_HIDEPREFIX)) mnemonic = p.mnemonic;
  }
  const int width = rect->right - rect->left;
  std::vector<TextLine> lines = LayoutLines(shown, format, width, measure, tabWidth);
  const bool ellipsis = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS);

  int maxWidth = 0;
  std::vector<QString> texts;
  for (const TextLine& l : lines) {
    // All three ellipsis flags cut each line at its end in the same way.
    QString t = ellipsis ? Ellipsize(l.text, width, measure) : l.text;
    maxWidth = std::max(maxWidth, measure(t));
    texts.push_back(t);
  }
  const int total = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    // The width is capped at the rectangle only for ellipsized text without word break; a wrapped
    // word wider than the rectangle widens the result.
    rect->right = rect->left + (ellipsis && !(format & DT_WORDBREAK) ? std::min(maxWidth, width) : maxWidth);
    rect->bottom = rect->top + total;
    return total;
  }

  int y = rect->top;
  // Vertical alignment applies only to a single line; multi-line text always starts at the top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineHeight;
  }
  const int firstY = y;
  QRegion clip(DeviceRect(*dc, *rect));
  for (size_t i = 0; i < lines.size(); ++i, y += lineHeight) {
    const QString& t = texts[i];
    const int w = measure(t);
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (width - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    TextRun run;
    run.cell = ToDevice(*dc, x, y);
    run.clip = (format & DT_NOCLIP) ? nullptr : &clip;
    run.opaque = dc->st.bkMode == OPAQUE;
    // Index of the mnemonic within this line. It is negative or past the end when the mnemonic is
    // on another line.
    const int local = mnemonic - lines[i].start;
    // When the line was ellipsized, the underline is kept only off the last three characters,
    // which are the dots.
    if (mnemonic >= 0 && local >= 0 && local < t.size() && (t == lines[i].text || local < t.size() - 3))
      run.underlineFrom = local;
    if (format & DT_PREFIXONLY) {
      // Only the underline: draw it on its own.
      if (run.underlineFrom >= 0) {
        int x0 = measure(t.left(run.underlineFrom)), cw = measure(t.mid(run.underlineFrom, 1));
        // The underline is one pixel below the baseline but kept inside the cell.
        QPoint at = run.cell + QPoint(x0, std::min(m.ascent + 1, m.height - 1));
        QRegion line(QRect(at.x(), at.y(), cw, 1));
        PaintRegion(*dc, run.clip ? (line & clip) : line, dc->st.textColor, R2_COPYPEN);
      }
      continue;
    }
    run.text = t;
    PaintText(*dc, *font, m, run);
  }
  // For aligned single lines, the result reaches from the rectangle's top to the text's bottom.
  // Example: height 40 and lineHeight 16 with DT_VCENTER give firstY = top + 12, so 12 + 16 = 28
  // is returned.
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return firstY - rect->top + total;
  return total;
}

}  // namespace

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  if (!text) return 0;
  // A count of -1 converts up to the terminating zero.
  return DrawTextCore(hdc, FromNarrow(text, count), rect, format);
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (!text) return 0;
  return DrawTextCore(hdc, FromWide(text, count), rect, format);
}
