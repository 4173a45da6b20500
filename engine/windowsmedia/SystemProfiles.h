// The Windows Media system profiles of version 8, loaded once into g_pWMProfiles for the index
// copy and the timeline path, with the two the program chooses between: the standard profile
// (its name holds "768") and the high-rate one ("1500").
#pragma once

#include <functional>

#include "platform/win/output_file.h"
#include "platform/atl/cstring.h"
#include "platform/dshow/control.h"
#include "platform/win/modules.h"
#include "platform/win/types.h"

struct SYSTEM_PROFILES {
  int nCount = 0;     // entries of g_pWMProfiles
  int nStandard = 0;  // the "768" profile, else 0
  int nHighRate = 0;  // the "1500" profile, else the standard one
};

// Loads every system profile through the WMCreateProfileManager entry into g_pWMProfiles,
// handing each name to onName in list order. Loading stops at the first failed step; what was
// loaded until then stays (a profile whose name could not be read is held but not named).
// S_OK when every profile was loaded and named.
HRESULT LoadSystemProfiles(FARPROC pfnCreateProfileManager, const std::function<void(const CString&)>& onName,
                           SYSTEM_PROFILES* pProfiles);

// Releases every profile of g_pWMProfiles and frees the array.
void ReleaseSystemProfiles();

// Whether a timeline clip's writer had finished its file when its graph was stopped: its
// EC_COMPLETE is still among the graph's events (the queue is emptied).
bool CompletedBeforeTheStop(IMediaEventEx* pEvents);

// Why a timeline clip whose path leads to the input is refused ("%s": the clip's path).
inline constexpr char kTextInputNeverWritten[] = "Could not open '%s': it is the input file, which is never written";

// Whether a timeline clip's path leads to the input or to the file the clips are read from (its
// index copy), whatever links lead there: neither is ever written.
bool TimelineOutputIsInput(const char* pszOutput, const char* pszInput, const char* pszSource);

// Stops a timeline clip's graph early. Its writer would close what it has as a playable file
// under the clip's final name, which is no clip the user asked for: the writer is told first to
// drop its unfinished file, which it made and alone knows, so nothing is ever removed by name. True
// when the clip had completed before the stop (its EC_COMPLETE was among the events, which are
// read to the end).
bool StopTimelineClip(IGraphBuilder* pGraph, IMediaControl* pControl, IMediaEventEx* pEvents);
