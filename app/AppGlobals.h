// Process-wide entry points the main dialog resolves at start-up (NULL until then). The Windows
// Media system profiles it loads are the timeline converter's g_pWMProfiles.
#pragma once

#include "engine/windowsmedia/TimelineConverter.h"
#include "platform/atl/cstring.h"
#include "platform/win/modules.h"
#include "platform/win/types.h"

using PFN_AMGetErrorText = DWORD (*)(HRESULT hr, char* pszBuffer, DWORD dwMaxLen);

extern FARPROC g_pfnWMCreateProfileManager;
extern FARPROC g_pfnWMCreateReader;
extern FARPROC g_pfnWMCreateWriter;
extern PFN_AMGetErrorText g_pfnAMGetErrorText;

// The DirectShow text of hr through g_pfnAMGetErrorText, else "Unknown Error: 0x<hr>".
CString ErrorTextOf(HRESULT hr);
