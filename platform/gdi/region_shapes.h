// Internal: shape outlines shared by the region constructors and the drawing calls.
#pragma once

#include <QPainterPath>
#include <QRegion>

#include "platform/gdi/gdidefs.h"

namespace gdi {

int RegionKind(const QRegion& r);  // NULLREGION, SIMPLEREGION or COMPLEXREGION
QRect OrderedRect(int left, int top, int right, int bottom);
QPainterPath EllipsePath(const QRect& box);
QPainterPath RoundRectPath(const QRect& box, int ellipseWidth, int ellipseHeight);
QPainterPath PolygonPath(const POINT* points, const INT* counts, int polygons, int fillMode);

}  // namespace gdi
