// split_run: one split request from the command line, through the same split job as the main
// window: the input is loaded with the same checks and refusals, planned, and split on the graph
// path, or clip by clip on the timeline path for Windows Media input (first copied into an
// indexed file when it cannot be seeked in). Prints "wrote PATH" for every clip as soon as its
// file is complete, a backslash in it doubled and control characters as \xNN, so every name
// stays on its own line, and the progress once a second. SIGINT, SIGTERM and SIGHUP cancel the
// run (one ignored at start, as under nohup, stays ignored), and so does a standard output that
// nobody reads any more: the finished clips stay, the unfinished one is removed.
//
//   split_run --input FILE --output DIR --mode count|duration|selection [--clips N] [--seconds N]
//             [--start S --stop S] [--resize stretch|keep|none --width W --height H] [--verbose]
//   split_run --help | --version
//
// Exit codes: 0 completed with every planned clip, or --help and --version; 1 the build or the run
// failed, it was interrupted, or it wrote fewer clips than planned; 2 bad arguments or a refused
// input.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/building/GraphConverter.h"
#include "engine/running/InputCheck.h"
#include "engine/running/SplitJob.h"
#include "platform/kit/ffmpeg_log.h"
#include "platform/kit/registration.h"
#include "platform/wmsdk/registration.h"
#include "platform/win/hresult.h"
#include "platform/win/resource_failure.h"
#include "platform/win/stop_signals.h"
#include "platform/win/files.h"
#include "tools/split_run/arguments.h"
#include "tools/split_run/report.h"
#include "tools/split_run/windows_media.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;
// A run whose position stands still this many seconds is stopped as hung.
constexpr int kMaxIdleTicks = 120;
// Events are read this often, so a stop signal is answered at once.
constexpr LONG kWaitMilliseconds = 250;
// Room for the longest path escaped (each byte at most four characters).
constexpr size_t kMaxReportedName = 4 * 4096 + 1;

int Refuse(const std::string& text) {
  std::fprintf(stderr, "split_run: %s\n", text.c_str());
  return kExitRefused;
}

std::string ErrorText(HRESULT hr) {
  if (const char* reason = ResourceFailureText(hr)) return reason;
  if (const char* text = HResultText(hr); text && *text) return text;
  char code[32];
  std::snprintf(code, sizeof(code), "Unknown Error: 0x%x", static_cast<unsigned>(hr));
  return code;
}

int Stopped(const CSplitJob* job) {
  std::fprintf(stderr, "split_run: %s; %s; the unfinished clip was removed\n", StopReason(),
               job ? job->FinishedClipsText(": ").c_str() : "finished clips: none");
  return kExitFailed;
}

// The input as the window loads it; the record, or nullptr with the refusal's text.
std::unique_ptr<CMovieInfo> LoadInput(const CString& path, std::string* error) {
  int nErrno = 0;
  switch (CheckInputFile(path, &nErrno)) {
    case INPUT_DIRECTORY:
      *error = "Invalid source video, it's a directory";
      return nullptr;
    case INPUT_UNREADABLE:
      *error = std::string("cannot read the input file '") + EscapedName(path) + "'";
      if (nErrno) *error += std::string(": ") + std::strerror(nErrno);
      if (const char* kind = NonRegularFileKind(path)) *error += std::string(": it is not a regular file but ") + kind;
      return nullptr;
    default:
      break;
  }
  int nResult = INPUT_OK;
  std::unique_ptr<CMovieInfo> movie = DescribeInput(path, nullptr, &nResult);
  switch (nResult) {
    case INPUT_NOT_MEDIA:
      *error = std::string("the input '") + EscapedName(path) + "' is not a video file that can be read";
      break;
    case INPUT_REALMEDIA:
      *error = "RealMedia input is not supported";
      break;
    case INPUT_UNKNOWN_CONTAINER:
      *error = "the input's container format is unknown";
      break;
    case INPUT_NEEDS_VIDEO_AND_AUDIO:
      *error = "the input needs both a video and an audio stream";
      break;
    default:
      break;
  }
  // The split graph's muxer takes one sound stream: the build would fail on the second, as the
  // window's Start does, so the run is refused with the build's text before anything is made.
  if (movie && movie->m_nContainerType != static_cast<int>(SOURCE_TYPE_WMASF) && movie->m_nAudioStreams > 1) {
    *error = SoundStreamsText(movie->m_nAudioStreams).GetString();
    movie.reset();
  }
  return movie;
}

// The end of a run that finished: every planned clip must be there, cut from the input as it was
// loaded.
int Finish(CSplitJob& job) {
  job.ReleaseGraph();
  if (job.IsWholeRun()) return 0;
  std::fprintf(stderr, "split_run: %s\n", job.ShortRunText().GetString());
  return kExitFailed;
}

// The clips a failed run kept, on a line of their own.
void PrintFinishedClips(const CSplitJob& job) { std::fprintf(stderr, "%s\n", job.FinishedClipsText(": ").c_str()); }

// Builds the graph of the timeline path's clip in work and runs it; 0 when it runs, S_FALSE
// handed back as 1 when every clip is done.
int StartTimelineClip(CSplitJob& job, bool* pbDone) {
  *pbDone = false;
  g_strLastError.Empty();
  HRESULT hr = job.BuildNextClip();
  if (hr == S_FALSE) {
    *pbDone = true;
    return 0;
  }
  if (hr == E_ACCESSDENIED && job.GetStepError().IsEmpty()) {
    std::fprintf(stderr, "split_run: %s\n", g_strLastError.GetString());
    PrintFinishedClips(job);
    return kExitFailed;
  }
  if (FAILED(hr)) {
    // The step's reason, the converter's own text on a line of its own, and the clips that stay.
    std::string reason = job.GetStepError().GetString();
    const std::string converter = g_strLastError.GetString();
    if (!reason.empty() && !converter.empty() && reason.back() != '\n') reason += '\n';
    reason += converter;
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    std::fprintf(stderr, "split_run: the clip's timeline could not be built (0x%08x): %s\n",
                 static_cast<unsigned>(hr), reason.c_str());
    PrintFinishedClips(job);
    return kExitFailed;
  }
  hr = job.RunGraph();
  if (FAILED(hr)) {
    job.Stop();
    // The job's own reason says more than the code's text, when it has one.
    std::fprintf(stderr, "split_run: the clip's graph did not run (0x%08x): %s\n", static_cast<unsigned>(hr),
                 job.GetStepError().IsEmpty() ? ErrorText(hr).c_str() : job.GetStepError().GetString());
    PrintFinishedClips(job);
    return kExitFailed;
  }
  return 0;
}

// The end of a run that failed on its way: why, and the clips it kept.
int Aborted(CSplitJob& job) {
  job.Stop();
  std::fprintf(stderr, "split_run: %s\n", job.AbortReport().GetString());
  PrintFinishedClips(job);
  return kExitFailed;
}

// Follows a running job to its end: events as they come, a progress line once a second.
int FollowRun(CSplitJob& job) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextTick = Clock::now() + std::chrono::seconds(1);
  for (;;) {
    if (StopAsked()) {
      job.Cancel();
      return Stopped(&job);
    }
    const int step = job.ReadEvents(kWaitMilliseconds);
    if (step == SPLIT_JOB_CLIP_DONE) {
      job.AdvanceClip();
      bool done = false;
      if (const int code = StartTimelineClip(job, &done)) return code;
      if (done) return Finish(job);
      continue;
    }
    if (step == SPLIT_JOB_COMPLETE) return Finish(job);
    if (step == SPLIT_JOB_ABORTED) return Aborted(job);
    if (Clock::now() < nextTick) continue;
    nextTick += std::chrono::seconds(1);

    SPLIT_PROGRESS progress;
    const int tick = job.Tick(&progress);
    if (tick == SPLIT_JOB_ABORTED) return Aborted(job);
    if (tick == SPLIT_JOB_STALLED) {
      job.Stop();
      return Finish(job);
    }
    if (tick == SPLIT_JOB_HUNG) {
      job.Cancel();
      std::fprintf(stderr, "split_run: the run made no progress for %d seconds and was stopped\n", kMaxIdleTicks);
      return kExitFailed;
    }
    if (!progress.strText.IsEmpty()) Report("%s, %d%%\n", progress.strText.GetString(), progress.nPercent);
  }
}

int RunJob(CSplitJob& job, const SPLIT_OPTIONS& options, CMovieInfo* movie, bool timeline, int profile) {
  job.SetIdleLimit(kMaxIdleTicks);
  job.SetClipWrittenHandler([](const CString& path) {
    // The clip is counted already: its line needs no memory that may be lacking.
    static char szName[kMaxReportedName];
    EscapeNameInto(path, szName, sizeof szName);
    Report("wrote %s\n", szName);
  });
  const int plan = job.Plan(options, movie, timeline, profile);
  if (plan != SPLIT_PLAN_OK) return Refuse(SplitPlanErrorText(plan));
  if (StopAsked()) return Stopped(&job);

  if (timeline) {
    bool done = false;
    if (const int code = StartTimelineClip(job, &done)) return code;
    if (done) return Finish(job);
    return FollowRun(job);
  }
  g_strLastError.Empty();
  HRESULT hr = job.BuildGraph();
  if (hr != S_OK) {
    std::fprintf(stderr, "split_run: the split graph could not be built (0x%08x): %s\n", static_cast<unsigned>(hr),
                 g_strLastError.IsEmpty() ? ErrorText(hr).c_str() : g_strLastError.GetString());
    return kExitFailed;
  }
  hr = job.RunGraph();
  if (FAILED(hr)) {
    job.Cancel();
    std::fprintf(stderr, "split_run: Code: 0x%x, %s -- [%s]%s\n", static_cast<unsigned>(hr), ErrorText(hr).c_str(),
                 g_strLastError.GetString(), job.GetStepError().GetString());
    return kExitFailed;
  }
  return FollowRun(job);
}

// The run of job, whose output folder is open; the job lets go of its graphs, its folder and its
// input when the run ends, however it ends.
int RunSplit(CSplitJob& job, const SPLIT_OPTIONS& options, CMovieInfo* movie, bool timeline, int profile) {
  const int code = RunJob(job, options, movie, timeline, profile);
  job.ReleaseGraph();
  return code;
}

// The request of the command line, from its arguments to the run's end.
int Main(int argc, char** argv) {
  SetFfmpegLog(FfmpegLog::kSilent);
  Arguments arguments;
  std::string error;
  const Request request = argc < 2 ? Request::kRefused : ParseArguments(argc, argv, &arguments, &error);
  if (request == Request::kHelp || request == Request::kVersion) {
    std::fputs(request == Request::kHelp ? HelpText().c_str() : VersionText().c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kExitFailed;
  }
  if (request == Request::kRefused) {
    if (error.empty())
      std::fputs(UsageText().c_str(), stderr);
    else
      std::fprintf(stderr, "split_run: %s\nTry 'split_run --help' for the options.\n", error.c_str());
    return kExitRefused;
  }
  if (arguments.verbose) SetFfmpegLog(FfmpegLog::kShown);
  SPLIT_OPTIONS& options = arguments.options;

  // The engine takes whole paths: clips are named after them, and a path is not relative to
  // whatever folder some part of it works in.
  options.strInputPath = AbsolutePath(options.strInputPath).c_str();
  options.strOutputFolder = AbsolutePath(options.strOutputFolder).c_str();
  struct stat st {};
  if (stat(options.strOutputFolder, &st) != 0 || !S_ISDIR(st.st_mode) || access(options.strOutputFolder, W_OK) != 0)
    return Refuse(std::string("the output folder '") + options.strOutputFolder.GetString() +
                  "' does not exist or cannot be written");
  if (options.strOutputFolder.Right(1) != "/") options.strOutputFolder += "/";
  // The folder checked is opened now, before the input is read: the run's files go to it and
  // nowhere else, whatever is put at its path meanwhile.
  CSplitJob job;
  g_strLastError.Empty();
  if (FAILED(job.OpenOutputFolder(options.strOutputFolder))) return Refuse(g_strLastError.GetString());
  if (StopAsked()) return Stopped(nullptr);

  if (FAILED(RegisterFilterKit())) return Refuse("the filter kit could not be started");
  // Windows Media support is registered at start-up, as the program does; when it cannot be, only
  // Windows Media input needs it, and CWindowsMedia::Load reports the failure for that input.
  RegisterWindowsMedia();
  if (StopAsked()) return Stopped(nullptr);

  std::unique_ptr<CMovieInfo> movie = LoadInput(options.strInputPath, &error);
  if (!movie) return Refuse(error);
  if (StopAsked()) return Stopped(nullptr);
  if (movie->m_nContainerType != static_cast<int>(SOURCE_TYPE_WMASF)) return RunSplit(job, options, movie.get(), false, 0);

  // Windows Media input is cut clip by clip through the timeline path, as the window does.
  CWindowsMedia windowsMedia;
  const char* step = "";
  const HRESULT hr = windowsMedia.Load(&step);
  if (FAILED(hr)) {
    std::fprintf(stderr, "split_run: %s (0x%08x): %s\n", step, static_cast<unsigned>(hr), ErrorText(hr).c_str());
    return kExitFailed;
  }
  if (NeedsIndexCopy(*movie)) {
    int exitCode = kExitFailed;
    movie = MakeIndexCopy(*movie, windowsMedia.Profiles(), &exitCode);
    if (!movie) return exitCode;
  }
  return RunSplit(job, options, movie.get(), true, windowsMedia.Profiles().nStandard);
}

}  // namespace

int main(int argc, char** argv) {
  // A run's own steps turn memory or a thread that cannot be had into its failure; what the
  // loading and the reports around them meet ends the program here, with the reason.
  HRESULT hr = S_OK;
  int code = kExitFailed;
  try {
    // First of all: a signal from here on ends the run cleanly, however early it comes.
    CatchStopSignals();
    code = Main(argc, argv);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (const std::system_error& error) {
    hr = HResultOfSystemError(error);
  }
  if (FAILED(hr)) std::fprintf(stderr, "split_run: %s\n", ErrorText(hr).c_str());
  return code;
}
