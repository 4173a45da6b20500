// Opens a document or address with the desktop's preferred application.
#pragma once

#include "platform/win/types.h"

// The shell's result is not looked at: a missing opener shows nothing.
void OpenWithShell(HWND hWnd, const char* pszFile);
