// Opens a document or address with the desktop's preferred application.
#pragma once

#include "platform/win/types.h"

// FALSE when the file is missing or no opener could be started.
BOOL OpenWithShell(HWND hWnd, const char* pszFile);
