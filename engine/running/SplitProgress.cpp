/*
 * Turns a run's position into the progress window's text, bar percent and clip number, and decides
 * when a run standing still near the input's end is over. ComputeProgress keeps no state;
 * CStallRule keeps the last position and its counts between ticks.
 */
#include "engine/running/SplitProgress.h"

#include <algorithm>

#include "engine/planning/SplitTypes.h"

SPLIT_PROGRESS ComputeProgress(const SPLIT_FOLLOW& f, LONGLONG llPosition) {
  SPLIT_PROGRESS progress;
  progress.nClipIndex = f.nClipIndex;
  // From 100 ns units: 25,000,000 gives 250 hundredths, 2.5 s.
  const double c = llPosition / 100000.0;  // hundredths of a second
  int nPercent = 0;
  if (f.nSplitMode == SPLIT_BY_SELECTION) {
    const double dStart = f.dClipStart, dStop = f.dClipStop;
    progress.strText.Format("Processing clip at %.2f seconds", f.bSeeked ? c / 100 - dStart : c / 100);
    const double dLength = dStop - dStart;
    // Hundredths over seconds of length is a percent: 250 into a 10 s clip gives 25, plus one 26.
    if (f.bTimeline)
      nPercent = dLength > 0 ? static_cast<int>(c / dLength) + 1 : 1;
    else if (f.bSeeked)
      nPercent = dLength > 0 ? static_cast<int>((c - dStart * 100) / dLength) + 1 : 1;
    else
      nPercent = dStop > 0 ? static_cast<int>(c / dStop) + 1 : 1;
    nPercent = std::max(nPercent, 1);
  } else {
    if (f.bTimeline) {
      nPercent = f.fClipLength > 0 ? static_cast<int>(c / f.fClipLength) + 1 : 1;
    } else {
      // The graph path has one graph, so the clip number comes from the position, capped at the
      // clip count.
      if (f.fClipLength > 0)
        progress.nClipIndex = std::min(static_cast<int>(c / 100 / f.fClipLength) + 1, f.nClipCount);
      nPercent = f.dDuration > 0 ? static_cast<int>(c / f.dDuration) + 1 : 1;
    }
    progress.strText.Format("Split %d of %d clips", progress.nClipIndex, f.nClipCount);
  }
  progress.nPercent = std::min(nPercent, 100);
  return progress;
}

bool CStallRule::Tick(LONGLONG llPosition, double dDuration) {
  const bool bMoved = llPosition != m_llLastPosition;
  m_llLastPosition = llPosition;
  m_nIdleTicks = bMoved ? 0 : m_nIdleTicks + 1;
  const double c = llPosition / 100000.0;
  // The stall count grows only on unmoved ticks past the last second, and is never reset, so the
  // sixth such tick ends the run.
  return c > (dDuration - 1) * 100 && !bMoved && ++m_nStallTicks > 5;
}
