// The copy of an unindexed Windows Media file into an indexed one, made on a thread of its own.
#pragma once

#include <atomic>
#include <memory>

#include "engine/windowsmedia/SystemProfiles.h"
#include "engine/windowsmedia/WMVRecompress.h"  // IndexCopyPath
#include "platform/atl/cstring.h"
#include "platform/win/file_snapshot.h"
#include "platform/win/types.h"

class CMovieInfo;
struct IWMProfile;
struct OPEN_FOLDER;

// What the index thread needs: where to post, what to copy where, with which profile; and what
// its owner reads while it runs: whether to give up, whether it has ended and how.
struct INDEX_THREAD_PARAM {
  HWND hNotifyWnd = nullptr;  // gets WM_RECOMPRESS_NOTIFY, or nullptr
  CString strOutputPath;
  CString strInputPath;
  FILE_SNAPSHOT inputFile;  // the input as it was loaded: the copy reads that file or nothing
  std::shared_ptr<const OPEN_FOLDER> inputFolder;  // held since the load: the copy goes there or nowhere
  IWMProfile* pProfile = nullptr;
  std::atomic<bool> bAbort{false};  // set by the owner: the copy stops and leaves no file
  std::atomic<bool> bDone{false};   // set by the thread when the copy has ended
  std::atomic<HRESULT> hrResult{S_OK};
  FILE_SNAPSHOT copyFile;  // the copy as written; read by the owner once bDone is set
};

// Why a copy is not made ("%s": the copy's path): something already stands at its name beside the
// input, which the copy never replaces.
inline constexpr char kTextIndexCopyExists[] =
    "The index copy '%s' was not written: a file of that name already exists, and it is never replaced. "
    "Load that file if it is the indexed copy, or move it away and load this file again.";

// kTextIndexCopyExists for strCopyPath when anything (a file, a folder, a link) stands at that
// name; empty when the name is free.
CString IndexCopyNameTaken(const CString& strCopyPath);

// Why the input's index copy is not made ("%s": the input): the input changed while it was read.
inline constexpr char kTextInputChangedDuringCopy[] =
    "The input '%s' was changed or replaced after it was loaded, while its index copy was made: the copy was not "
    "kept, and nothing was split. Load the file again once it is complete.";
// ... or the folder the input was loaded from ("%s") is no longer at its path.
inline constexpr char kTextInputFolderReplaced[] =
    "The folder '%s' the input was loaded from was moved away or replaced after the input was loaded: the index "
    "copy is written nowhere else, and nothing was split. Load the file again from where it is now.";

// ... or the input's folder ("%s", then the system's reason) takes no file from this program.
inline constexpr char kTextInputFolderNotWritable[] =
    "The folder '%s' of the input cannot be written by this program (%s): the index copy cannot be made beside "
    "the input, and nothing was split. Copy the file into a folder you may write and load it from there.";

// Whether the copy's name no longer leads to the file written there (another file, a link, none,
// the copy changed since, the folder held for it moved away), and what is said then: the copy is
// not read.
bool IndexCopyReplaced(const CString& strCopyPath, const FILE_SNAPSHOT& written, const OPEN_FOLDER* pFolder);
CString IndexCopyReplacedText(const CString& strCopyPath, const OPEN_FOLDER* pFolder);

// Removes a copy this program wrote that is not to be used: only the file written, through the
// folder held for it (by the name otherwise), never another file someone put at its name. Whether
// it was removed.
bool RemoveIndexCopy(const CString& strCopyPath, const FILE_SNAPSHOT& written, const OPEN_FOLDER* pFolder);

// The profile of the copy: the high-rate one for a video bit rate of 768000 or more.
int IndexCopyProfile(int nVideoBitRate, int nStandardProfile, int nHighRateProfile);

// Copies pParam's input into its output and posts WM_RECOMPRESS_NOTIFY (RECOMPRESS_DONE, the
// failing HRESULT or 0) to its window; exit code 1 when the copy succeeded.
unsigned IndexThreadProc(void* pParam);

// Fills pParam for a copy of strInput beside it (IndexCopyPath, in the folder held since the load
// when loaded is strInput's record) with the system profile (g_pWMProfiles) that suits the
// record's video bit rate, and starts IndexThreadProc on it; the thread handle, or NULL when no
// thread could be started.
HANDLE StartIndexThread(INDEX_THREAD_PARAM* pParam, const CString& strInput, const CMovieInfo& loaded,
                        const SYSTEM_PROFILES& profiles, HWND hNotifyWnd);

// The copy itself: S_OK when pszOutput holds the indexed copy; posts RECOMPRESS_PROGRESS to
// hNotify while it runs and leaves its status text for RecompressStatus(). *pbAbort (optional)
// ends it early. A file that appears at the copy's name meanwhile stays: the copy then fails with
// the exists result and kTextIndexCopyExists.
// *pWritten (optional) gets the copy as it was written, the file the split is to read.
// With a valid snapshot of the input as it was loaded, the input is read only while its name
// still holds that file; a file put in its place, or written into while it is read, fails the
// copy (kTextInputChangedDuringCopy), and the copy then never shows under its name. The copy is
// then written into folder, the one the input was loaded from, or nowhere (kTextInputFolderReplaced).
// The copy is made no more readable than the input.
HRESULT RecompressForIndex(const CString& strInput, const CString& strOutput, IWMProfile* pProfile, HWND hNotify,
                           const std::atomic<bool>* pbAbort = nullptr, FILE_SNAPSHOT* pWritten = nullptr,
                           const FILE_SNAPSHOT& loaded = {}, std::shared_ptr<const OPEN_FOLDER> folder = nullptr);
// The last copy's status text.
CString RecompressStatus();
