// Start-up of the Windows Media layer: the built-in module "WMVCore.dll" with its entry points,
// and the WM ASF Reader and Writer filters in the class table, the registry and the mapper.
// Idempotent and thread-safe; registers the streaming runtime first.
#pragma once

#include "platform/win/hresult.h"

HRESULT RegisterWindowsMedia();
