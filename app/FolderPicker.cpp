/*
 * Wraps SHBrowseForFolder. The constructor zeroes both text buffers, and SetTitle copies at most
 * MAX_PATH - 1 characters and always terminates. Browse fills the dialog's settings from the
 * members, turns the chosen item into a path and frees the item.
 */
#include "app/FolderPicker.h"

#include <cstring>

CFolderPicker::CFolderPicker() : m_nFlags(0), m_pRoot(nullptr) {
  std::memset(m_szDisplayName, 0, sizeof(m_szDisplayName));
  std::memset(m_szTitle, 0, sizeof(m_szTitle));
}

void CFolderPicker::SetTitle(const char* pszText) {
  if (!pszText) pszText = "";
  std::strncpy(m_szTitle, pszText, MAX_PATH - 1);
  m_szTitle[MAX_PATH - 1] = 0;
}

int CFolderPicker::Browse(HWND hOwner, char* pszPath) {
  if (!pszPath) return 1;
  BROWSEINFO info{};
  info.hwndOwner = hOwner;
  info.pidlRoot = m_pRoot;
  info.pszDisplayName = m_szDisplayName;
  info.lpszTitle = m_szTitle;
  info.ulFlags = m_nFlags;
  LPITEMIDLIST item = SHBrowseForFolder(&info);
  if (!item) return 0;
  const BOOL bWritten = SHGetPathFromIDList(item, pszPath);
  ILFree(item);
  return bWritten ? 2 : 1;
}
