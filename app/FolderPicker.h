// Lets the user choose a folder (the output folder).
#pragma once

#include "platform/user/commdlg.h"

class CFolderPicker {
 public:
  CFolderPicker();
  void SetTitle(const char* pszText);
  // 1 when path is NULL or the chosen item has no file-system path, 0 when cancelled, 2 when the
  // chosen folder's path was written into path (at least MAX_PATH characters).
  int Browse(HWND hOwner, char* pszPath);

 private:
  UINT m_nFlags;
  char m_szDisplayName[MAX_PATH];
  LPCITEMIDLIST m_pRoot;  // NULL: the desktop
  char m_szTitle[MAX_PATH];
};
