// split_run: does for one request what the main dialog does: loads the input (with the same
// refusals), plans the split, builds the graph with CGraphSplitter::Split, runs it, follows its
// progress once a second and waits for the end. Windows Media input goes clip by clip through the
// timeline path instead (timeline_split.h). Prints "wrote PATH" for every finished file, a
// backslash in it doubled and control characters as \xNN, so every name stays on its own line.
// SIGINT and SIGTERM cancel the run: the finished files stay, the unfinished one is removed.
//
//   split_run --input FILE --output DIR --mode count|duration|selection [--clips N] [--seconds N]
//             [--start S --stop S] [--width W --height H] [--resize stretch|none|keep]
//
// Exit codes: 0 completed with every planned file; 1 the build or the run failed, it was
// interrupted, or it wrote fewer files than planned; 2 bad arguments or a refused input.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/building/GraphSplitter.h"
#include "engine/planning/MovieInfo.h"
#include "engine/streaming/MpegMuxer.h"
#include "engine/planning/SplitPlan.h"
#include "platform/dshow/control.h"
#include "platform/dshow/evcode.h"
#include "platform/kit/registration.h"
#include "platform/win/hresult.h"
#include "tests/split_run/driver_output.h"
#include "tests/split_run/timeline_split.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;
// A run whose position stands still this long is stopped as hung.
constexpr int kMaxIdleTicks = 120;

int Refuse(const std::string& text) {
  std::fprintf(stderr, "split_run: %s\n", text.c_str());
  return kExitRefused;
}

void Usage() {
  std::fprintf(stderr,
               "usage: split_run --input FILE --output DIR --mode count|duration|selection [--clips N] "
               "[--seconds N] [--start S --stop S] [--width W --height H] [--resize stretch|none|keep]\n");
}

bool ParseInt(const char* text, int* value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseDouble(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (errno || end == text || *end) return false;
  *value = v;
  return true;
}

// Parses the command line into the dialog's settings; false with a message on bad input.
bool ParseArguments(int argc, char** argv, SPLIT_OPTIONS* o, std::string* error) {
  bool haveMode = false, haveStart = false, haveStop = false, haveWidth = false, haveHeight = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) {
      *error = "missing value after " + arg;
      return false;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--input") {
      o->strInputPath = value;
    } else if (arg == "--output") {
      o->strOutputFolder = value;
    } else if (arg == "--mode") {
      haveMode = true;
      if (!std::strcmp(value, "count"))
        o->nSplitMode = SPLIT_BY_COUNT;
      else if (!std::strcmp(value, "duration"))
        o->nSplitMode = SPLIT_BY_DURATION;
      else if (!std::strcmp(value, "selection"))
        o->nSplitMode = SPLIT_BY_SELECTION;
      else
        ok = false;
    } else if (arg == "--clips") {
      ok = ParseInt(value, &o->nClips);
    } else if (arg == "--seconds") {
      ok = ParseInt(value, &o->nSeconds);
    } else if (arg == "--start") {
      ok = haveStart = ParseDouble(value, &o->dSelectionStart);
    } else if (arg == "--stop") {
      ok = haveStop = ParseDouble(value, &o->dSelectionStop);
    } else if (arg == "--width") {
      ok = haveWidth = ParseInt(value, &o->nWidth);
    } else if (arg == "--height") {
      ok = haveHeight = ParseInt(value, &o->nHeight);
    } else if (arg == "--resize") {
      if (!std::strcmp(value, "stretch"))
        o->nResizeMode = RESIZE_STRETCH;
      else if (!std::strcmp(value, "none"))
        o->nResizeMode = RESIZE_NONE;
      else if (!std::strcmp(value, "keep"))
        o->nResizeMode = RESIZE_KEEP_RATIO;
      else
        ok = false;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
    if (!ok) {
      *error = "bad value '" + std::string(value) + "' for " + arg;
      return false;
    }
  }
  if (o->strInputPath.IsEmpty() || o->strOutputFolder.IsEmpty() || !haveMode) {
    *error = "--input, --output and --mode are required";
    return false;
  }
  if (o->nSplitMode == SPLIT_BY_SELECTION && !(haveStart && haveStop)) {
    *error = "--mode selection needs --start and --stop";
    return false;
  }
  if (o->nResizeMode != RESIZE_NONE && !(haveWidth && haveHeight)) {
    *error = "--resize stretch and keep need --width and --height";
    return false;
  }
  return true;
}

// The main dialog's checks when it loads an input; the record, or nullptr after printing why.
std::unique_ptr<CMovieInfo> LoadInput(const CString& path, std::string* error) {
  struct stat st {};
  if (stat(path, &st) != 0) {
    *error = std::string("cannot read the input file '") + path.GetString() + "': " + std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = "Invalid source video, it's a directory";
    return nullptr;
  }
  // Devices and pipes could block the probe forever.
  if (!S_ISREG(st.st_mode) || access(path, R_OK) != 0) {
    *error = std::string("cannot read the input file '") + path.GetString() + "'";
    return nullptr;
  }
  std::unique_ptr<CMovieInfo> movie(ProbeMovieInfo(path));
  if (!movie) {
    *error = std::string("the input '") + path.GetString() + "' is not a video file that can be read";
    return nullptr;
  }
  const int type = movie->m_nContainerType;
  if (type == static_cast<int>(SOURCE_TYPE_WMASF) || type == static_cast<int>(SOURCE_TYPE_FLV) ||
      type == static_cast<int>(SOURCE_TYPE_REALMEDIA)) {
    // These take their frame rate from the source filter's own description.
    auto* pConverter = new CGraphConverter(nullptr);
    pConverter->NonDelegatingAddRef();
    CMovieInfo shown;
    if (SUCCEEDED(pConverter->GetMediaInfo(path, &shown)) && shown.m_bHasVideo)
      movie->m_fFrameRate = shown.m_fFrameRate;
    pConverter->NonDelegatingRelease();
  }
  if (type == static_cast<int>(SOURCE_TYPE_REALMEDIA)) {
    *error = "RealMedia input is not supported";
    return nullptr;
  }
  if (type == 0) {
    *error = "the input's container format is unknown";
    return nullptr;
  }
  if (!movie->m_bHasVideo || !movie->m_bHasAudio) {
    *error = "the input needs both a video and an audio stream";
    return nullptr;
  }
  return movie;
}

std::string ErrorText(HRESULT hr) {
  if (const char* text = HResultText(hr); text && *text) return text;
  char code[32];
  std::snprintf(code, sizeof(code), "Unknown Error: 0x%x", static_cast<unsigned>(hr));
  return code;
}

// Reports the files of the run as they finish. A file appears under its name only once it is
// complete, as a new file: a name counts as written when it holds a regular file other than the
// one it held before the run (an old clip of an earlier run, a link, are not this run's).
class CFinishedFiles {
 public:
  CFinishedFiles(const SPLIT_SETTINGS& s)
      : m_strPath(s.strOutputPath),
        m_bNumbered(s.nSplitMode != SPLIT_BY_SELECTION),
        m_nPlanned(s.nSplitMode == SPLIT_BY_SELECTION ? 1 : s.nClipCount) {
    for (int n = 1; n <= m_nPlanned; ++n) m_before.push_back(Identity(Name(n)));
  }

  void Poll() {
    while (m_nReported < m_nPlanned) {
      const CString name = Name(m_nReported + 1);
      struct stat st {};
      if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode) || Identity(name) == m_before[static_cast<size_t>(m_nReported)])
        return;
      Report(name);
    }
  }
  int Reported() const { return m_nReported; }
  int Planned() const { return m_nPlanned; }
  // The names written, for a message.
  std::string Written() const {
    std::string text;
    for (const std::string& name : m_written) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
  }

 private:
  CString Name(int n) const { return m_bNumbered ? NumberedOutputName(m_strPath, n) : m_strPath; }
  static std::pair<dev_t, ino_t> Identity(const CString& path) {
    struct stat st {};
    if (lstat(path, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
  }
  void Report(const CString& path) {
    std::printf("wrote %s\n", EscapedName(path).c_str());
    std::fflush(stdout);
    m_written.push_back(EscapedName(path));
    ++m_nReported;
  }

  CString m_strPath;
  bool m_bNumbered;
  int m_nPlanned;
  int m_nReported = 0;
  std::vector<std::pair<dev_t, ino_t>> m_before;
  std::vector<std::string> m_written;
};

// The end of a run that finished: every planned file must be there.
int Finish(CFinishedFiles& files) {
  files.Poll();
  if (files.Reported() >= files.Planned()) return 0;
  std::fprintf(stderr,
               "split_run: only %d of the %d planned clips were written (%s); the input ended early or is damaged\n",
               files.Reported(), files.Planned(), files.Written().c_str());
  return kExitFailed;
}

struct Released {
  void operator()(CGraphSplitter* p) const { p->NonDelegatingRelease(); }
};

int RunSplit(const SPLIT_OPTIONS& options, CMovieInfo* pMovie) {
  SPLIT_SETTINGS s;
  int plan = PlanGraphSplit(options, pMovie, &s);
  if (plan != SPLIT_PLAN_OK) return Refuse(SplitPlanErrorText(plan));

  std::unique_ptr<CGraphSplitter, Released> pSplitter(new CGraphSplitter(nullptr));
  pSplitter->NonDelegatingAddRef();
  CComPtr<IMediaSeeking> pSeeking;
  bool seeked = false;
  g_strLastError.Empty();
  HRESULT hr = pSplitter->Split(&s, &pSeeking, &seeked);
  if (hr != S_OK) {
    std::fprintf(stderr, "split_run: the split graph could not be built (0x%08x): %s\n", static_cast<unsigned>(hr),
                 g_strLastError.IsEmpty() ? ErrorText(hr).c_str() : g_strLastError.GetString());
    return kExitFailed;
  }

  CComQIPtr<IMediaControl> pControl(static_cast<IGraphBuilder2*>(pSplitter.get()));
  CComQIPtr<IMediaEventEx> pEvents(static_cast<IGraphBuilder2*>(pSplitter.get()));
  if (!pControl || !pEvents) {
    std::fprintf(stderr, "split_run: the graph offers no control or events\n");
    return kExitFailed;
  }
  CFinishedFiles files(s);
  pControl->Pause();
  hr = pControl->Run();
  if (FAILED(hr)) {
    std::fprintf(stderr, "split_run: Code: 0x%x, %s -- [%s]\n", static_cast<unsigned>(hr), ErrorText(hr).c_str(),
                 g_strLastError.GetString());
    pSplitter->CancelSplit();
    return kExitFailed;
  }

  const double duration = pMovie->m_fDuration;
  LONGLONG lastPosition = -1;
  int idleTicks = 0, stallTicks = 0, waits = 0;
  for (;;) {
    if (g_nStopSignal) {
      pSplitter->CancelSplit();
      files.Poll();
      std::fprintf(stderr, "split_run: stopped by signal %d; finished clips: %s; the unfinished clip was removed\n",
                   static_cast<int>(g_nStopSignal), files.Written().c_str());
      return kExitFailed;
    }
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    hr = pEvents->GetEvent(&code, &p1, &p2, 250);
    if (SUCCEEDED(hr)) {
      pEvents->FreeEventParams(code, p1, p2);
      if (code == EC_COMPLETE) {
        pControl->Stop();
        return Finish(files);
      }
      if (code == EC_ERRORABORT) {
        const CString reason = pSplitter->GetRunError();
        pControl->Stop();
        files.Poll();
        const HRESULT hrAbort = static_cast<HRESULT>(p1);
        std::fprintf(stderr, "split_run: No #%d.  EC_ERRORABORT, hr = %08x\n%s\nfinished clips: %s\n",
                     files.Reported() + 1, static_cast<unsigned>(hrAbort),
                     reason.IsEmpty() ? ErrorText(hrAbort).c_str() : reason.GetString(), files.Written().c_str());
        return kExitFailed;
      }
      continue;
    }
    // Finished files are reported as soon as they appear; the progress timer ticks once a second.
    // The events are read more often, so a signal is answered at once.
    files.Poll();
    if (++waits < 4) continue;
    waits = 0;

    // A tick of the progress timer.
    LONGLONG position = 0;
    if (pSeeking) pSeeking->GetCurrentPosition(&position);
    const double c = position / 100000.0;  // hundredths of a second
    if (s.nSplitMode == SPLIT_BY_SELECTION) {
      double at = seeked ? c / 100 - s.fClipStart : c / 100;
      int percent = static_cast<int>((c - s.fClipStart * 100.0) / (s.fClipStop - s.fClipStart)) + 1;
      std::printf("Processing clip at %.2f seconds, %d%%\n", at, std::max(percent, 1));
    } else {
      int clip = std::min(static_cast<int>(c / 100 / s.fClipLength) + 1, s.nClipCount);
      int percent = duration > 0 ? static_cast<int>(c / duration) + 1 : 0;
      std::printf("Split %d of %d clips, %d%%\n", clip, s.nClipCount, std::min(percent, 100));
    }
    std::fflush(stdout);

    // The dialog ends a run that lingers past the input's last second. Here it ends only one
    // that also stopped moving, so a slow encoder is never cut short.
    const bool moved = position != lastPosition;
    lastPosition = position;
    idleTicks = moved ? 0 : idleTicks + 1;
    if (duration > 0 && c > (duration - 1) * 100 && !moved && ++stallTicks > 5) {
      pControl->Stop();
      return Finish(files);
    }
    if (idleTicks >= kMaxIdleTicks) {
      pSplitter->CancelSplit();
      files.Poll();
      std::fprintf(stderr, "split_run: the run made no progress for %d seconds and was stopped\n", kMaxIdleTicks);
      return kExitFailed;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  SPLIT_OPTIONS options;
  std::string error;
  if (argc < 2 || !ParseArguments(argc, argv, &options, &error)) {
    if (!error.empty()) std::fprintf(stderr, "split_run: %s\n", error.c_str());
    Usage();
    return kExitRefused;
  }

  struct stat st {};
  if (stat(options.strOutputFolder, &st) != 0 || !S_ISDIR(st.st_mode) || access(options.strOutputFolder, W_OK) != 0)
    return Refuse(std::string("the output folder '") + options.strOutputFolder.GetString() +
                  "' does not exist or cannot be written");
  if (options.strOutputFolder.Right(1) != "/") options.strOutputFolder += "/";

  if (FAILED(RegisterFilterKit())) return Refuse("the filter kit could not be started");
  CatchStopSignals();

  std::unique_ptr<CMovieInfo> movie = LoadInput(options.strInputPath, &error);
  if (!movie) return Refuse(error);
  // Windows Media input is cut clip by clip through the timeline path, as the main dialog does.
  if (movie->m_nContainerType == static_cast<int>(SOURCE_TYPE_WMASF))
    return RunTimelineSplit(options, std::move(movie));
  return RunSplit(options, movie.get());
}
