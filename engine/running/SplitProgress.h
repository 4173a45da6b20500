// What the progress timer of a split run shows and when it gives up on a run that stands still.
// One rule for every front end, computed from the run's position once a second.
#pragma once

#include "platform/atl/cstring.h"
#include "platform/win/types.h"

// What the progress rule reads of a run.
struct SPLIT_FOLLOW {
  int nSplitMode = 0;
  bool bTimeline = false;  // Windows Media input, one graph per clip
  bool bSeeked = false;    // the source took the selection's start position
  double dClipStart = 0;   // the selection (or the graph path's first clip), seconds
  double dClipStop = 0;
  float fClipLength = 0;
  int nClipCount = 0;
  int nClipIndex = 1;    // the timeline path's clip in work
  double dDuration = 0;  // the input's length, seconds
};

struct SPLIT_PROGRESS {
  CString strText;
  int nPercent = 0;
  int nClipIndex = 1;  // on the graph path the clip the position is in
};

// The progress window's text and bar at llPosition (100 ns units).
SPLIT_PROGRESS ComputeProgress(const SPLIT_FOLLOW& follow, LONGLONG llPosition);

// A run that lingers past the input's last second without moving is over; one that still moves
// there (a slow encoder on the last clip) is left to finish. Counted over the whole run.
class CStallRule {
 public:
  // One tick at llPosition; true when the run is to be ended (the sixth such tick).
  bool Tick(LONGLONG llPosition, double dDuration);
  // Ticks in a row in which the position did not move, wherever it stands.
  int IdleTicks() const { return m_nIdleTicks; }

 private:
  LONGLONG m_llLastPosition = -1;
  int m_nStallTicks = 0;
  int m_nIdleTicks = 0;
};
