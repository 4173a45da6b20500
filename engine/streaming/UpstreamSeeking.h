// Reaching the seeking interface of whatever feeds one of the muxer's pins.
#pragma once

#include "platform/dshow/strmif.h"

// The IMediaSeeking of an upstream pin or of the filter that owns it, with a reference the caller
// releases, or nullptr when neither has one. filterFirst says which is asked first.
IMediaSeeking* UpstreamSeeking(IPin* pUpstream, bool filterFirst);
