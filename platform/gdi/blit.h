// Internal: the one block-transfer routine behind BitBlt, StretchBlt, PatBlt and the DIB calls.
#pragma once

#include "platform/gdi/dc.h"

namespace gdi {

struct BlitSource {
  Canvas canvas;
  COLORREF bkColor = 0xFFFFFF;  // a colour source turns white where it has this colour on a mono target
};

// Transfers `srcRect` (device coordinates of the source; negative extents mirror) onto `dstRect`
// (device coordinates of `dst`), stretching in the destination's stretch mode, with the raster
// operation `rop` and the destination's brush as pattern. `src` may be null when `rop` does not
// use a source. Destination pixels whose source lies outside the source bitmap are left alone.
BOOL Transfer(const DcObject& dst, QRect dstRect, const BlitSource* src, QRect srcRect, DWORD rop);

}  // namespace gdi
