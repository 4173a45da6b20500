// The chain of output pins that led to the connection being tried, and the pins that could not be
// rendered (dead ends) with the types they offered.
#pragma once

#include <string>
#include <vector>

#include "platform/dshow/mediatype.h"

struct CFGPathStep {
  CLSID clsid;
  std::wstring filter;
  std::wstring pin;
};

using CFGPinPath = std::vector<CFGPathStep>;

struct CFGDeadEnd {
  CFGPinPath path;
  std::vector<CMediaType> mts;
};

// After a pin of the current path connected: false when a dead end is to be forgotten, true when
// it branches off the current path at another pin of one of its filters.
bool KeepDeadEnd(const CFGPinPath& deadEnd, const CFGPinPath& current);
