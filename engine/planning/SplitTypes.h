// Constants shared by the media probe, the split graph and the dialogs: container type bits,
// split modes and resize modes.
#pragma once

#include "platform/win/types.h"

// Container type bits: the graph manager's source bits, which the probe maps FFmpeg format names onto.
#include "graph/SourceTypes.h"

// How a split request cuts the input.
enum {
  SPLIT_BY_COUNT = 0,
  SPLIT_BY_DURATION = 1,
  SPLIT_BY_SELECTION = 2,
};

// How the output size is reached from the input size.
enum {
  RESIZE_STRETCH = 0,
  RESIZE_NONE = 1,
  RESIZE_KEEP_RATIO = 2,
};
