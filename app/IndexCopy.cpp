/*
 * Runs the Windows Media index copy off the window thread. StartIndexThread hands the caller's
 * parameter block to IndexThreadProc, which reads it for the whole copy, so the block must stay
 * valid until the thread ends. The thread runs RecompressForIndex, which converts the UTF-8 paths
 * to wide strings for CWMVRecompress. It then posts RECOMPRESS_DONE to the notify window, and
 * RecompressStatus returns the shared status text.
 */
#include "app/IndexCopy.h"

#include "app/AppMessages.h"
#include "app/ScisselDlg.h"
#include "engine/windowsmedia/WMVRecompress.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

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

HRESULT RecompressForIndex(const CString& strInput, const CString& strOutput, IWMProfile* pProfile, HWND hNotify) {
  if (!pProfile) {
    // No system profile: Windows Media support is missing, so no copy can be written.
    g_strRecompressStatus = "Windows Media support is not installed, so the file cannot be indexed.\n";
    // The status text is set before returning, so RecompressStatus explains this HRESULT once it
    // is posted back.
    return REGDB_E_CLASSNOTREG;
  }
  CWMVRecompress copy(hNotify);
  return copy.Recompress(Utf8ToWide(strInput.GetString()).c_str(), Utf8ToWide(strOutput.GetString()).c_str(), pProfile,
                         FALSE, FALSE, TRUE);
}

CString RecompressStatus() { return g_strRecompressStatus; }
