#include "engine/running/IndexCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/running/InputCheck.h"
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

bool IndexCopyReplaced(const CString& strCopyPath, const FILE_SNAPSHOT& written, const OPEN_FOLDER* pFolder) {
  const int fd = OpenIndexCopy(strCopyPath, written, pFolder);
  if (fd >= 0) close(fd);
  return fd < 0;
}

CString IndexCopyReplacedText(const CString& strCopyPath, const OPEN_FOLDER* pFolder) {
  CString text;
  if (pFolder && !FolderInPlace(*pFolder))
    text.Format(
        "The folder '%s' of the index copy '%s' was moved away or replaced after the copy was written: the copy "
        "is not read, and nothing was split.",
        FolderPath(*pFolder).c_str(), strCopyPath.GetString());
  else
    text.Format(
        "The index copy '%s' was replaced, changed or removed by someone else after it was written: it is not "
        "read, and nothing was split.",
        strCopyPath.GetString());
  return text;
}

bool RemoveIndexCopy(const CString& strCopyPath, const FILE_SNAPSHOT& written, const OPEN_FOLDER* pFolder) {
  const std::string path = strCopyPath.GetString();
  if (pFolder) return RemoveFromFolder(*pFolder, path.substr(path.find_last_of('/') + 1), written);
  struct stat st {};
  return written.bValid && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == written.dev &&
         st.st_ino == written.ino && unlink(path.c_str()) == 0;
}

namespace {

// The folder the input was loaded from, as its messages name it.
std::string InputFolderPath(const CString& strInput, const OPEN_FOLDER* pFolder) {
  if (pFolder) return FolderPath(*pFolder);
  const std::string input = strInput.GetString();
  const size_t slash = input.find_last_of('/');
  return slash == std::string::npos ? "." : input.substr(0, std::max<size_t>(slash, 1));
}

}  // namespace

int IndexCopyProfile(int nVideoBitRate, int nStandardProfile, int nHighRateProfile) {
  return static_cast<unsigned>(nVideoBitRate) >= 768000u ? nHighRateProfile : nStandardProfile;
}

unsigned IndexThreadProc(void* pParam) {
  auto* param = static_cast<INDEX_THREAD_PARAM*>(pParam);
  // Memory or a thread that cannot be had fails the copy as any other failure does.
  const HRESULT hr = ResultOrResourceFailure([param] {
    return RecompressForIndex(param->strInputPath, param->strOutputPath, param->pProfile, param->hNotifyWnd,
                              &param->bAbort, &param->copyFile, param->inputFile, param->inputFolder);
  });
  param->hrResult = hr;
  param->bDone = true;
  if (param->hNotifyWnd)
    ::PostMessage(param->hNotifyWnd, WM_RECOMPRESS_NOTIFY, RECOMPRESS_DONE, FAILED(hr) ? static_cast<LPARAM>(hr) : 0);
  return FAILED(hr) ? 0 : 1;
}

HANDLE StartIndexThread(INDEX_THREAD_PARAM* pParam, const CString& strInput, const CMovieInfo& loaded,
                        const SYSTEM_PROFILES& profiles, HWND hNotifyWnd) {
  pParam->hNotifyWnd = hNotifyWnd;
  pParam->strOutputPath = IndexCopyPath(strInput);
  pParam->strInputPath = strInput;
  pParam->inputFile = loaded.m_file;
  // The folder held is that of the file the record describes, and of no other name.
  pParam->inputFolder = strInput == loaded.m_strFilePath ? loaded.m_pFolder : nullptr;
  const int nProfile = IndexCopyProfile(loaded.m_nVideoBitRate, profiles.nStandard, profiles.nHighRate);
  pParam->pProfile = g_pWMProfiles && nProfile >= 0 && nProfile < profiles.nCount ? g_pWMProfiles[nProfile] : nullptr;
  pParam->bAbort = false;
  pParam->bDone = false;
  pParam->hrResult = S_OK;
  pParam->copyFile = FILE_SNAPSHOT{};
  unsigned id = 0;
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, IndexThreadProc, pParam, 0, &id));
}

HRESULT RecompressForIndex(const CString& strInput, const CString& strOutput, IWMProfile* pProfile, HWND hNotify,
                           const std::atomic<bool>* pbAbort, FILE_SNAPSHOT* pWritten, const FILE_SNAPSHOT& loaded,
                           std::shared_ptr<const OPEN_FOLDER> folder) {
  if (pWritten) *pWritten = FILE_SNAPSHOT{};
  if (!pProfile) {
    // No system profile: Windows Media support is missing, so no copy can be written.
    g_strRecompressStatus = "Windows Media support is not installed, so the file cannot be indexed.\n";
    return REGDB_E_CLASSNOTREG;
  }
  // A loaded input's copy goes into the folder it was loaded from, held since: the writer makes
  // and names the file through that folder, and makes or names nothing once its path leads
  // elsewhere.
  const auto folderGone = [&] { return loaded.bValid && (!folder || !FolderInPlace(*folder)); };
  const auto sayFolderGone = [&] {
    const std::string path = InputFolderPath(strInput, folder.get());
    g_strRecompressStatus.Format(kTextInputFolderReplaced, EscapedName(path.c_str()).c_str());
    g_strRecompressStatus += "\n";
  };
  if (folderGone()) {
    sayFolderGone();
    return HResultFromErrno(ESTALE);
  }
  CheckedOutputFolder copyFolder;
  copyFolder.Hold(folder);
  // The reader opens the input by name: only the file loaded is read. The input is opened here
  // as well and kept open, so that once every sample is read, and before the copy gets its name,
  // the file read can be compared with the file loaded: bytes written into it meanwhile never
  // pass for the input's.
  CheckedInputFile input;
  input.Hold(strInput.GetString(), loaded);
  const int opened = input.IsHeld() ? OpenSnapshotFile(strInput, loaded) : -1;
  bool bChanged = input.IsHeld() && opened < 0 && errno != ENOENT;
  const auto changedSince = [&] { return opened >= 0 && !IsSameSnapshot(SnapshotOfDescriptor(opened), loaded); };
  CWMVRecompress copy(hNotify);
  copy.SetAbortFlag(pbAbort);
  // Nobody who cannot read the input reads its copy.
  copy.SetOutputAccess(opened >= 0 ? AccessOfDescriptor(opened) : AccessOfFile(strInput));
  copy.SetInputCheck([&] { return changedSince() ? des::kFileChanged : S_OK; });
  HRESULT hr = bChanged ? des::kFileChanged
                        : copy.Recompress(Utf8ToWide(strInput.GetString()).c_str(),
                                          Utf8ToWide(strOutput.GetString()).c_str(), pProfile, FALSE, FALSE, TRUE);
  if (FAILED(hr) && changedSince()) bChanged = true;
  if (opened >= 0) close(opened);
  // A reader that could not open the input: the name may lead to another file by now.
  if (!bChanged && FAILED(hr) && input.IsHeld()) {
    const int fd = OpenSnapshotFile(strInput, loaded);
    if (fd >= 0) close(fd);
    bChanged = fd < 0 && errno != ENOENT;
  }
  if (FAILED(hr) && folderGone()) {
    sayFolderGone();
    return hr == des::kFileChanged ? HResultFromErrno(ESTALE) : hr;
  }
  if (bChanged) {
    g_strRecompressStatus.Format(kTextInputChangedDuringCopy, EscapedName(strInput).c_str());
    g_strRecompressStatus += "\n";
    return des::kFileChanged;
  }
  // A folder that takes no file refuses the copy's file: said first, before the step's own text.
  if (hr == HResultFromErrno(EACCES) || hr == HResultFromErrno(EROFS)) {
    const std::string path = InputFolderPath(strInput, folder.get());
    if (const int err = FolderRefusesFiles(folder.get(), path); err != 0) {
      CString reason;
      reason.Format(kTextInputFolderNotWritable, EscapedName(path.c_str()).c_str(), std::strerror(err));
      g_strRecompressStatus = reason + "\n" + g_strRecompressStatus;
    }
  }
  if (pWritten && SUCCEEDED(hr)) *pWritten = copy.GetWrittenFile();
  // The writer never replaces a file at the copy's name: say which file stands in the way.
  if (hr == HResultFromErrno(EEXIST)) {
    g_strRecompressStatus.Format(kTextIndexCopyExists, strOutput.GetString());
    g_strRecompressStatus += "\n";
  }
  return hr;
}

CString RecompressStatus() { return g_strRecompressStatus; }
