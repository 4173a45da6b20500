// How the clips of a run are numbered: one rule for the muxer's files and the timeline's clips.
#pragma once

#include "platform/atl/cstring.h"

// Name of the n-th file (from 1) of a split run whose file name is strPath: "_n" before the
// file name's extension.
CString NumberedOutputName(const CString& strPath, int n);
