// The hue step shared by the HLS conversions of the menus and the palette: one channel of a colour
// from the two lightness bounds and a hue in degrees, in single precision, truncated to a byte.
#pragma once

#include "platform/win/types.h"

inline BYTE HueToChannel(float p, float q, float hue) {
  if (hue > 360.0f) hue -= 360.0f;
  if (hue < 0.0f) hue += 360.0f;
  float v;
  if (hue < 60.0f)
    v = p + (q - p) * hue / 60.0f;
  else if (hue < 180.0f)
    v = q;
  else if (hue < 240.0f)
    v = p + (q - p) * (240.0f - hue) / 60.0f;
  else
    v = p;
  return static_cast<BYTE>(v * 255.0f);
}
