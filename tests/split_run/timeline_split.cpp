#include "tests/split_run/timeline_split.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine/building/GraphConverter.h"
#include "engine/encoding/OutputFile.h"
#include "engine/planning/SplitTypes.h"
#include "engine/windowsmedia/SystemProfiles.h"
#include "engine/windowsmedia/TimelineConverter.h"
#include "engine/windowsmedia/WMVRecompress.h"
#include "platform/com/classes.h"
#include "platform/dshow/control.h"
#include "platform/dshow/evcode.h"
#include "platform/win/modules.h"
#include "platform/win/text.h"
#include "platform/wmsdk/registration.h"
#include "tests/split_run/driver_output.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;
// A clip whose writer position stands still this long is stopped as hung.
constexpr int kMaxIdleSeconds = 120;
// Events are read this often, so a stop signal is answered at once; progress is printed once a second.
constexpr int kWaitMilliseconds = 250;
constexpr int kWaitsPerSecond = 1000 / kWaitMilliseconds;

int Fail(const char* what, HRESULT hr, const CString& detail) {
  const char* text = HResultText(hr);
  std::fprintf(stderr, "split_run: %s (0x%08x): %s%s\n", what, static_cast<unsigned>(hr),
               detail.IsEmpty() ? "" : detail.GetString(), text ? text : "");
  return kExitFailed;
}

// The system profiles, held in g_pWMProfiles as the main dialog holds them.
class CProfileList {
 public:
  ~CProfileList() { ReleaseSystemProfiles(); }
  HRESULT Load(FARPROC createProfileManager) {
    const HRESULT hr = LoadSystemProfiles(createProfileManager, nullptr, &m_profiles);
    if (SUCCEEDED(hr) && m_profiles.nCount == 0) return E_FAIL;
    return hr;
  }
  int Standard() const { return m_profiles.nStandard; }
  int HighRate() const { return m_profiles.nHighRate; }

 private:
  SYSTEM_PROFILES m_profiles;
};

// Whether a plain graph can render the file and seek in it, as the main dialog asks.
bool IsInputSeekable(const CString& path) {
  CComPtr<IGraphBuilder> graph;
  if (CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                       reinterpret_cast<void**>(&graph)) != S_OK)
    return false;
  if (graph->RenderFile(Utf8ToWide(path.GetString()).c_str(), nullptr) != S_OK) return false;
  CComQIPtr<IMediaSeeking> seeking(graph);
  DWORD caps = 0;
  if (!seeking || FAILED(seeking->GetCapabilities(&caps))) return false;
  return (caps & (AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards)) != 0;
}

// Copies an unindexed input into its indexed copy and describes the copy; nullptr after a report.
std::unique_ptr<CMovieInfo> IndexInput(const CMovieInfo& movie, const CProfileList& profiles, int* exitCode) {
  const CString copy = IndexCopyPath(movie.m_strFilePath);
  const int index = static_cast<unsigned>(movie.m_nVideoBitRate) >= 768000u ? profiles.HighRate() : profiles.Standard();
  std::printf("indexing %s into %s\n", movie.m_strFilePath.GetString(), copy.GetString());
  std::fflush(stdout);
  auto* recompress = new CWMVRecompress(nullptr);
  recompress->AddRef();
  g_strRecompressStatus.Empty();
  HRESULT hr = recompress->Recompress(Utf8ToWide(movie.m_strFilePath.GetString()).c_str(),
                                      Utf8ToWide(copy.GetString()).c_str(), g_pWMProfiles[index], FALSE, FALSE, TRUE);
  recompress->Release();
  if (FAILED(hr)) {
    *exitCode = Fail("the index copy failed", hr, g_strRecompressStatus);
    return nullptr;
  }
  std::unique_ptr<CMovieInfo> indexed(ProbeMovieInfo(copy));
  if (!indexed) {
    *exitCode = Fail("the indexed copy cannot be read", E_FAIL, copy + ": ");
    return nullptr;
  }
  indexed->m_fFrameRate = movie.m_fFrameRate;  // the rate the loaded input was described with
  return indexed;
}

// Builds, runs and waits for the graph of one clip; 0 when its file is complete.
int SplitOneClip(const TIMELINE_CLIP& clip, const CString& output, int profile, int index, int count) {
  CTimelineConverter converter;
  g_strLastError.Empty();
  HRESULT hr = converter.SetOutput(output, static_cast<int>(SOURCE_TYPE_WMASF), profile);
  if (SUCCEEDED(hr)) hr = converter.CreateTimeline();
  if (SUCCEEDED(hr)) hr = converter.AddVideoGroup();
  if (SUCCEEDED(hr)) hr = converter.AddAudioGroup();
  if (SUCCEEDED(hr)) hr = converter.AddSourceClip(clip);
  if (FAILED(hr)) return Fail("the clip's timeline could not be built", hr, g_strLastError);
  CComPtr<IGraphBuilder> graph;
  CComPtr<IMediaSeeking> seeking;
  hr = converter.RenderToFile(&graph, &seeking);
  if (hr != S_OK || !graph)
    return Fail("the clip's graph could not be built", FAILED(hr) ? hr : E_FAIL, g_strLastError);

  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IMediaEventEx> events(graph);
  if (!control || !events) return Fail("the graph offers no control or events", E_NOINTERFACE, "");
  // What stands at the output's name before the run: a file the writer did not make is never removed.
  const FILE_IDENTITY before = IdentifyFile(output);
  control->Pause();
  hr = control->Run();
  if (FAILED(hr)) {
    control->Stop();
    return Fail("the clip's graph did not run", hr, g_strLastError);
  }
  const double length = clip.dTimelineStop - clip.dTimelineStart;
  LONGLONG last = -1;
  for (int idle = 0, waits = 0; idle < kMaxIdleSeconds;) {
    if (g_nStopSignal) {
      control->Stop();
      // The writer closes what it has as a playable file when it is stopped before the end; that is
      // no clip the user asked for. A clip that was complete before the stop is kept.
      if (RemoveStoppedTimelineClip(events, output, before)) {
        std::printf("wrote %s\n", EscapedName(output).c_str());
        std::fflush(stdout);
      }
      std::fprintf(stderr, "split_run: stopped by signal %d; the unfinished clip was removed\n",
                   static_cast<int>(g_nStopSignal));
      return kExitFailed;
    }
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (SUCCEEDED(events->GetEvent(&code, &p1, &p2, kWaitMilliseconds))) {
      events->FreeEventParams(code, p1, p2);
      if (code == EC_COMPLETE) {
        control->Stop();
        std::printf("wrote %s\n", EscapedName(output).c_str());
        std::fflush(stdout);
        return 0;
      }
      if (code == EC_ERRORABORT) {
        control->Stop();
        CString clipText;
        clipText.Format("No #%d.  EC_ERRORABORT, hr = %08x\n", index, static_cast<unsigned>(p1));
        return Fail("the clip failed", static_cast<HRESULT>(p1), clipText);
      }
      continue;
    }
    if (++waits < kWaitsPerSecond) continue;
    waits = 0;
    LONGLONG position = 0;
    if (seeking) seeking->GetCurrentPosition(&position);
    const double c = position / 100000.0;  // hundredths of a second
    std::printf("Split %d of %d clips, %d%%\n", index, count, length > 0 ? static_cast<int>(c / length) + 1 : 0);
    std::fflush(stdout);
    idle = position == last ? idle + 1 : 0;
    last = position;
  }
  control->Stop();
  return Fail("the clip made no progress and was stopped", E_FAIL, "");
}

}  // namespace

int RunTimelineSplit(const SPLIT_OPTIONS& options, std::unique_ptr<CMovieInfo> movie) {
  HRESULT hr = RegisterWindowsMedia();
  HMODULE wmvcore = SUCCEEDED(hr) ? LoadLibrary("WMVCore.dll") : nullptr;
  if (!wmvcore) return Fail("Windows Media is not available", FAILED(hr) ? hr : E_FAIL, "");
  g_pfnWMCreateReader = GetProcAddress(wmvcore, "WMCreateReader");
  g_pfnWMCreateWriter = GetProcAddress(wmvcore, "WMCreateWriter");
  CProfileList profiles;
  hr = profiles.Load(GetProcAddress(wmvcore, "WMCreateProfileManager"));
  if (FAILED(hr)) return Fail("the Windows Media profiles could not be loaded", hr, "");

  if (!IsInputSeekable(movie->m_strFilePath)) {
    int exitCode = kExitFailed;
    movie = IndexInput(*movie, profiles, &exitCode);
    if (!movie) return exitCode;
  }

  CLIP_PLAN plan;
  int result = PlanClips(options, movie->m_fDuration, &plan);
  if (result != SPLIT_PLAN_OK) {
    std::fprintf(stderr, "split_run: %s\n", SplitPlanErrorText(result));
    return kExitRefused;
  }
  // Files are named after the input the user gave, whichever file the clips are read from.
  CString base, ext;
  SplitBaseName(options.strInputPath, options.strOutputFolder, &base, &ext);
  for (int index = 1; index <= plan.nClipCount; ++index) {
    float start = 0, stop = 0;
    GetClipTimes(plan, options.nSplitMode, movie->m_fDuration, index, &start, &stop);
    const CString output = TimelineOutputPath(base, ext, options.nSplitMode, index);
    if (TimelineOutputIsInput(output, options.strInputPath, movie->m_strFilePath)) {
      CString reason;
      reason.Format(kTextInputNeverWritten, EscapedName(output).c_str());
      std::fprintf(stderr, "split_run: %s\n", reason.GetString());
      return kExitFailed;
    }
    result = SplitOneClip(MakeTimelineClip(*movie, start, stop), output, profiles.Standard(), index, plan.nClipCount);
    if (result != 0) return result;
  }
  return 0;
}
