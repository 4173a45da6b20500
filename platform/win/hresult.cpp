#include "platform/win/hresult.h"

// Texts are filled in with the rest of the Win32 base; unknown codes have none.
const char* HResultText(HRESULT) { return nullptr; }
