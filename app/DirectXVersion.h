// The installed DirectX version: asked of DirectX diagnostics first, else read from the file
// versions of the DirectX system modules.
#pragma once

#include "platform/win/types.h"

// S_OK with the version in whichever of packed ((major*256+minor)*256+letter index) and text
// ("9.0" or "9.0c", at most textSize characters with its terminator) are given; E_FAIL when both
// probes fail.
HRESULT QueryDirectXVersion(DWORD* pdwPacked, char* pszText, int nTextSize);
// S_OK only when major, minor and letter were all read; a value read is stored even on failure.
HRESULT QueryDirectXVersionByDiag(DWORD* pdwMajor, DWORD* pdwMinor, char* pcLetter);
// Always S_OK; 0.0 with letter ' ' when no system module has a known version.
HRESULT QueryDirectXVersionByFiles(DWORD* pdwMajor, DWORD* pdwMinor, char* pcLetter);
// out[0] = least significant, out[1] = most significant half of the file version.
HRESULT GetFileVersionQuad(const char* pszPath, DWORD out[2]);
ULONGLONG MakeVersionQuad(WORD a, WORD b, WORD c, WORD d);
// 1, 0 or -1 as the first version is above, equal to or below the second.
int CompareVersionQuad(DWORD ls1, DWORD ms1, DWORD ls2, DWORD ms2);
