// Internal: the text layout of DrawText, kept apart from drawing so that it can be tested alone.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/gdi/gdidefs.h"

namespace gdi {

struct PrefixedText {
  QString text;       // '&x' shown as 'x', '&&' as '&'
  int mnemonic = -1;  // index in `text` of the character to underline (the last prefixed one)
};
PrefixedText StripPrefixes(const QString& text);

struct TextLine {
  QString text;
  int start = 0;  // index of the line's first character in the shown text
};
// Splits into lines: one for DT_SINGLELINE, else at line breaks and, with DT_WORDBREAK, at spaces
// so that each line fits `width` (a longer word keeps a line of its own).
std::vector<TextLine> LayoutLines(const QString& text, UINT format, int width,
                                  const std::function<int(const QString&)>& measure, int tabWidth);
// The line cut so that it and "..." fit `width`, or the line itself when it fits.
QString Ellipsize(const QString& line, int width, const std::function<int(const QString&)>& measure);

}  // namespace gdi
