#include "engine/planning/OutputFrameRate.h"

#include <algorithm>
#include <cmath>

namespace {

// How near a probed rate must lie to an NTSC rate to be taken as it: a container that states
// the rate rounded (23.98, 29.97) still counts.
constexpr double kNtscTolerance = 0.01;

bool NearNtsc(double fps, int base) { return std::fabs(fps - base * 1000.0 / 1001.0) < kNtscTolerance; }

}  // namespace

void ChooseOutputFrameRate(float fFrameRate, int* pnNum, int* pnDen) {
  // The muxer takes 8 to 30 frames per second; an unknown rate is taken as 25. A slower input is
  // repeated up to 8 frames per second by the frame rate changer instead of being refused by the
  // muxer while the changer still runs at the input's rate.
  if (!(fFrameRate > 0) || !std::isfinite(fFrameRate)) fFrameRate = 25;
  *pnNum = fFrameRate > 30 ? 3000 : std::max(800, static_cast<int>(static_cast<double>(fFrameRate) * 100));
  *pnDen = 100;
  const double fps = fFrameRate;
  if (NearNtsc(fps, 24) || NearNtsc(fps, 30)) {
    *pnNum = NearNtsc(fps, 24) ? 24000 : 30000;
    *pnDen = 1001;
  }
}
