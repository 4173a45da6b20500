// Internal: the device-context object, its saved states and the helpers every drawing call shares.
#pragma once

#include <QPainterPath>
#include <QRegion>
#include <optional>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/gdi/pixels.h"

namespace gdi {

// A reference from a context (or a saved state) to a selected object: counts the selection so
// that DeleteObject can refuse while any context holds the object.
class Held {
 public:
  Held() = default;
  Held(std::shared_ptr<Object> obj, void* handle);
  Held(const Held& other);
  Held& operator=(const Held& other);
  ~Held();
  void* handle() const { return handle_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(obj_.get());
  }
  const std::shared_ptr<Object>& object() const { return obj_; }

 private:
  void release();
  std::shared_ptr<Object> obj_;
  void* handle_ = nullptr;
};

struct DcState {
  Held pen, brush, font, bitmap;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int mapMode = MM_TEXT;
  QPoint windowOrg, viewportOrg, brushOrg;
  QPoint position;              // current position, logical
  std::optional<QRegion> clip;  // device coordinates
};

struct DcObject : Object {
  enum class Type { Memory, Surface, Info };
  DcObject() : Object(Kind::DC) {}
  Type type = Type::Memory;
  HDC handle = nullptr;
  QImage* surface = nullptr;
  QPoint surfaceOrigin;
  QRegion systemClip;
  DcState st;
  std::vector<DcState> saved;
  // Path under construction (device coordinates) and whether it is complete.
  bool pathOpen = false;
  bool pathClosed = false;
  QPainterPath path;
};

std::shared_ptr<DcObject> LookupDC(HDC hdc);

// Coordinates.
inline QPoint ToDevice(const DcObject& dc, int x, int y) {
  return QPoint(x - dc.st.windowOrg.x() + dc.st.viewportOrg.x(), y - dc.st.windowOrg.y() + dc.st.viewportOrg.y());
}
inline QPoint ToLogical(const DcObject& dc, QPoint d) {
  return QPoint(d.x() + dc.st.windowOrg.x() - dc.st.viewportOrg.x(),
                d.y() + dc.st.windowOrg.y() - dc.st.viewportOrg.y());
}
// A logical rectangle (right and bottom excluded), ordered, in device coordinates.
QRect DeviceRect(const DcObject& dc, int left, int top, int right, int bottom);
inline QRect DeviceRect(const DcObject& dc, const RECT& r) { return DeviceRect(dc, r.left, r.top, r.right, r.bottom); }

// The target and what of it may be drawn.
Canvas CanvasOf(const DcObject& dc);
QRect DeviceArea(const DcObject& dc);  // whole device surface (bitmap or window) in device coordinates
QRegion Visible(const DcObject& dc);   // device area, system clip and selected clip together

// Painting a set of device pixels (clipped here) with a colour through the context's mix mode.
void PaintRegion(const DcObject& dc, const QRegion& pixels, COLORREF color, int rop2);
// The colour a brush gives a device pixel, as the context's target stores it. A mono pattern shows
// the context's text colour for 0 bits and its background colour for 1 bits.
class BrushSampler {
 public:
  BrushSampler(const DcObject& dc, const Canvas& target, const BrushObject* brush);
  bool hollow() const { return hollow_; }
  uint32_t at(int x, int y) const {
    if (!pattern_) return solid_;
    const int pw = pattern_->image.width(), ph = pattern_->image.height();
    int px = ((x - org_.x()) % pw + pw) % pw, py = ((y - org_.y()) % ph + ph) % ph;
    uint32_t v = patternCanvas_.read(px, py);
    return patternCanvas_.mono ? (v ? back_ : fore_) : target_.adapt(v);
  }

 private:
  Canvas target_, patternCanvas_;
  const BitmapObject* pattern_ = nullptr;
  bool hollow_ = false;
  uint32_t solid_ = 0, fore_ = 0, back_ = 0;
  QPoint org_;
};

// Painting a set of device pixels with a brush (solid or pattern); hollow brushes paint nothing.
void PaintWithBrush(const DcObject& dc, const QRegion& pixels, const BrushObject* brush, int rop2);
// The pixels a filled path covers (device coordinates), limited to `limit`.
QRegion RasterizePath(const QPainterPath& path, const QRect& limit);
// The pixels of a filled path for a region; none when the shape is larger than 32767 pixels.
std::optional<QRegion> RegionOfPath(const QPainterPath& path);
// Region of the set pixels of a coverage image placed at `offset` (alpha != 0).
QRegion RegionFromCoverage(const QImage& coverage, QPoint offset);

// The colour value of a brush handle, including the system-colour form (1..31).
std::shared_ptr<BrushObject> ResolveBrush(HBRUSH brush);

// Lines with the selected pen: from `from` to `to` (device), last pixel excluded.
void StrokeLine(DcObject& dc, QPoint from, QPoint to);
// Outline of a device path with the selected pen (width 1: exact lines; wider: stroked shape).
void StrokeDevicePath(DcObject& dc, const QPainterPath& path);

}  // namespace gdi
