#include "engine/planning/OutputFrameRate.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/rational.h>
}

namespace {

constexpr int kMinRate = 8, kMaxRate = 30;

// How near a probed rate must lie to a rate of the 1000/1001 family to be taken as it: a
// container that states the rate rounded (23.98, 29.97) still counts, and a whole rate (15, 24)
// never does.
double NtscTolerance(long base) { return std::min(0.01, base / 1001.0 / 2); }

// The largest term of a rate the encoders take: MPEG-4 Part 2 codes no time base with a
// denominator above 65535. A stated rate with larger terms (a rate from microsecond times) is
// taken to its nearest fraction within that, a drift of well under a millisecond an hour.
constexpr int kMaxRateTerm = 65535;

// How far a stated rate may lie from the probed float and still be the same rate.
constexpr double kSameRate = 0.01;

}  // namespace

void ChooseOutputFrameRate(float fFrameRate, int nStatedNum, int nStatedDen, int* pnNum, int* pnDen) {
  // The muxer takes 8 to 30 frames per second; an unknown rate is taken as 25. A slower input is
  // repeated up to 8 frames per second by the frame rate changer instead of being refused by the
  // muxer while the changer still runs at the input's rate.
  if (!(fFrameRate > 0) || !std::isfinite(fFrameRate)) fFrameRate = 25;
  const double fps = fFrameRate;
  if (fps > kMaxRate) {
    *pnNum = kMaxRate * 100;
    *pnDen = 100;
    return;
  }
  if (nStatedNum > 0 && nStatedDen > 0) {
    AVRational stated{0, 1};
    av_reduce(&stated.num, &stated.den, nStatedNum, nStatedDen, kMaxRateTerm);
    const double rate = av_q2d(stated);
    if (stated.num > 0 && stated.den > 0 && rate >= kMinRate && rate <= kMaxRate && std::fabs(rate - fps) < kSameRate) {
      *pnNum = stated.num;
      *pnDen = stated.den;
      return;
    }
  }
  const long base = std::lround(fps * 1001.0 / 1000.0);
  if (base * 1000 >= kMinRate * 1001L && base <= kMaxRate &&
      std::fabs(fps - base * 1000.0 / 1001.0) < NtscTolerance(base)) {
    *pnNum = static_cast<int>(base) * 1000;
    *pnDen = 1001;
    return;
  }
  *pnNum = std::max(kMinRate * 100, static_cast<int>(fps * 100));
  *pnDen = 100;
}
