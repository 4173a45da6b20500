#include "app/IndexCopy.h"

#include "app/AppMessages.h"
#include "app/ScisselDlg.h"
#include "platform/win/threads.h"

CString IndexCopyPath(const CString& strPath) {
  const int nSlash = strPath.ReverseFind('/');
  const int nDot = strPath.ReverseFind('.');
  // A dot in a folder name or at the start of a hidden file's name is no extension.
  if (nDot <= nSlash + 1) return strPath + "_idx";
  return strPath.Left(nDot) + "_idx" + strPath.Mid(nDot);
}

unsigned IndexThreadProc(void* pParam) {
  auto* param = static_cast<INDEX_THREAD_PARAM*>(pParam);
  const HRESULT hr = RecompressForIndex(param->strInputPath, param->strOutputPath, param->pProfile, param->hNotifyWnd);
  ::PostMessage(param->hNotifyWnd, WM_RECOMPRESS_NOTIFY, RECOMPRESS_DONE, FAILED(hr) ? static_cast<LPARAM>(hr) : 0);
  return FAILED(hr) ? 0 : 1;
}

HANDLE StartIndexThread(INDEX_THREAD_PARAM* pParam) {
  unsigned id = 0;
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, IndexThreadProc, pParam, 0, &id));
}

namespace {
CString g_strStatus;
}  // namespace

HRESULT RecompressForIndex(const CString&, const CString&, IWMProfile*, HWND) {
  g_strStatus = "Windows Media support is not installed";
  return REGDB_E_CLASSNOTREG;
}

CString RecompressStatus() { return g_strStatus; }
