// split_run's path for Windows Media input, as the main dialog takes it: the system profiles are
// loaded (the one named with "768" is the standard), an input that cannot seek is first copied
// into an indexed file beside it which the split then reads, and the clips are cut one at a time
// through the timeline converter into Windows Media files. The input itself is never written.
#pragma once

#include <memory>

#include "engine/planning/MovieInfo.h"
#include "engine/planning/SplitPlan.h"

// Exit code of split_run: 0 when every clip was written, 1 when a step failed, 2 when the input
// or the settings were refused.
int RunTimelineSplit(const SPLIT_OPTIONS& options, std::unique_ptr<CMovieInfo> movie);
