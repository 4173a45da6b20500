/*
 * Builds an OPENFILENAME from the class library's picker arguments and runs the open or save
 * picker. The struct points into the m_filter, m_defExt and m_buffer members, so they must live as
 * long as m_ofn does. DoModal copies the chosen path into m_file, and the getters split it at the
 * last '/' and the last '.'.
 */
#include "platform/mfc/filedialog.h"

#include <algorithm>

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                         CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_buffer(4096, '\0'), m_pParentWnd(pParentWnd) {
  if (lpszFilter) {
    m_filter = lpszFilter;
    // The '|' separators become '\0', and the extra '\0' makes the list end with two of them.
    std::replace(m_filter.begin(), m_filter.end(), '|', '\0');
    m_filter += '\0';
  }
  // A default extension may come as a pattern ("*.mpg"); the picker wants the bare extension.
  if (lpszDefExt) {
    m_defExt = lpszDefExt;
    size_t dot = m_defExt.rfind('.');
    // For example "*.mpg" gives "mpg", and "mpg" stays as it is.
    if (dot != std::string::npos) m_defExt.erase(0, dot + 1);
  }
  if (lpszFileName) std::snprintf(m_buffer.data(), m_buffer.size(), "%s", lpszFileName);
  m_ofn.lStructSize = sizeof(OPENFILENAME);
  m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_buffer.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_buffer.size());
  m_ofn.lpstrDefExt = m_defExt.empty() ? nullptr : m_defExt.c_str();
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
  BOOL ok = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
  // Cancel and failure both give IDCANCEL and leave the previous path in place.
  if (!ok) return IDCANCEL;
  m_file = m_ofn.lpstrFile;
  return IDOK;
}

CString CFileDialog::GetFileName() const {
  size_t slash = m_file.rfind('/');
  return CString(m_file.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

CString CFileDialog::GetFileExt() const {
  std::string name = GetFileName().GetString();
  size_t dot = name.rfind('.');
  return CString(dot == std::string::npos ? "" : name.substr(dot + 1).c_str());
}

CString CFileDialog::GetFileTitle() const {
  std::string name = GetFileName().GetString();
  size_t dot = name.rfind('.');
  // "a.tar.gz" gives "a.tar"; a name without a dot is returned whole.
  return CString(name.substr(0, dot).c_str());
}

CString CFileDialog::GetFolderPath() const {
  size_t slash = m_file.rfind('/');
  return CString(slash == std::string::npos ? "" : m_file.substr(0, slash).c_str());
}
