/*
 * Sets up Windows Media for split_run and makes the index copy of an input. CWindowsMedia::Load
 * registers the module, resolves its reader, writer and profile-manager entries and fills the
 * system profiles; the destructor releases those once Load got that far. MakeIndexCopy refuses
 * when the copy's name is taken and runs the copy on its own thread while polling for a stop. It
 * then describes the result or prints why there is none, setting the exit code for the caller.
 */
#include "tools/split_run/windows_media.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/running/IndexCopy.h"
#include "engine/running/InputCheck.h"
#include "engine/running/SplitJob.h"
#include "platform/win/hresult.h"
#include "platform/win/modules.h"
#include "platform/win/stop_signals.h"
#include "platform/win/sync.h"
#include "platform/wmsdk/registration.h"
#include "tools/split_run/report.h"

namespace {
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;
constexpr DWORD kSignalPollMs = 100;
}  // namespace

CWindowsMedia::~CWindowsMedia() {
  if (m_bLoaded) ReleaseSystemProfiles();
}

HRESULT CWindowsMedia::Load(const char** pszStep) {
  *pszStep = "Windows Media is not available";
  HRESULT hr = RegisterWindowsMedia();
  HMODULE wmvcore = SUCCEEDED(hr) ? LoadLibrary("WMVCore.dll") : nullptr;
  // A failed registration is passed on with its own code; a module that would not load after a
  // successful registration gives E_FAIL.
  if (!wmvcore) return FAILED(hr) ? hr : E_FAIL;
  g_pfnWMCreateReader = GetProcAddress(wmvcore, "WMCreateReader");
  g_pfnWMCreateWriter = GetProcAddress(wmvcore, "WMCreateWriter");
  *pszStep = "the Windows Media profiles could not be loaded";
  // Set before the profiles are loaded, so the destructor releases them even when
  // LoadSystemProfiles fails.
  m_bLoaded = true;
  hr = LoadSystemProfiles(GetProcAddress(wmvcore, "WMCreateProfileManager"), nullptr, &m_profiles);
  // The caller never gets S_OK with an empty profile list.
  if (SUCCEEDED(hr) && m_profiles.nCount == 0) hr = E_FAIL;
  return hr;
}

std::unique_ptr<CMovieInfo> MakeIndexCopy(const CMovieInfo& movie, const SYSTEM_PROFILES& profiles, int* pnExitCode) {
  *pnExitCode = kExitFailed;
  // A file already beside the input under the copy's name is the user's: it is never replaced.
  const CString strCopy = IndexCopyPath(movie.m_strFilePath);
  if (!IndexCopyNameTaken(strCopy).IsEmpty()) {
    CString text;
    text.Format(kTextIndexCopyExists, EscapedName(strCopy).c_str());
    std::fprintf(stderr, "split_run: %s\n", text.GetString());
    *pnExitCode = kExitRefused;
    return nullptr;
  }
  INDEX_THREAD_PARAM param;
  g_strRecompressStatus.Empty();
  HANDLE thread = StartIndexThread(&param, movie.m_strFilePath, movie, profiles, nullptr);
  if (!thread) {
    std::fprintf(stderr, "split_run: the index copy could not be started\n");
    return nullptr;
  }
  Report("indexing %s into %s\n", EscapedName(movie.m_strFilePath).c_str(), EscapedName(param.strOutputPath).c_str());
  // A stop signal ends the copy at once; the unfinished copy is dropped.
  while (WaitForSingleObject(thread, kSignalPollMs) == WAIT_TIMEOUT)
    if (StopAsked()) param.bAbort = true;
  CloseHandle(thread);
  if (StopAsked()) {
    // The stop may have come just as the copy was given its name: then the whole copy stays.
    struct stat st {};
    if (SUCCEEDED(param.hrResult) && lstat(param.strOutputPath, &st) == 0)
      std::fprintf(stderr, "split_run: %s; finished clips: none; the index copy '%s' was complete and stays\n",
                   StopReason(), EscapedName(param.strOutputPath).c_str());
    else
      std::fprintf(stderr, "split_run: %s; finished clips: none; the unfinished index copy was removed\n",
                   StopReason());
    return nullptr;
  }
  const HRESULT hr = param.hrResult;
  if (FAILED(hr)) {
    const char* text = HResultText(hr);
    std::fprintf(stderr, "split_run: the index copy failed (0x%08x): %s%s\n", static_cast<unsigned>(hr),
                 g_strRecompressStatus.GetString(), text ? text : "");
    return nullptr;
  }
  // When the copy cannot be described, the file at that path was either replaced, which is
  // reported and left alone, or it is removed.
  std::unique_ptr<CMovieInfo> indexed = DescribeIndexCopy(param.strOutputPath, param.copyFile, movie);
  const OPEN_FOLDER* folder = movie.m_pFolder.get();
  if (!indexed && IndexCopyReplaced(param.strOutputPath, param.copyFile, folder)) {
    std::fprintf(stderr, "split_run: %s\n", EscapedName(IndexCopyReplacedText(param.strOutputPath, folder)).c_str());
  } else if (!indexed) {
    // The copy written cannot serve: it goes, so that the next run makes it again.
    const bool removed = RemoveIndexCopy(param.strOutputPath, param.copyFile, folder);
    std::fprintf(stderr, "split_run: the indexed copy cannot be read (0x%08x): %s: %s\n", static_cast<unsigned>(E_FAIL),
                 EscapedName(param.strOutputPath).c_str(), removed ? "it was removed" : "it could not be removed");
  }
  return indexed;
}
