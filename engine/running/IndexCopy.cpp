#include "engine/running/IndexCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/running/SplitJob.h"
#include "engine/windowsmedia/RecompressMessages.h"
#include "engine/windowsmedia/SystemProfiles.h"
#include "engine/windowsmedia/TimelineConverter.h"
#include "platform/des/editing.h"
#include "platform/win/messages.h"
#include "platform/win/output_file.h"
#include "platform/win/resource_failure.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

CString IndexCopyNameTaken(const CString& strCopyPath) {
  struct stat st {};
  if (lstat(strCopyPath, &st) != 0) return CString();
  CString text;
  text.Format(kTextIndexCopyExists, strCopyPath.GetString());
  return text;
}

bool IndexCopyReplaced(const CString& strCopyPath, const FILE_SNAPSHOT& written) {
  const int fd = OpenSnapshotFile(strCopyPath, written);
  if (fd >= 0) close(fd);
  return fd < 0;
}

CString IndexCopyReplacedText(const CString& strCopyPath) {
  CString text;
  text.Format("The index copy '%s' was replaced, changed or removed by someone else after it was written: it is not read, "
              "and nothing was split.",
              strCopyPath.GetString());
  return text;
}

int IndexCopyProfile(int nVideoBitRate, int nStandardProfile, int nHighRateProfile) {
  return static_cast<unsigned>(nVideoBitRate) >= 768000u ? nHighRateProfile : nStandardProfile;
}

unsigned IndexThreadProc(void* pParam) {
  auto* param = static_cast<INDEX_THREAD_PARAM*>(pParam);
  // Memory or a thread that cannot be had fails the copy as any other failure does.
  const HRESULT hr = ResultOrResourceFailure([param] {
    return RecompressForIndex(param->strInputPath, param->strOutputPath, param->pProfile, param->hNotifyWnd,
                              &param->bAbort, &param->copyFile, param->inputFile);
  });
  param->hrResult = hr;
  param->bDone = true;
  if (param->hNotifyWnd)
    ::PostMessage(param->hNotifyWnd, WM_RECOMPRESS_NOTIFY, RECOMPRESS_DONE, FAILED(hr) ? static_cast<LPARAM>(hr) : 0);
  return FAILED(hr) ? 0 : 1;
}

HANDLE StartIndexThread(INDEX_THREAD_PARAM* pParam, const CString& strInput, const FILE_SNAPSHOT& loaded,
                        int nVideoBitRate, const SYSTEM_PROFILES& profiles, HWND hNotifyWnd) {
  pParam->hNotifyWnd = hNotifyWnd;
  pParam->strOutputPath = IndexCopyPath(strInput);
  pParam->strInputPath = strInput;
  pParam->inputFile = loaded;
  const int nProfile = IndexCopyProfile(nVideoBitRate, profiles.nStandard, profiles.nHighRate);
  pParam->pProfile = g_pWMProfiles && nProfile >= 0 && nProfile < profiles.nCount ? g_pWMProfiles[nProfile] : nullptr;
  pParam->bAbort = false;
  pParam->bDone = false;
  pParam->hrResult = S_OK;
  pParam->copyFile = FILE_SNAPSHOT{};
  unsigned id = 0;
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, IndexThreadProc, pParam, 0, &id));
}

HRESULT RecompressForIndex(const CString& strInput, const CString& strOutput, IWMProfile* pProfile, HWND hNotify,
                           const std::atomic<bool>* pbAbort, FILE_SNAPSHOT* pWritten, const FILE_SNAPSHOT& loaded) {
  if (!pProfile) {
    // No system profile: Windows Media support is missing, so no copy can be written.
    g_strRecompressStatus = "Windows Media support is not installed, so the file cannot be indexed.\n";
    return REGDB_E_CLASSNOTREG;
  }
  // The reader opens the input by name: only the file loaded is read. The input is opened here
  // as well and kept open, so that once the copy is made the file read can be compared with the
  // file loaded: bytes written into it meanwhile never pass for the input's.
  CheckedInputFile input;
  input.Hold(strInput.GetString(), loaded);
  const int opened = input.IsHeld() ? OpenSnapshotFile(strInput, loaded) : -1;
  bool bChanged = input.IsHeld() && opened < 0 && errno != ENOENT;
  CWMVRecompress copy(hNotify);
  copy.SetAbortFlag(pbAbort);
  HRESULT hr = bChanged ? des::kFileChanged
                        : copy.Recompress(Utf8ToWide(strInput.GetString()).c_str(),
                                          Utf8ToWide(strOutput.GetString()).c_str(), pProfile, FALSE, FALSE, TRUE);
  if (opened >= 0) {
    bChanged = !IsSameSnapshot(SnapshotOfDescriptor(opened), loaded);
    close(opened);
  }
  // A reader that could not open the input: the name may lead to another file by now.
  if (!bChanged && FAILED(hr) && input.IsHeld()) {
    const int fd = OpenSnapshotFile(strInput, loaded);
    if (fd >= 0) close(fd);
    bChanged = fd < 0 && errno != ENOENT;
  }
  if (bChanged) {
    g_strRecompressStatus.Format(kTextInputChanged, EscapedName(strInput).c_str());
    g_strRecompressStatus += "\n";
    hr = des::kFileChanged;
  }
  if (pWritten) *pWritten = SUCCEEDED(hr) ? copy.GetWrittenFile() : FILE_SNAPSHOT{};
  // The writer never replaces a file at the copy's name: say which file stands in the way.
  if (hr == HResultFromErrno(EEXIST)) {
    g_strRecompressStatus.Format(kTextIndexCopyExists, strOutput.GetString());
    g_strRecompressStatus += "\n";
  }
  return hr;
}

CString RecompressStatus() { return g_strRecompressStatus; }
