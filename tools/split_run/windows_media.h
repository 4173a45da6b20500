// split_run's Windows Media set-up, as the window makes it at start-up: the Windows Media module,
// its reader and writer entries and the system profiles (the one named with "768" is the
// standard); and the index copy of an input that cannot be seeked in, which the split then reads.
#pragma once

#include <memory>

#include "engine/planning/MovieInfo.h"
#include "engine/windowsmedia/SystemProfiles.h"

class CWindowsMedia {
 public:
  ~CWindowsMedia();
  // S_OK when the module and its profiles are loaded; *pszStep names the step that failed.
  HRESULT Load(const char** pszStep);
  const SYSTEM_PROFILES& Profiles() const { return m_profiles; }

 private:
  SYSTEM_PROFILES m_profiles;
  bool m_bLoaded = false;
};

// Copies movie into its indexed copy on a thread of its own, answering a stop signal meanwhile
// (the copy is then dropped). The copy's record, or nullptr after printing why; *pnExitCode is
// split_run's exit code then.
std::unique_ptr<CMovieInfo> MakeIndexCopy(const CMovieInfo& movie, const SYSTEM_PROFILES& profiles, int* pnExitCode);
