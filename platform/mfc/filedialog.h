// CFileDialog: the open and save pickers with the class library's filter form "A|*.a|B|*.b||".
#pragma once

#include "platform/mfc/wnd.h"
#include "platform/user/commdlg.h"

// Not a window: DoModal runs the picker, and the getters read the path it chose, all of them empty
// before a successful DoModal.
class CFileDialog : public CObject {
 public:
  CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = NULL, LPCSTR lpszFileName = NULL,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = NULL,
              CWnd* pParentWnd = NULL);
  virtual INT_PTR DoModal();
  CString GetPathName() const { return CString(m_file.c_str()); }
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;

  // Public so that callers can change fields such as Flags before DoModal.
  OPENFILENAME m_ofn{};

 private:
  BOOL m_bOpenFileDialog;
  std::string m_filter;  // '\0'-separated pairs
  std::string m_defExt;
  std::string m_file;
  std::vector<char> m_buffer;
  CWnd* m_pParentWnd;
};
