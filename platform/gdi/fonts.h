// Internal: fonts as Qt fonts without anti-aliasing, their metrics, and painting one run of text.
#pragma once

#include <QFont>
#include <QString>

#include "platform/gdi/dc.h"

namespace gdi {

// The Qt font of a font object; null without a QGuiApplication (fonts come from the platform).
const QFont* QtFont(FontObject& font);
// The font selected into a context (every context starts with the system font).
FontObject* SelectedFont(const DcObject& dc);

struct FontMetrics {
  int ascent = 0, descent = 0, height = 0, internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
};
FontMetrics MetricsOf(const QFont& font);
int TextWidth(const QFont& font, const QString& text);

struct TextRun {
  QString text;
  QPoint cell;                    // device position of the text cell's top-left corner
  const QRegion* clip = nullptr;  // extra clip (device), e.g. the rectangle of DrawText
  bool opaque = false;            // fill the cell with the background colour first
  int underlineFrom = -1;         // index of one character to underline (mnemonic), or -1
  const INT* dx = nullptr;        // per-character advances, or null
};
// Paints a run in the context's text colour (the mix mode does not apply to text).
void PaintText(const DcObject& dc, const QFont& font, const FontMetrics& m, const TextRun& run);

// Narrow text is UTF-8; a count of -1 means up to the terminating zero.
QString FromNarrow(LPCSTR text, int count);
QString FromWide(LPCWSTR text, int count);

}  // namespace gdi
