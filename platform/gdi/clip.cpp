// Clipping: the selected clip region of a context, in device coordinates, and its queries.
#include "platform/gdi/dc.h"
#include "platform/gdi/region_shapes.h"
#include "platform/gdi/wingdi.h"

using namespace gdi;

namespace {

// The returned kind comes from the visible region (device area, system clip and selected clip
// together), not from the selected clip alone, so a clip lying wholly outside the device reports
// NULLREGION.
int ClipKind(const DcObject& dc) { return RegionKind(Visible(dc)); }

}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  auto dc = LookupDC(hdc);
  if (!dc) return ERROR;
  if (!rgn) {
    // A null region can only clear the clip, and only in copy mode; any other mode with no region
    // fails before the context is changed.
    if (mode != RGN_COPY) return ERROR;
    dc->st.clip.reset();
    return ClipKind(*dc);
  }
  auto r = LookupRegion(rgn);
  if (!r) return ERROR;
  // Without a clip region the whole device surface is the current clip.
  const QRegion current = dc->st.clip ? *dc->st.clip : QRegion(DeviceArea(*dc));
  switch (mode) {
    case RGN_COPY:
      dc->st.clip = r->region;
      break;
    case RGN_AND:
      dc->st.clip = current & r->region;
      break;
    case RGN_OR:
      dc->st.clip = current | r->region;
      break;
    case RGN_XOR:
      dc->st.clip = current ^ r->region;
      break;
    case RGN_DIFF:
      dc->st.clip = current - r->region;
      break;
    default:
      return ERROR;
  }
  return ClipKind(*dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDC(hdc);
  if (!dc) return ERROR;
  QRegion rect(DeviceRect(*dc, left, top, right, bottom));
  // With no clip selected the rectangle alone becomes the clip; it is not limited to the device
  // area here, since Visible does that when drawing.
  dc->st.clip = dc->st.clip ? (*dc->st.clip & rect) : rect;
  return ClipKind(*dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDC(hdc);
  if (!dc) return ERROR;
  QRegion rect(DeviceRect(*dc, left, top, right, bottom));
  // Excluding needs a starting set, so the whole device area is used when no clip is selected;
  // e.g. on a 100x100 bitmap, excluding (10,10)-(20,20) leaves the square with a 10x10 hole.
  dc->st.clip = (dc->st.clip ? *dc->st.clip : QRegion(DeviceArea(*dc))) - rect;
  return ClipKind(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  auto dc = LookupDC(hdc);
  if (!dc) return ERROR;
  // With no clip selected there is nothing to move; the offset is applied in device units, which
  // equal logical units under MM_TEXT.
  if (dc->st.clip) dc->st.clip->translate(dx, dy);
  return ClipKind(*dc);
}

int GetClipBox(HDC hdc, LPRECT rect) {
  auto dc = LookupDC(hdc);
  if (!dc || !rect) return ERROR;
  // Information contexts have an empty visible region, so their box is the nominal device area
  // instead.
  QRegion visible = dc->type == DcObject::Type::Info ? QRegion(DeviceArea(*dc)) : Visible(*dc);
  if (visible.isEmpty()) {
    *rect = {0, 0, 0, 0};
    return NULLREGION;
  }
  QRect b = visible.boundingRect();
  // Only the top-left corner is mapped back; width and height carry over unchanged because the
  // mapping is a pure translation.
  QPoint tl = ToLogical(*dc, b.topLeft());
  *rect = {tl.x(), tl.y(), tl.x() + b.width(), tl.y() + b.height()};
  return RegionKind(visible);
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  auto dc = LookupDC(hdc);
  auto r = LookupRegion(rgn);
  if (!dc || !r) return -1;
  // 0 means no clip is selected and leaves the region untouched; 1 means the clip was copied into
  // it.
  if (!dc->st.clip) return 0;
  r->region = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  auto dc = LookupDC(hdc);
  return dc && Visible(*dc).contains(ToDevice(*dc, x, y)) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  auto dc = LookupDC(hdc);
  return dc && rect && Visible(*dc).intersects(DeviceRect(*dc, *rect)) ? TRUE : FALSE;
}
