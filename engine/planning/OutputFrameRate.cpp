#include "engine/planning/OutputFrameRate.h"

#include <algorithm>
#include <cmath>

void ChooseOutputFrameRate(float fFrameRate, bool bMpegOutput, int* pnNum, int* pnDen) {
  // The muxer takes 8 to 30 frames per second; an unknown rate is taken as 25. A slower input is
  // repeated up to 8 frames per second by the frame rate changer instead of being refused by the
  // muxer while the changer still runs at the input's rate.
  if (!(fFrameRate > 0) || !std::isfinite(fFrameRate)) fFrameRate = 25;
  *pnNum = fFrameRate > 30 ? 3000 : std::max(800, static_cast<int>(static_cast<double>(fFrameRate) * 100));
  *pnDen = 100;
  if (bMpegOutput) {
    // 29.97 as hundredths is 2996/100, which no MPEG encoder takes; the exact NTSC fractions are
    // in their tables.
    for (int base : {24, 30}) {
      const double ntsc = base * 1000.0 / 1001.0;
      if (std::fabs(fFrameRate - ntsc) < 0.01) {
        *pnNum = base * 1000;
        *pnDen = 1001;
      }
    }
  }
}
