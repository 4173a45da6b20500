// Paints every bitmap of the skin and the program icon, and writes them as C++ tables of PNG data
// for the resource modules (plus the PNG files themselves, for looking at). Run at build time:
//   scissel_skin_painter <output folder>
// The whole look lives here: a dark navy frame with light steel panels behind the controls (the
// dialog's labels are drawn in the default dark text colour), glossy round buttons and a green
// accent that matches the segment display.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "resources/ProgramVersion.h"
#include "resources/resource.h"

namespace {

// ---- Palette ----
const QColor kNavyTop(34, 56, 104);
const QColor kNavyBottom(10, 17, 38);
const QColor kEdgeLight(120, 150, 210);
const QColor kPanelTop(226, 233, 245);
const QColor kPanelBottom(188, 201, 225);
const QColor kPanelEdge(92, 118, 170);
const QColor kAccent(62, 190, 72);  // the display's green, a little softer
const QColor kButtonBlue(58, 98, 176);

// Client size of the main dialog (456 x 312 dialog units at 6 x 13 base units).
constexpr int kMainWidth = 684, kMainHeight = 507;

QFont Font(int pixels, bool bold = true) {
  QFont f("DejaVu Sans");
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

QImage NewImage(int w, int h, QColor fill) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(fill);
  return image;
}

// A mask: white (transparent) everywhere but the shape, which is black. No anti-aliasing, so the
// shape is exactly the set of black pixels.
QImage Mask(int w, int h, const std::function<void(QPainter&)>& shape) {
  QImage image = NewImage(w, h, Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  shape(p);
  return image;
}

// ---- Main dialog background (bitmap 124) ----

// A light panel with a soft shadow, optionally titled.
void Panel(QPainter& p, QRectF r, const char* title = nullptr) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 90));
  p.drawRoundedRect(r.translated(2, 3), 7, 7);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, kPanelTop);
  g.setColorAt(1, kPanelBottom);
  p.setBrush(g);
  p.setPen(QPen(kPanelEdge, 1));
  p.drawRoundedRect(r, 7, 7);
  p.setPen(QPen(QColor(255, 255, 255, 160), 1));
  p.drawLine(QPointF(r.left() + 7, r.top() + 1.5), QPointF(r.right() - 7, r.top() + 1.5));
  if (title) {
    p.setFont(Font(10));
    p.setPen(QColor(210, 222, 245));
    p.drawText(QRectF(r.left() + 4, r.top() - 15, r.width(), 14), Qt::AlignLeft | Qt::AlignVCenter, title);
  }
}

QImage Background() {
  QImage image = NewImage(kMainWidth, kMainHeight, Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, kMainHeight);
  g.setColorAt(0, kNavyTop);
  g.setColorAt(1, kNavyBottom);
  p.fillRect(image.rect(), g);
  // Faint diagonal sheen over the upper half.
  QLinearGradient sheen(0, 0, kMainWidth, kMainHeight / 2);
  sheen.setColorAt(0, QColor(255, 255, 255, 26));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRect(0, 0, kMainWidth, kMainHeight / 2), sheen);

  // Title strip with the name and the accent line under it.
  QLinearGradient bar(0, 0, 0, 26);
  bar.setColorAt(0, QColor(52, 82, 146));
  bar.setColorAt(1, QColor(22, 36, 72));
  p.fillRect(QRect(0, 0, kMainWidth, 26), bar);
  p.fillRect(QRect(0, 26, kMainWidth, 2), kAccent);
  p.setFont(Font(15));
  p.setPen(QColor(235, 242, 255));
  p.drawText(QRect(34, 0, 300, 26), Qt::AlignLeft | Qt::AlignVCenter, SCISSEL_PROGRAM_NAME);
  p.setFont(Font(11, false));
  p.setPen(QColor(160, 185, 230));
  p.drawText(QRect(104, 2, 300, 26), Qt::AlignLeft | Qt::AlignVCenter, "video splitter  " SCISSEL_VERSION);
  // A small scissors-like mark before the name.
  p.setPen(QPen(kAccent, 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(14, 9), 4, 4);
  p.drawEllipse(QPointF(14, 18), 4, 4);
  p.drawLine(QPointF(17, 11), QPointF(28, 17));
  p.drawLine(QPointF(17, 16), QPointF(28, 9));

  // Preview well: the preview child sits at 15,36 and is 260 x 250 pixels; the range slider
  // follows right under it (288 to 307).
  p.setPen(QPen(kEdgeLight, 1));
  p.setBrush(QColor(4, 8, 18));
  p.drawRoundedRect(QRectF(11.5, 32.5, 267, 254), 6, 6);

  // Right: source and output panels; bottom: split settings and output size.
  Panel(p, QRectF(280.5, 31.5, 396, 130));
  Panel(p, QRectF(280.5, 168.5, 396, 102));
  Panel(p, QRectF(10.5, 314.5, 267, 183));
  Panel(p, QRectF(292.5, 300.5, 384, 197), "Output size");

  // Outer frame.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kEdgeLight, 1));
  p.drawRect(QRectF(0.5, 0.5, kMainWidth - 1, kMainHeight - 1));
  return image;
}

// ---- Skin buttons ----

enum class State { Normal, Over, Down, Disabled };

QColor Shade(QColor c, State s) {
  switch (s) {
    case State::Over:
      return c.lighter(135);
    case State::Down:
      return c.darker(125);
    case State::Disabled: {
      int grey = qGray(c.rgb());
      return QColor(grey, grey, grey).lighter(110);
    }
    default:
      return c;
  }
}

// A glossy shape: body gradient, darker rim, highlight over the top half.
void Gloss(QPainter& p, const QPainterPath& shape, QRectF r, QColor base) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, base.lighter(150));
  g.setColorAt(0.5, base);
  g.setColorAt(1, base.darker(160));
  p.setPen(QPen(base.darker(220), 1.2));
  p.setBrush(g);
  p.drawPath(shape);
  QPainterPath top;
  QRectF hr(r.left() + r.width() * 0.12, r.top() + 1.5, r.width() * 0.76, r.height() * 0.45);
  top.addRoundedRect(hr, hr.height() / 2, hr.height() / 2);
  QLinearGradient h(hr.topLeft(), hr.bottomLeft());
  h.setColorAt(0, QColor(255, 255, 255, 150));
  h.setColorAt(1, QColor(255, 255, 255, 10));
  p.setPen(Qt::NoPen);
  p.setBrush(h);
  p.drawPath(top.intersected(shape));
}

// Start: a round button with a play mark and the word under it.
constexpr int kStartSize = 76;
QImage StartButton(State s) {
  QImage image = NewImage(kStartSize, kStartSize, kNavyBottom);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r(1.5, 1.5, kStartSize - 3, kStartSize - 3);
  QPainterPath shape;
  shape.addEllipse(r);
  Gloss(p, shape, r, Shade(kAccent.darker(115), s));
  QColor mark = s == State::Disabled ? QColor(235, 235, 235) : Qt::white;
  QPainterPath play;
  play.moveTo(30, 18);
  play.lineTo(50, 31);
  play.lineTo(30, 44);
  play.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(mark);
  p.drawPath(play);
  p.setFont(Font(12));
  p.setPen(mark);
  p.drawText(QRect(0, 46, kStartSize, 16), Qt::AlignCenter, "START");
  return image;
}
QImage StartMask() {
  return Mask(kStartSize, kStartSize, [](QPainter& p) { p.drawEllipse(QRect(1, 1, kStartSize - 2, kStartSize - 2)); });
}

// Browse: a pill with its caption (the buttons have no window text).
constexpr int kBrowseWidth = 78, kBrowseHeight = 22;
QImage BrowseButton(State s) {
  QImage image = NewImage(kBrowseWidth, kBrowseHeight, kPanelBottom);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r(0.5, 0.5, kBrowseWidth - 1, kBrowseHeight - 1);
  QPainterPath shape;
  shape.addRoundedRect(r, 10, 10);
  Gloss(p, shape, r, Shade(kButtonBlue, s));
  p.setFont(Font(11));
  p.setPen(s == State::Disabled ? QColor(230, 230, 230) : Qt::white);
  QRect text(0, s == State::Down ? 1 : 0, kBrowseWidth, kBrowseHeight);
  p.drawText(text, Qt::AlignCenter, "Browse...");
  return image;
}
QImage BrowseMask() {
  return Mask(kBrowseWidth, kBrowseHeight,
              [](QPainter& p) { p.drawRoundedRect(QRect(0, 0, kBrowseWidth, kBrowseHeight), 10, 10); });
}

// Caption buttons: small round buttons with a glyph.
constexpr int kCaptionSize = 19;
enum class Glyph { Menu, Minimize, Close };
QImage CaptionButton(Glyph glyph, State s) {
  QImage image = NewImage(kCaptionSize, kCaptionSize, kNavyTop);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r(0.5, 0.5, kCaptionSize - 1, kCaptionSize - 1);
  QPainterPath shape;
  shape.addEllipse(r);
  QColor base = glyph == Glyph::Close ? QColor(196, 58, 48) : kButtonBlue;
  Gloss(p, shape, r, Shade(base, s));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  switch (glyph) {
    case Glyph::Menu:
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(5, 7.5), QPointF(14, 7.5), QPointF(9.5, 13)}));
      break;
    case Glyph::Minimize:
      p.drawLine(QPointF(5.5, 12.5), QPointF(13.5, 12.5));
      break;
    case Glyph::Close:
      p.drawLine(QPointF(6, 6), QPointF(13, 13));
      p.drawLine(QPointF(13, 6), QPointF(6, 13));
      break;
  }
  return image;
}
QImage CaptionMask() {
  return Mask(kCaptionSize, kCaptionSize, [](QPainter& p) { p.drawEllipse(QRect(0, 0, kCaptionSize, kCaptionSize)); });
}

// ---- Preview: range markers and the transport buttons ----

// Markers are 9 x 9 flags on white (their transparent colour); the start marker's pole is at its
// right edge, the stop marker's at its left.
QImage Marker(bool start) {
  QImage image = NewImage(9, 9, Qt::white);
  QPainter p(&image);
  QColor c = start ? kAccent.darker(120) : QColor(200, 60, 50);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  if (start)
    p.drawPolygon(QPolygon({QPoint(8, 0), QPoint(8, 9), QPoint(0, 4)}));
  else
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(0, 9), QPoint(8, 4)}));
  p.fillRect(QRect(start ? 8 : 0, 0, 1, 9), c.darker(150));
  return image;
}

constexpr int kImageButtonWidth = 27, kImageButtonHeight = 20;
enum class Transport { Play, Pause, Stop, Next, Prev, Mark };
enum class Look { Normal, Active, Disabled };

void TransportGlyph(QPainter& p, Transport t, QColor c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const double cx = kImageButtonWidth / 2.0, cy = kImageButtonHeight / 2.0;
  switch (t) {
    case Transport::Play:
      p.drawPolygon(QPolygonF({QPointF(cx - 4, cy - 6), QPointF(cx + 6, cy), QPointF(cx - 4, cy + 6)}));
      break;
    case Transport::Pause:
      p.drawRect(QRectF(cx - 5, cy - 5.5, 3.5, 11));
      p.drawRect(QRectF(cx + 1.5, cy - 5.5, 3.5, 11));
      break;
    case Transport::Stop:
      p.drawRect(QRectF(cx - 5, cy - 5, 10, 10));
      break;
    case Transport::Next:
      p.drawPolygon(QPolygonF({QPointF(cx - 6, cy - 5.5), QPointF(cx + 2, cy), QPointF(cx - 6, cy + 5.5)}));
      p.drawRect(QRectF(cx + 3, cy - 5.5, 2.5, 11));
      break;
    case Transport::Prev:
      p.drawPolygon(QPolygonF({QPointF(cx + 6, cy - 5.5), QPointF(cx - 2, cy), QPointF(cx + 6, cy + 5.5)}));
      p.drawRect(QRectF(cx - 5.5, cy - 5.5, 2.5, 11));
      break;
    case Transport::Mark:
      p.drawPolygon(QPolygonF({QPointF(cx - 4, cy - 6), QPointF(cx + 5, cy - 6), QPointF(cx + 5, cy + 6),
                               QPointF(cx + 0.5, cy + 2), QPointF(cx - 4, cy + 6)}));
      break;
  }
}

QImage TransportButton(Transport t, Look look) {
  // White is the transparent colour of the state bitmaps: the face never uses pure white.
  QImage image = NewImage(kImageButtonWidth, kImageButtonHeight, Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r(0.5, 0.5, kImageButtonWidth - 1, kImageButtonHeight - 1);
  QPainterPath shape;
  shape.addRoundedRect(r, 5, 5);
  QColor base = look == Look::Active     ? kAccent.darker(110)
                : look == Look::Disabled ? QColor(70, 76, 90)
                                         : QColor(44, 66, 118);
  Gloss(p, shape, r, base);
  TransportGlyph(p, t, look == Look::Disabled ? QColor(140, 146, 160) : QColor(248, 250, 252));
  return image;
}
QImage TransportMask() {
  return Mask(kImageButtonWidth, kImageButtonHeight,
              [](QPainter& p) { p.drawRoundedRect(QRect(0, 0, kImageButtonWidth, kImageButtonHeight), 5, 5); });
}

// ---- Toolbar 277: 16 x 15 images of the pop-up menu's commands on the key grey ----
QImage MenuToolbar() {
  const QColor key(192, 192, 192);
  QImage image = NewImage(16 * 4, 15, key);
  QPainter p(&image);
  // No anti-aliasing: edge pixels blended with the key grey would show as a grey fringe.
  auto cell = [](int i) { return QRect(16 * i, 0, 16, 15); };
  // Help: a blue disc with a question mark.
  p.setPen(Qt::NoPen);
  p.setBrush(kButtonBlue);
  p.drawEllipse(cell(0).adjusted(1, 0, -2, -1));
  p.setPen(Qt::white);
  p.setFont(Font(11));
  p.drawText(cell(0).adjusted(0, 0, -1, -1), Qt::AlignCenter, "?");
  // Mail: an envelope.
  QRect env = cell(1).adjusted(1, 3, -1, -3);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(250, 236, 170));
  p.drawRect(env);
  p.drawLine(env.topLeft(), env.center());
  p.drawLine(env.topRight(), env.center());
  // Web site: a globe.
  QRect globe = cell(2).adjusted(1, 0, -2, -1);
  p.setPen(QColor(20, 90, 60));
  p.setBrush(kAccent);
  p.drawEllipse(globe);
  p.drawLine(globe.left(), globe.center().y(), globe.right(), globe.center().y());
  p.drawEllipse(globe.adjusted(4, 0, -4, 0));
  // About: an "i" on a blue disc.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 100, 200));
  p.drawEllipse(cell(3).adjusted(1, 0, -2, -1));
  p.setPen(Qt::white);
  p.setFont(Font(11));
  p.drawText(cell(3).adjusted(0, 0, -1, -1), Qt::AlignCenter, "i");
  return image;
}

// ---- Icon 128: the title's mark on a rounded navy tile, 32 x 32 with transparency ----
QImage ProgramIcon() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 32);
  g.setColorAt(0, QColor(60, 96, 170));
  g.setColorAt(1, kNavyBottom);
  p.setPen(QPen(kEdgeLight, 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
  p.setPen(QPen(kAccent.lighter(115), 2.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(10, 10.5), 4, 4);
  p.drawEllipse(QPointF(10, 21.5), 4, 4);
  p.drawLine(QPointF(13.5, 12.5), QPointF(26, 20.5));
  p.drawLine(QPointF(13.5, 19.5), QPointF(26, 11.5));
  return image;
}

std::map<unsigned, QImage> SkinBitmaps() {
  std::map<unsigned, QImage> b;
  b[IDB_BACKGROUND] = Background();
  b[IDB_START] = StartButton(State::Normal);
  b[IDB_START_OVER] = StartButton(State::Over);
  b[IDB_START_DISABLED] = StartButton(State::Disabled);
  b[IDB_START_MASK] = StartMask();
  b[IDB_BROWSE] = BrowseButton(State::Normal);
  b[IDB_BROWSE_OVER] = BrowseButton(State::Over);
  b[IDB_BROWSE_DOWN] = BrowseButton(State::Down);
  b[IDB_BROWSE_DISABLED] = BrowseButton(State::Disabled);
  b[IDB_BROWSE_MASK] = BrowseMask();
  b[IDB_MENU] = CaptionButton(Glyph::Menu, State::Normal);
  b[IDB_MENU_OVER] = CaptionButton(Glyph::Menu, State::Over);
  b[IDB_MINIMIZE] = CaptionButton(Glyph::Minimize, State::Normal);
  b[IDB_MINIMIZE_OVER] = CaptionButton(Glyph::Minimize, State::Over);
  b[IDB_CLOSE] = CaptionButton(Glyph::Close, State::Normal);
  b[IDB_CLOSE_OVER] = CaptionButton(Glyph::Close, State::Over);
  b[IDB_CAPTION_MASK] = CaptionMask();
  b[IDB_RANGE_START] = Marker(true);
  b[IDB_RANGE_STOP] = Marker(false);
  b[IDB_PREVIEW_MASK] = TransportMask();
  struct Row {
    Transport t;
    unsigned active, normal, disabled;
  };
  const Row rows[] = {
      {Transport::Play, IDB_PLAY_ACTIVE, IDB_PLAY_NORMAL, IDB_PLAY_DISABLED},
      {Transport::Pause, IDB_PAUSE_ACTIVE, IDB_PAUSE_NORMAL, IDB_PAUSE_DISABLED},
      {Transport::Stop, IDB_STOP_ACTIVE, IDB_STOP_NORMAL, IDB_STOP_DISABLED},
      {Transport::Next, IDB_NEXT_ACTIVE, IDB_NEXT_NORMAL, IDB_NEXT_DISABLED},
      {Transport::Prev, IDB_PREV_ACTIVE, IDB_PREV_NORMAL, IDB_PREV_DISABLED},
      {Transport::Mark, IDB_MARK_ACTIVE, IDB_MARK_NORMAL, IDB_MARK_DISABLED},
  };
  for (const Row& r : rows) {
    b[r.active] = TransportButton(r.t, Look::Active);
    b[r.normal] = TransportButton(r.t, Look::Normal);
    b[r.disabled] = TransportButton(r.t, Look::Disabled);
  }
  b[IDR_MENU_TOOLBAR] = MenuToolbar();
  return b;
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Writes a table of PNG data under a temporary name, renamed when complete.
bool WriteTable(const QString& path, const char* header, const char* table, const char* count,
                const std::map<unsigned, QImage>& images, const QString& pngFolder) {
  std::string text =
      std::string("// Generated by the skin painter; do not edit.\n#include \"") + header + "\"\n\nnamespace {\n";
  for (auto& [id, image] : images) {
    QByteArray png = Png(image);
    image.save(pngFolder + QString("/%1.png").arg(id));
    text += "const unsigned char kPng" + std::to_string(id) + "[] = {";
    for (int i = 0; i < png.size(); ++i) {
      if (i % 24 == 0) text += "\n  ";
      text += std::to_string(static_cast<unsigned char>(png[i])) + ",";
    }
    text += "\n};\n";
  }
  text += "}  // namespace\n\nconst user::ResImage " + std::string(table) + "[] = {\n";
  for (auto& [id, image] : images)
    text += "  {" + std::to_string(id) + ", kPng" + std::to_string(id) + ", sizeof kPng" + std::to_string(id) + "},\n";
  text += "};\nconst size_t " + std::string(count) + " = " + std::to_string(images.size()) + ";\n";
  QString temp = path + ".tmp";
  QFile out(temp);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  bool ok = out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
  out.close();
  QFile::remove(path);
  return ok && QFile::rename(temp, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QString folder = QString::fromLocal8Bit(argv[1]);
  QString pngFolder = folder + "/png";
  if (!QDir().mkpath(pngFolder)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(pngFolder));
    return 1;
  }
  bool ok = WriteTable(folder + "/SkinImages.cpp", "resources/skin/SkinImages.h", "kSkinBitmaps", "kSkinBitmapCount",
                       SkinBitmaps(), pngFolder) &&
            WriteTable(folder + "/ProgramIcons.cpp", "resources/skin/ProgramIcons.h", "kProgramIcons",
                       "kProgramIconCount", {{IDR_MAINFRAME, ProgramIcon()}}, pngFolder);
  if (!ok) {
    std::fprintf(stderr, "cannot write the skin tables in %s\n", qPrintable(folder));
    return 1;
  }
  return 0;
}
