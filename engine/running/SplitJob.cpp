#include "engine/running/SplitJob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/building/GraphSplitter.h"
#include "engine/shared/ClipNames.h"
#include "engine/streaming/MpegMuxer.h"
#include "engine/windowsmedia/SystemProfiles.h"
#include "engine/windowsmedia/TimelineConverter.h"
#include "platform/des/clip_readers.h"
#include "platform/des/editing.h"
#include "platform/dshow/evcode.h"
#include "platform/dshow/uuids.h"
#include "platform/win/hresult.h"
#include "platform/win/resource_failure.h"
#include "platform/win/text.h"

namespace {

// How far short of its planned end a run may stop and still be whole: its last picture and its
// last sound begin a little before the end, and a container's stated length may run past both;
// the stall rule takes the input's last second for its end as well.
constexpr double kEndSlackSeconds = 1.0;

}  // namespace

void EscapeNameInto(const char* pszName, char* buffer, size_t size) {
  if (size == 0) return;
  size_t used = 0;
  for (const char* p = pszName; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    char code[8] = {static_cast<char>(c), 0};
    if (c == '\\')
      std::snprintf(code, sizeof(code), "\\\\");
    else if (c < 0x20 || c == 0x7F)
      std::snprintf(code, sizeof(code), "\\x%02x", c);
    const size_t n = std::strlen(code);
    if (used + n >= size) break;
    std::memcpy(buffer + used, code, n);
    used += n;
  }
  buffer[used] = 0;
}

std::string EscapedName(const char* pszName) {
  std::string text(std::strlen(pszName) * 4 + 1, '\0');
  EscapeNameInto(pszName, text.data(), text.size());
  text.resize(std::strlen(text.c_str()));
  return text;
}

CSplitJob::CSplitJob() = default;

// Every step the front ends call is a boundary: memory or a thread that cannot be had becomes the
// step's failure, and a run in progress ends as an abort does (OutOfResources).
HRESULT CSplitJob::BuildGraph() {
  return ResultOrResourceFailure([this] { return BuildGraphSteps(); });
}

HRESULT CSplitJob::BuildNextClip() {
  const HRESULT hr = ResultOrResourceFailure([this] { return BuildNextClipSteps(); });
  // A lack of memory or of a thread stops a step before it can say so: the code's own text does.
  if (FAILED(hr) && m_strStepError.IsEmpty() && g_strLastError.IsEmpty()) {
    const HRESULT named = ResultOrResourceFailure([&] { TimelineStepFailed("Building the clip's timeline", hr); });
    if (FAILED(named)) m_strStepError.Empty();
  }
  return hr;
}

HRESULT CSplitJob::RunGraph() {
  return ResultOrResourceFailure([this] { return RunGraphSteps(); });
}

int CSplitJob::ReadEvents(LONG msWait) {
  int nStep = SPLIT_JOB_RUNNING;
  const HRESULT hr = ResultOrResourceFailure([&] { nStep = ReadEventsOnce(msWait); });
  return FAILED(hr) ? OutOfResources(hr) : nStep;
}

int CSplitJob::Tick(SPLIT_PROGRESS* pProgress) {
  int nStep = SPLIT_JOB_RUNNING;
  const HRESULT hr = ResultOrResourceFailure([&] { nStep = TickOnce(pProgress); });
  return FAILED(hr) ? OutOfResources(hr) : nStep;
}

void CSplitJob::Stop() {
  const HRESULT hr = ResultOrResourceFailure([this] { StopSteps(); });
  if (FAILED(hr) && SUCCEEDED(m_hrAbort)) m_hrAbort = hr;
}

void CSplitJob::Cancel() {
  const HRESULT hr = ResultOrResourceFailure([this] { CancelSteps(); });
  if (FAILED(hr) && SUCCEEDED(m_hrAbort)) m_hrAbort = hr;
}

int CSplitJob::OutOfResources(HRESULT hr) {
  // The clip in work is dropped: it would otherwise be closed short and look whole.
  Cancel();
  m_hrAbort = hr;
  const HRESULT named = ResultOrResourceFailure([this] { m_strRunError = NotWrittenText(); });
  if (FAILED(named)) m_strRunError.Empty();
  return SPLIT_JOB_ABORTED;
}

CSplitJob::~CSplitJob() { ReleaseGraph(); }

int CSplitJob::Plan(const SPLIT_OPTIONS& options, CMovieInfo* pMovie, bool bTimeline, int nProfile) {
  ReleaseClipGraph();
  m_input.Release();
  // The folder opened when it was checked stays the run's; another folder is opened at the first clip.
  if (!m_outputFolder.IsOpenAt(options.strOutputFolder.GetString())) m_outputFolder.Close();
  m_options = options;
  m_pMovie = pMovie;
  m_bTimeline = bTimeline;
  m_nProfile = nProfile;
  m_written.clear();
  m_strNextWritten.Empty();
  m_bSourceEnded = false;
  m_bInputChanged = false;
  m_dInputEnded = -1;
  m_strShortClip.Empty();
  m_stall = CStallRule();
  m_hrAbort = S_OK;
  m_strRunError.Empty();
  m_strStepError.Empty();
  m_nClipIndex = 1;
  m_fClipStart = m_fClipStop = 0;
  m_plan = CLIP_PLAN();
  m_settings = SPLIT_SETTINGS{};

  int nResult;
  if (bTimeline) {
    nResult = PlanClips(options, pMovie->m_fDuration, &m_plan);
    // The timeline cuts at pictures as the graph path does: a clip too short for one is no clip.
    if (nResult == SPLIT_PLAN_OK && pMovie->m_bHasVideo)
      nResult = CheckClipLength(m_plan, options.nSplitMode, pMovie->m_fFrameRate);
    // The run's mode and selection as planned.
    m_settings.nSplitMode = options.nSplitMode;
    m_settings.fClipStart = static_cast<float>(m_plan.dSelectionStart);
    m_settings.fClipStop = static_cast<float>(m_plan.dSelectionStop);
  } else {
    nResult = PlanGraphSplit(options, pMovie, &m_settings);
    m_plan.nClipCount = m_settings.nClipCount;
    m_plan.fClipLength = m_settings.fClipLength;
  }
  if (nResult != SPLIT_PLAN_OK) return nResult;
  m_nClipCount = m_plan.nClipCount;
  SplitBaseName(options.strInputPath, options.strOutputFolder, &m_strBase, &m_strExt);
  m_strOutputPath = m_bTimeline ? CString() : m_settings.strOutputPath;
  m_input.Hold(pMovie->m_strFilePath.GetString(), pMovie->m_file);
  return SPLIT_PLAN_OK;
}

void CSplitJob::SetNotifyWindow(HWND hWnd, UINT nMessage) {
  m_hNotifyWnd = hWnd;
  m_nNotifyMessage = nMessage;
}

CString CSplitJob::ErrorText(HRESULT hr) const {
  if (const char* reason = ResourceFailureText(hr)) return reason;
  if (m_pfnErrorText) return m_pfnErrorText(hr);
  if (const char* text = HResultText(hr); text && *text) return text;
  CString unknown;
  unknown.Format("Unknown Error: 0x%2x", static_cast<unsigned>(hr));
  return unknown;
}

HRESULT CSplitJob::OpenOutputFolder(const CString& strFolder) {
  FILE_ERROR error;
  const std::string path = strFolder.GetString();
  const bool bReady =
      m_outputFolder.IsOpenAt(path) ? m_outputFolder.StillInPlace(&error) : m_outputFolder.Open(path, &error);
  if (bReady) return S_OK;
  g_strLastError = EscapedName(error.strText.c_str()).c_str();
  return HResultFromErrno(error.nErrno);
}

HRESULT CSplitJob::CheckOutputFolder() {
  FILE_ERROR error;
  const bool bReady = m_outputFolder.IsOpen() ? m_outputFolder.StillInPlace(&error)
                                              : m_outputFolder.Open(m_options.strOutputFolder.GetString(), &error);
  if (bReady) return S_OK;
  g_strLastError = EscapedName(error.strText.c_str()).c_str();
  return HResultFromErrno(error.nErrno);
}

HRESULT CSplitJob::BuildGraphSteps() {
  ReleaseClipGraph();
  if (const HRESULT hr = CheckOutputFolder(); FAILED(hr)) return hr;
  m_fClipStart = m_settings.fClipStart;
  m_fClipStop = m_settings.fClipStop;
  m_strOutputPath = m_settings.strOutputPath;
  PrepareNextWritten(ClipInWorkPath());
  auto* pSplitter = new CGraphSplitter(m_hNotifyWnd);
  pSplitter->NonDelegatingAddRef();
  static_cast<IGraphBuilder2*>(pSplitter)->QueryInterface(UuidOf<IGraphBuilder>(), reinterpret_cast<void**>(&m_pGraph));
  // The graph's source opens the input by name, and only while it is the file loaded: a file
  // put in its place since fails the build, and is named as the reason.
  const HRESULT hr = pSplitter->Split(&m_settings, &m_pMediaSeeking, &m_bSeeked);
  pSplitter->NonDelegatingRelease();  // the run holds it through m_pGraph
  m_pSplitter = pSplitter;
  if (hr != S_OK && InputChanged()) {
    m_strRunError.Format(kTextInputChanged, EscapedName(m_pMovie->m_strFilePath).c_str());
    g_strLastError = m_strRunError;
    return des::kFileChanged;
  }
  return hr;
}

HRESULT CSplitJob::BuildNextClipSteps() {
  // No clip is cut from an input that changed since the last one was written.
  if (m_nClipIndex > m_nClipCount || m_bSourceEnded || m_bInputChanged) return S_FALSE;
  ReleaseClipGraph();
  GetClipTimes(m_plan, m_options.nSplitMode, m_pMovie->m_fDuration, m_nClipIndex, &m_fClipStart, &m_fClipStop);
  // Before the folder check: the check stays as close as it can to the clip's graph.
  PlaceClipOnPictures();
  if (const HRESULT hr = CheckOutputFolder(); FAILED(hr)) return hr;
  m_strOutputPath = TimelineOutputPath(m_strBase, m_strExt, m_options.nSplitMode, m_nClipIndex);
  PrepareNextWritten(m_strOutputPath);
  // Neither the input nor the copy the clips are read from is ever written, whatever links lead there.
  if (TimelineOutputIsInput(m_strOutputPath, m_options.strInputPath, m_pMovie->m_strFilePath)) {
    g_strLastError.Format(kTextInputNeverWritten, EscapedName(m_strOutputPath).c_str());
    return E_ACCESSDENIED;
  }
  m_strStepError.Empty();
  // An input changed since the last clip ends the run as one changed under a clip: a failure
  // that names the clips written.
  if (InputChanged()) {
    m_bInputChanged = true;
    return S_FALSE;
  }
  return BuildTimelineGraph();
}

bool CSplitJob::InputChanged() const {
  if (!m_pMovie || !m_pMovie->m_file.bValid) return false;
  const char* pszPath = m_pMovie->m_strFilePath;
  // Looked at, never opened: whatever stands at the name now (a pipe) could hold the run up.
  struct stat st {};
  if (m_pMovie->m_file.bNoLink && lstat(pszPath, &st) == 0 && S_ISLNK(st.st_mode)) return true;
  // A file the run wrote (the index copy) is read only while its name leads into its folder.
  if (m_pMovie->m_file.bNoLink && m_pMovie->m_pFolder && !FolderInPlace(*m_pMovie->m_pFolder)) return true;
  errno = 0;
  const FILE_SNAPSHOT now = SnapshotOfFile(pszPath);
  if (!now.bValid && errno != 0) return false;
  return !IsSameSnapshot(now, m_pMovie->m_file);
}

void CSplitJob::NoteInputEnd(double dEnded, double dClipStart, double dClipStop, const CString& strClip) {
  if (dEnded >= dClipStop - kEndSlackSeconds) return;
  m_dInputEnded = dEnded;
  m_dPlannedEnd = dClipStop;
  m_dShortClipStart = dClipStart;
  m_strShortClip = strClip;
}

void CSplitJob::NoteGraphInputEnd() {
  LONGLONG llReached = 0;
  if (m_pMediaSeeking) m_pMediaSeeking->GetCurrentPosition(&llReached);
  const double dReached = llReached / 1e7;
  if (m_settings.nSplitMode == SPLIT_BY_SELECTION) {
    NoteInputEnd(dReached, m_settings.fClipStart, m_settings.fClipStop, m_settings.strOutputPath);
    return;
  }
  // The clip of the plan the position fell in; the last one runs to the input's end.
  int nClip = 1;
  float fStart = 0, fStop = 0;
  for (;; ++nClip) {
    GetClipTimes(m_plan, m_settings.nSplitMode, m_pMovie->m_fDuration, nClip, &fStart, &fStop);
    if (nClip >= m_nClipCount || dReached < fStop) break;
  }
  NoteInputEnd(dReached, fStart, fStop, NumberedOutputName(m_settings.strOutputPath, nClip));
}

// A clip cut at an instant inside a picture's time would show that picture late against its
// sound, and the clip before would end with it too. The input's end stays: no picture starts
// after it, and its last picture is shown to the end.
void CSplitJob::PlaceClipOnPictures() {
  m_dMediaStart = m_fClipStart;
  m_dMediaStop = m_fClipStop;
  if (!m_pMovie->m_bHasVideo) return;
  des::PictureTimes pictures;
  // A file that cannot be read here fails the clip's own step with its reason.
  if (FAILED(pictures.Open(Utf8ToWide(m_pMovie->m_strFilePath.GetString()), m_pMovie->m_file))) return;
  const auto units = [](double seconds) { return static_cast<REFERENCE_TIME>(std::llround(seconds * 10000000)); };
  REFERENCE_TIME rtStart = 0, rtStop = 0;
  bool later = false;
  if (pictures.StartAt(units(m_dMediaStart), &rtStart, &later) != S_OK) rtStart = units(m_dMediaStart);
  if (pictures.StartAt(units(m_dMediaStop), &rtStop, &later) != S_OK || !later) rtStop = units(m_dMediaStop);
  if (rtStop <= rtStart) return;
  m_dMediaStart = static_cast<double>(rtStart) / 10000000;
  m_dMediaStop = static_cast<double>(rtStop) / 10000000;
}

HRESULT CSplitJob::TimelineStepFailed(const char* pszStep, HRESULT hr) {
  m_strStepError.Format("No #%d. %s failed, hr = %08x\n", m_nClipIndex, pszStep, static_cast<unsigned>(hr));
  m_strStepError += ErrorText(hr);
  if (const CString strFolder = FolderReplacedText(); !strFolder.IsEmpty()) m_strStepError += "\n" + strFolder;
  // The clip's reader refused a file that is no longer the input (swapped after the last check):
  // say which, and cut nothing more from it.
  if (hr == des::kFileChanged && InputChanged()) {
    m_bInputChanged = true;
    CString strChanged;
    strChanged.Format(kTextInputChanged, EscapedName(m_pMovie->m_strFilePath).c_str());
    m_strStepError += "\n" + strChanged;
  }
  return hr;
}

CString CSplitJob::FolderReplacedText() const {
  FILE_ERROR error;
  if (!m_outputFolder.IsOpen() || m_outputFolder.StillInPlace(&error)) return CString();
  return EscapedName(error.strText.c_str()).c_str();
}

// Each step is checked: a clip whose timeline could not be built must not run as if it had.
HRESULT CSplitJob::BuildTimelineGraph() {
  m_pTimelineConverter = new CTimelineConverter();
  HRESULT hr = m_pTimelineConverter->SetOutput(m_strOutputPath, SOURCE_TYPE_WMASF, m_nProfile);
  if (FAILED(hr)) return TimelineStepFailed("Setting the output", hr);
  if (FAILED(hr = m_pTimelineConverter->CreateTimeline())) return TimelineStepFailed("Creating the timeline", hr);
  if (FAILED(hr = m_pTimelineConverter->AddVideoGroup())) return TimelineStepFailed("Adding the video group", hr);
  if (FAILED(hr = m_pTimelineConverter->AddAudioGroup())) return TimelineStepFailed("Adding the audio group", hr);
  TIMELINE_CLIP clip = MakeTimelineClip(*m_pMovie, m_fClipStart, m_fClipStop);
  clip.dMediaStart = m_dMediaStart;
  clip.dMediaStop = m_dMediaStop;
  clip.dTimelineStop = clip.dTimelineStart + (m_dMediaStop - m_dMediaStart);
  hr = m_pTimelineConverter->AddSourceClip(clip);
  if (FAILED(hr)) return TimelineStepFailed("Adding the clip", hr);
  hr = m_pTimelineConverter->RenderToFile(&m_pGraph, &m_pMediaSeeking);
  if (FAILED(hr)) return TimelineStepFailed("Rendering the timeline", hr);
  if (!m_pGraph) return TimelineStepFailed("Rendering the timeline", E_UNEXPECTED);
  return hr;
}

HRESULT CSplitJob::RunGraphSteps() {
  if (!m_pGraph) return E_UNEXPECTED;
  IGraphBuilder* pGraph = m_pGraph;
  m_pMediaControl.Release();
  m_pMediaEvents.Release();
  pGraph->QueryInterface(UuidOf<IMediaControl>(), reinterpret_cast<void**>(&m_pMediaControl));
  pGraph->QueryInterface(UuidOf<IMediaEventEx>(), reinterpret_cast<void**>(&m_pMediaEvents));
  if (!m_pMediaSeeking) pGraph->QueryInterface(UuidOf<IMediaSeeking>(), reinterpret_cast<void**>(&m_pMediaSeeking));

  if (m_pMediaEvents && m_hNotifyWnd) {
    const HRESULT hr =
        m_pMediaEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hNotifyWnd), static_cast<LONG>(m_nNotifyMessage), 0);
    if (hr != S_OK) {
      m_strStepError.Format("%d. ", m_nClipIndex);
      m_strStepError += kTextNotifyWindow;
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  // A run nobody can follow or stop would go on for good.
  if (!m_pMediaControl || !m_pMediaEvents) return E_UNEXPECTED;
  m_bStopped = false;
  OAFilterState state = 0;
  m_pMediaControl->GetState(1000, &state);
  // A filter that could not start (no thread, no memory) fails the pause, and the graph stands
  // stopped again: running it would start it over with that filter's part left out.
  HRESULT hr = m_pMediaControl->Pause();
  if (SUCCEEDED(hr)) hr = m_pMediaControl->Run();
  // A writer that could not make its file in a folder replaced meanwhile knows only that the file
  // is no longer valid: the folder is what to name.
  if (FAILED(hr) && m_strStepError.IsEmpty()) m_strStepError = FolderReplacedText();
  return hr;
}

void CSplitJob::PrepareNextWritten(const CString& strPath) {
  m_written.reserve(m_written.size() + 1);
  m_strNextWritten = strPath;
}

void CSplitJob::ClipWritten(const CString& strPath) {
  // A file that has its final name is a clip written: it is counted in room made before the file
  // got its name, so no lack of memory can leave it there unreported.
  if (&strPath != &m_strNextWritten && strPath != m_strNextWritten) PrepareNextWritten(strPath);
  m_written.push_back(std::move(m_strNextWritten));
  m_strNextWritten = CString();
  if (m_onClipWritten) m_onClipWritten(m_written.back());
  // The clip was cut from the input as it was loaded only if the input is still that file now.
  if (!m_bInputChanged) m_bInputChanged = InputChanged();
}

CString CSplitJob::ClipInWorkPath() const {
  if (m_bTimeline || m_options.nSplitMode == SPLIT_BY_SELECTION) {
    // A clip already counted is no longer in work.
    const bool bCounted = !m_written.empty() && m_written.back() == m_strOutputPath;
    return bCounted ? CString() : m_strOutputPath;
  }
  return NumberedOutputName(m_settings.strOutputPath, static_cast<int>(m_written.size()) + 1);
}

// The muxer numbers the files of a count or duration run; a selection is the request's path.
void CSplitJob::GraphClipWritten(int nFile) {
  const bool bSelection = m_options.nSplitMode == SPLIT_BY_SELECTION;
  // Counted already from the muxer's own count (CountFilesTheMuxerClosed).
  if (nFile <= static_cast<int>(m_written.size())) return;
  // The file expected was named before it was written (PrepareNextWritten).
  if (bSelection || nFile == static_cast<int>(m_written.size()) + 1)
    ClipWritten(m_strNextWritten);
  else
    ClipWritten(NumberedOutputName(m_settings.strOutputPath, nFile));
  if (!bSelection) PrepareNextWritten(ClipInWorkPath());
}

int CSplitJob::ReadEventsOnce(LONG msWait) {
  for (bool bFirst = true; m_pMediaEvents; bFirst = false) {
    LONG lCode = 0;
    LONG_PTR lParam1 = 0, lParam2 = 0;
    if (FAILED(m_pMediaEvents->GetEvent(&lCode, &lParam1, &lParam2, bFirst ? msWait : 0))) break;
    m_pMediaEvents->FreeEventParams(lCode, lParam1, lParam2);
    if (lCode == EC_CLIP_WRITTEN && !m_bTimeline) {
      GraphClipWritten(static_cast<int>(lParam1));
      // The clips still to come would be cut from a file that is no longer the one loaded: the
      // run ends here, the clip in work dropped.
      if (m_bInputChanged) {
        Cancel();
        // A clip the change cut short is named with what it holds.
        NoteGraphInputEnd();
        return SPLIT_JOB_COMPLETE;
      }
    } else if (lCode == EC_TIMELINE_SOURCE_ENDED && m_bTimeline && lParam2) {
      // The pictures ended before the clip did: a clip with none is no clip.
      m_bSourceEnded = true;
      NoteInputEnd(m_fClipStart + static_cast<double>(std::max<LONG_PTR>(lParam1, 0)) / 1e7, m_fClipStart, m_fClipStop,
                   m_strOutputPath);
      if (lParam1 <= 0) {
        DropTimelineClip();
        return SPLIT_JOB_CLIP_DONE;
      }
    } else if (lCode == EC_COMPLETE) {
      if (!m_bTimeline) {
        // Where the muxer's last packet began, against the input's length as loaded (or the
        // selection's stop): an input that ended early leaves its last clip short.
        NoteGraphInputEnd();
        CountFilesTheMuxerClosed();
        return SPLIT_JOB_COMPLETE;
      }
      // The writer completed the clip's file.
      ClipWritten(m_strOutputPath);
      return SPLIT_JOB_CLIP_DONE;
    } else if (lCode == EC_ERRORABORT) {
      m_hrAbort = static_cast<HRESULT>(lParam1);
      // What the writer itself says went wrong (a full disk, a refused size), when it says it.
      if (m_pSplitter) m_strRunError = m_pSplitter->GetRunError();
      // The clip's source refused a file that is no longer the input: say which.
      if (m_bTimeline && m_hrAbort == des::kFileChanged && InputChanged())
        m_strRunError.Format(kTextInputChanged, EscapedName(m_pMovie->m_strFilePath).c_str());
      // A clip that could not be given its name because its folder was moved away or replaced.
      if (m_strRunError.IsEmpty()) m_strRunError = FolderReplacedText();
      // A timeline clip's writer would keep what it had as a complete-looking file; so would the
      // muxer on a stop when the failure was upstream of it: the clip in work goes. Stopped
      // first, so that a clip finished before the failure, whose event is still queued, is
      // counted and not named as lost.
      if (m_bTimeline)
        Stop();
      else
        Cancel();
      // Which file the failure cost, beside why.
      if (const CString strNamed = NotWrittenText(); !strNamed.IsEmpty())
        m_strRunError += m_strRunError.IsEmpty() ? strNamed : "\n" + strNamed;
      return SPLIT_JOB_ABORTED;
    }
  }
  return SPLIT_JOB_RUNNING;
}

int CSplitJob::TickOnce(SPLIT_PROGRESS* pProgress) {
  pProgress->strText.Empty();
  if (!m_pMediaSeeking || !m_pMovie) return SPLIT_JOB_RUNNING;
  LONGLONG llPosition = 0;
  m_pMediaSeeking->GetCurrentPosition(&llPosition);
  if (m_stall.Tick(llPosition, m_pMovie->m_fDuration)) return SPLIT_JOB_STALLED;
  if (m_nIdleLimit > 0 && m_stall.IdleTicks() >= m_nIdleLimit) return SPLIT_JOB_HUNG;

  SPLIT_FOLLOW follow;
  follow.nSplitMode = m_settings.nSplitMode;
  follow.bTimeline = m_bTimeline;
  follow.bSeeked = m_bSeeked;
  follow.dClipStart = m_settings.fClipStart;
  follow.dClipStop = m_settings.fClipStop;
  follow.fClipLength = m_plan.fClipLength;
  follow.nClipCount = m_nClipCount;
  follow.nClipIndex = m_nClipIndex;
  follow.dDuration = m_pMovie->m_fDuration;
  *pProgress = ComputeProgress(follow, llPosition);
  m_nClipIndex = pProgress->nClipIndex;
  return SPLIT_JOB_RUNNING;
}

void CSplitJob::ReadWrittenEvents() {
  while (m_pMediaEvents && !m_bTimeline) {
    LONG lCode = 0;
    LONG_PTR lParam1 = 0, lParam2 = 0;
    if (FAILED(m_pMediaEvents->GetEvent(&lCode, &lParam1, &lParam2, 0))) break;
    m_pMediaEvents->FreeEventParams(lCode, lParam1, lParam2);
    if (lCode == EC_CLIP_WRITTEN) GraphClipWritten(static_cast<int>(lParam1));
  }
  CountFilesTheMuxerClosed();
}

void CSplitJob::CountFilesTheMuxerClosed() {
  if (!m_pSplitter) return;
  const int nClosed = m_pSplitter->GetFilesWritten();
  while (static_cast<int>(m_written.size()) < nClosed) GraphClipWritten(static_cast<int>(m_written.size()) + 1);
}

void CSplitJob::DropTimelineClip() {
  m_bStopped = true;
  // A sound-only file is no clip either: its writer drops it.
  StopTimelineClip(m_pGraph, m_pMediaControl, m_pMediaEvents);
  m_pMediaEvents.Release();
}

void CSplitJob::StopSteps() {
  if (m_bStopped) return;
  m_bStopped = true;
  if (m_pTimelineConverter && m_pMediaControl) {
    if (StopTimelineClip(m_pGraph, m_pMediaControl, m_pMediaEvents)) ClipWritten(m_strOutputPath);
    m_pMediaEvents.Release();  // its events are read
    return;
  }
  if (m_pMediaControl) m_pMediaControl->Stop();
  ReadWrittenEvents();
}

void CSplitJob::CancelSteps() {
  if (m_pSplitter && !m_bStopped) {
    m_bStopped = true;
    m_pSplitter->CancelSplit();
    ReadWrittenEvents();
  } else {
    Stop();
  }
}

void CSplitJob::ReleaseGraph() {
  ReleaseClipGraph();
  // Not held past the run: an open folder keeps its disk from being unmounted.
  m_outputFolder.Close();
  m_input.Release();
}

void CSplitJob::ReleaseClipGraph() {
  m_bSeeked = false;
  // A graph let go while it still runs stops itself on its last release.
  m_bStopped = false;
  m_pSplitter = nullptr;
  m_pMediaControl.Release();
  m_pMediaEvents.Release();
  m_pMediaSeeking.Release();
  m_pGraph.Release();
  if (m_pTimelineConverter) {
    m_pTimelineConverter->Close();
    delete m_pTimelineConverter;
    m_pTimelineConverter = nullptr;
  }
}

std::string CSplitJob::WrittenList() const {
  std::string text;
  for (const CString& name : m_written) text += (text.empty() ? "" : ", ") + EscapedName(name);
  return text.empty() ? "none" : text;
}

std::string CSplitJob::FinishedClipsText(const char* pszInPlace) const {
  if (m_written.empty() || FolderReplacedText().IsEmpty()) return "finished clips" + (pszInPlace + WrittenList());
  const std::string first = m_written.front().GetString();
  std::string names;
  for (const CString& path : m_written) {
    const char* pszSlash = std::strrchr(path.GetString(), '/');
    names += (names.empty() ? "" : ", ") + EscapedName(pszSlash ? pszSlash + 1 : path.GetString());
  }
  return "finished clips, written to the folder '" + EscapedName(first.substr(0, first.rfind('/')).c_str()) +
         "' before it was moved away or removed: " + names;
}

bool CSplitJob::IsWholeRun() const {
  return static_cast<int>(m_written.size()) >= m_nClipCount && !m_bInputChanged && m_dInputEnded < 0;
}

CString CSplitJob::ShortClipText() const {
  if (m_dInputEnded < 0 || m_strShortClip.IsEmpty() ||
      std::find(m_written.begin(), m_written.end(), m_strShortClip) == m_written.end())
    return CString();
  CString text;
  text.Format("; '%s' is short: it holds %.2f of its %.2f seconds", EscapedName(m_strShortClip).c_str(),
              std::max(0.0, m_dInputEnded - m_dShortClipStart), m_dPlannedEnd - m_dShortClipStart);
  return text;
}

CString CSplitJob::ShortRunText() const {
  const int nWritten = static_cast<int>(m_written.size());
  CString text;
  if (m_bInputChanged)
    text.Format("the input '%s' was changed or replaced after it was loaded, while clips were cut from it: %d of the "
                "%d planned clips were written (%s), and those cut since the change may be short or damaged%s; load "
                "the file again to split it",
                EscapedName(m_pMovie->m_strFilePath).c_str(), nWritten, m_nClipCount, WrittenList().c_str(),
                ShortClipText().GetString());
  else if (nWritten < m_nClipCount)
    text.Format("only %d of the %d planned clips were written (%s)%s; the input ended early or is damaged", nWritten,
                m_nClipCount, WrittenList().c_str(), ShortClipText().GetString());
  else
    text.Format("the input ended at %.2f seconds, before the end of the last clip at %.2f seconds, so that clip is "
                "short (clips written: %s)%s; the input was changed during the run or is damaged",
                m_dInputEnded, m_dPlannedEnd, WrittenList().c_str(), ShortClipText().GetString());
  return text;
}

CString CSplitJob::NotWrittenText() const {
  const CString strPath = ClipInWorkPath();
  CString text;
  if (!strPath.IsEmpty()) text.Format("The clip '%s' was not written.", EscapedName(strPath).c_str());
  return text;
}

CString CSplitJob::AbortReport() const {
  if (m_strRunError.IsEmpty()) return AbortText();
  // A clip refused because its name leads to the input: that is what happened, and the code's
  // general text ("General access denied error") only how it was reported.
  const bool bInput = m_hrAbort == E_ACCESSDENIED && m_strRunError.Find("it is the input file, which is never written") >= 0;
  return bInput ? m_strRunError + "\n" + AbortText() : AbortText() + "\n" + m_strRunError;
}

CString CSplitJob::AbortText() const {
  CString text;
  // The graph path's clip index follows the progress timer, which runs ahead of the muxer: the
  // abort numbers the clip it cost, as it names it.
  const int nClip = m_bTimeline ? m_nClipIndex : static_cast<int>(m_written.size()) + 1;
  text.Format("No #%d.  EC_ERRORABORT, hr = %08x\n", nClip, static_cast<unsigned>(m_hrAbort));
  return text + ErrorText(m_hrAbort);
}
