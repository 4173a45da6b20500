/*
 * Asks the shell to open a file or address maximized, with its own error dialogs turned off.
 */
#include "app/ShellOpen.h"

#include "platform/win/shell.h"

BOOL OpenWithShell(HWND hWnd, const char* pszFile) {
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = hWnd;
  info.lpVerb = "open";
  info.lpFile = pszFile;
  info.nShow = SW_SHOWMAXIMIZED;
  return ShellExecuteEx(&info);
}
