/*
 * Holds the entry points resolved at start-up and turns an HRESULT into text: a resource-failure
 * reason first, then non-empty DirectShow text, then a hex fallback.
 */
#include "app/AppGlobals.h"

#include "platform/atl/cstring.h"
#include "platform/win/resource_failure.h"

FARPROC g_pfnWMCreateProfileManager = nullptr;
PFN_AMGetErrorText g_pfnAMGetErrorText = nullptr;

CString ErrorTextOf(HRESULT hr) {
  if (const char* reason = ResourceFailureText(hr)) return reason;
  char text[160] = {};
  if (g_pfnAMGetErrorText && g_pfnAMGetErrorText(hr, text, sizeof(text)) && text[0]) return text;
  CString unknown;
  unknown.Format("Unknown Error: 0x%2x", static_cast<unsigned>(hr));
  return unknown;
}
