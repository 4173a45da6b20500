// split_run: does for one request what the main dialog does: loads the input (with the same
// refusals), plans the split, builds the graph with CGraphSplitter::Split, runs it, follows its
// progress once a second and waits for the end. Prints "wrote PATH" for every finished file.
//
//   split_run --input FILE --output DIR --mode count|duration|selection [--clips N] [--seconds N]
//             [--start S --stop S] [--width W --height H] [--resize stretch|none|keep]
//
// Exit codes: 0 completed; 1 the build or the run failed; 2 bad arguments or a refused input.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/GraphSplitter.h"
#include "engine/MovieInfo.h"
#include "engine/MpegMuxer.h"
#include "engine/SplitPlan.h"
#include "platform/dshow/control.h"
#include "platform/dshow/evcode.h"
#include "platform/kit/registration.h"
#include "platform/win/hresult.h"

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
  struct stat st{};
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
    if (SUCCEEDED(pConverter->GetMediaInfo(path, &shown)) && shown.m_bHasVideo) movie->m_fFrameRate = shown.m_fFrameRate;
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
  if (type == static_cast<int>(SOURCE_TYPE_WMASF)) {
    *error = "Windows Media input is cut clip by clip through the timeline path, which this driver does not run";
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

bool FileExists(const CString& path) {
  struct stat st{};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Reports the files of the run as they finish: a numbered file is finished once the next one
// exists, and every file is at the end of a completed run.
class CFinishedFiles {
 public:
  CFinishedFiles(const SPLIT_SETTINGS& s) : m_strPath(s.strOutputPath), m_bNumbered(s.nSplitMode != SPLIT_BY_SELECTION) {}

  void Poll() {
    if (!m_bNumbered) return;
    while (FileExists(NumberedOutputName(m_strPath, m_nReported + 2))) Report(m_nReported + 1);
  }
  void Complete() {
    if (!m_bNumbered) {
      if (FileExists(m_strPath)) std::printf("wrote %s\n", m_strPath.GetString());
      m_nReported = 1;
      return;
    }
    Poll();
    if (FileExists(NumberedOutputName(m_strPath, m_nReported + 1))) Report(m_nReported + 1);
  }
  int Reported() const { return m_nReported; }

 private:
  void Report(int n) {
    std::printf("wrote %s\n", NumberedOutputName(m_strPath, n).GetString());
    std::fflush(stdout);
    m_nReported = n;
  }

  CString m_strPath;
  bool m_bNumbered;
  int m_nReported = 0;
};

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
  pControl->Pause();
  hr = pControl->Run();
  if (FAILED(hr)) {
    std::fprintf(stderr, "split_run: Code: 0x%x, %s -- [%s]\n", static_cast<unsigned>(hr), ErrorText(hr).c_str(),
                 g_strLastError.GetString());
    pControl->Stop();
    return kExitFailed;
  }

  CFinishedFiles files(s);
  const double duration = pMovie->m_fDuration;
  LONGLONG lastPosition = -1;
  int idleTicks = 0, stallTicks = 0;
  for (;;) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    hr = pEvents->GetEvent(&code, &p1, &p2, 1000);
    if (SUCCEEDED(hr)) {
      pEvents->FreeEventParams(code, p1, p2);
      if (code == EC_COMPLETE) {
        pControl->Stop();
        files.Complete();
        return 0;
      }
      if (code == EC_ERRORABORT) {
        pControl->Stop();
        files.Poll();
        const HRESULT hrAbort = static_cast<HRESULT>(p1);
        std::fprintf(stderr, "split_run: No #%d.  EC_ERRORABORT, hr = %08x\n%s\n", files.Reported() + 1,
                     static_cast<unsigned>(hrAbort), ErrorText(hrAbort).c_str());
        return kExitFailed;
      }
      continue;
    }

    // A tick of the progress timer.
    files.Poll();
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
      files.Complete();
      return 0;
    }
    if (idleTicks >= kMaxIdleTicks) {
      pControl->Stop();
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

  struct stat st{};
  if (stat(options.strOutputFolder, &st) != 0 || !S_ISDIR(st.st_mode) || access(options.strOutputFolder, W_OK) != 0)
    return Refuse(std::string("the output folder '") + options.strOutputFolder.GetString() +
                  "' does not exist or cannot be written");
  if (options.strOutputFolder.Right(1) != "/") options.strOutputFolder += "/";

  if (FAILED(RegisterFilterKit())) return Refuse("the filter kit could not be started");

  std::unique_ptr<CMovieInfo> movie = LoadInput(options.strInputPath, &error);
  if (!movie) return Refuse(error);
  return RunSplit(options, movie.get());
}
