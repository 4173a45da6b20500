// One split run, the same for the main window and the command line: the plan with its checks,
// the graph path (one graph for the whole run, cut by the muxer) or the timeline path (Windows
// Media input, one graph per clip), the progress and stall rules, cancel, and the clips written.
// A clip counts as written when its writer says its file is complete: the muxer's
// EC_CLIP_WRITTEN, or on the timeline path the EC_COMPLETE of the clip's graph. A timeline source
// that ends before its clip does (a header claiming more than the file holds) ends the run there:
// the clip keeps the pictures it has, a clip without any is not written, and no later clip is
// made, so the run is short, as the graph path reports it (ShortRunText). The input must stay the
// file that was loaded while clips are cut from it: it is looked at after every clip and at the
// end, and a run whose input changed, or ended well before the length it was loaded with, is a
// failure that names the clips written, however many there are. The job runs on
// its caller's thread: the caller hands it the graph's events (ReadEvents; they are posted to
// the notify window when there is one) and a tick once a second (Tick).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/planning/SplitPlan.h"
#include "engine/running/SplitProgress.h"
#include "platform/atl/comptr.h"
#include "platform/dshow/control.h"
#include "platform/win/file_snapshot.h"
#include "platform/win/output_file.h"

class CGraphSplitter;
class CTimelineConverter;

// What the graph's events or a tick ended.
enum SPLIT_JOB_STEP {
  SPLIT_JOB_RUNNING = 0,  // nothing ended
  SPLIT_JOB_CLIP_DONE,    // timeline path: the clip in work is complete
  SPLIT_JOB_COMPLETE,     // graph path: the graph completed
  SPLIT_JOB_ABORTED,      // EC_ERRORABORT: GetAbortResult, GetRunError
  SPLIT_JOB_STALLED,      // the stall rule ends the run
  SPLIT_JOB_HUNG,         // no movement for the idle limit (SetIdleLimit)
};

// Why a run cannot be followed: its graph does not take the notify window.
inline constexpr const char* kTextNotifyWindow =
    "Can't set graph notification window, check the installation of DirectX 9\n";

// Why a run ends when the file its clips are read from is not the one it was planned on ("%s":
// that file): the graph's source and each timeline clip open it again, and a file written over or
// put in its place meanwhile would give clips cut from another file, or from two.
inline constexpr const char* kTextInputChanged =
    "The input '%s' was changed or replaced after it was loaded: no further clip is cut from it. "
    "The clips already written stay; load the file again to split it.";

// A file name as one line of output: a backslash doubled and control characters as \xNN, so a
// newline in a name cannot fake a line of its own.
std::string EscapedName(const char* pszName);
// The same into buffer (size bytes, always terminated; a name that does not fit is cut), for a
// report that must not need memory.
void EscapeNameInto(const char* pszName, char* buffer, size_t size);

class CSplitJob {
 public:
  CSplitJob();
  ~CSplitJob();
  CSplitJob(const CSplitJob&) = delete;
  CSplitJob& operator=(const CSplitJob&) = delete;

  // Plans a run of pMovie (owned by the caller; the file the clips are read from) with the
  // settings; the clips are named after options.strInputPath. Both paths refuse clips too short
  // to hold pictures. SPLIT_PLAN_OK or the refusal.
  int Plan(const SPLIT_OPTIONS& options, CMovieInfo* pMovie, bool bTimeline, int nProfile = 0);

  // Opens the run's output folder now, as it is checked, before the input is read: every later
  // check and every file of the run goes through the folder opened here, whatever is put at its
  // path meanwhile. Opened again at the same path, it is checked to be still in place. Plan keeps
  // it when it plans into that folder; ReleaseGraph lets it go. Not S_OK: g_strLastError says why.
  HRESULT OpenOutputFolder(const CString& strFolder);

  // Where the graph's events are posted (NULL: the caller waits in ReadEvents), and the window
  // the graphs are made with.
  void SetNotifyWindow(HWND hWnd, UINT nMessage);
  // Ticks in a row without movement after which Tick reports SPLIT_JOB_HUNG; 0: never.
  void SetIdleLimit(int nTicks) { m_nIdleLimit = nTicks; }
  // The text a front end gives an HRESULT in its messages.
  void SetErrorText(CString (*pfnErrorText)(HRESULT)) { m_pfnErrorText = pfnErrorText; }
  // Called with the path of every clip as soon as it is complete.
  void SetClipWrittenHandler(std::function<void(const CString&)> onClipWritten) {
    m_onClipWritten = std::move(onClipWritten);
  }

  // Graph path: the run's graph (CGraphSplitter::Split). Not S_OK: g_strLastError says why.
  HRESULT BuildGraph();
  // Timeline path: the graph of the clip in work. S_FALSE when every clip is done or the source
  // has ended; on a failure GetStepError (a failed step) or g_strLastError says why.
  HRESULT BuildNextClip();
  // Runs the graph built: notify window, Pause, Run. A notify window that cannot be set, or an
  // output folder replaced before the writer made its file, leaves its text in GetStepError.
  HRESULT RunGraph();
  // Reads the graph's events, waiting up to msWait for the first, until one ends something.
  int ReadEvents(LONG msWait);
  // A tick of the progress timer: the stall rule, then the progress (its text stays empty
  // without a position to read). SPLIT_JOB_ABORTED when memory ran out, as ReadEvents.
  int Tick(SPLIT_PROGRESS* pProgress);
  // The next clip of the timeline path becomes the clip in work.
  void AdvanceClip() { ++m_nClipIndex; }

  // Stops the graph. The clip in work of the timeline path is removed unless it was complete
  // (its writer would close it as a whole-looking file); the graph path keeps what it closed.
  void Stop();
  // The user's stop: the clip in work is removed, the finished ones stay.
  void Cancel();
  // Lets go of the graph and the timeline in work, and of the run's output folder and input.
  void ReleaseGraph();

  bool IsTimeline() const { return m_bTimeline; }
  int GetClipIndex() const { return m_nClipIndex; }
  int GetClipCount() const { return m_nClipCount; }
  const CLIP_PLAN& GetPlan() const { return m_plan; }
  const SPLIT_SETTINGS& GetSettings() const { return m_settings; }
  // The graph path's request path, or the timeline path's clip in work.
  const CString& GetOutputPath() const { return m_strOutputPath; }
  float GetClipStart() const { return m_fClipStart; }
  float GetClipStop() const { return m_fClipStop; }

  // The file the clip in work goes to: the one after the last written; empty when the timeline's
  // clip in work is written already.
  CString ClipInWorkPath() const;
  // The clips written so far, in order.
  const std::vector<CString>& GetWritten() const { return m_written; }
  // Whether a run that ended is a success: every planned clip written, from the input as it was
  // loaded, and the last one reaching the input's end (or the selection's stop).
  bool IsWholeRun() const;
  // The written names, escaped and joined by ", ", or "none".
  std::string WrittenList() const;
  // The finished clips as a report names them: "finished clips" + pszInPlace + WrittenList(); or,
  // once the run's folder no longer stands at its path, where they were written and their names
  // alone, since their paths lead nowhere or into another folder now.
  std::string FinishedClipsText(const char* pszInPlace) const;
  // Why a run that ended is no success (see IsWholeRun), naming the clips written; starts in
  // lower case.
  CString ShortRunText() const;
  // The abort: "No #%d.  EC_ERRORABORT, hr = %08x\n" and the text of its HRESULT.
  CString AbortText() const;
  // AbortText with the writer's own reason (GetRunError): after it, or first when the clip was
  // refused because its name leads to the input.
  CString AbortReport() const;
  HRESULT GetAbortResult() const { return m_hrAbort; }
  // The writer's own reason for the abort (a full disk, a refused size), when it gives one, and
  // the clip that was not written.
  const CString& GetRunError() const { return m_strRunError; }
  const CString& GetStepError() const { return m_strStepError; }

 private:
  HRESULT BuildGraphSteps();
  HRESULT BuildNextClipSteps();
  HRESULT RunGraphSteps();
  int ReadEventsOnce(LONG msWait);
  int TickOnce(SPLIT_PROGRESS* pProgress);
  void StopSteps();
  void CancelSteps();
  // Memory or a thread could not be had (hr): the clip in work goes and the run ends as aborted.
  int OutOfResources(HRESULT hr);
  HRESULT TimelineStepFailed(const char* pszStep, HRESULT hr);
  // Lets go of the graph of the clip in work, stopped first; the run goes on.
  void ReleaseClipGraph();
  // The run's output folder, opened by OpenOutputFolder (or here, at the first clip, when the
  // caller did not open it) and checked before every clip: a folder moved away or replaced by
  // another takes no further clip. Not S_OK: g_strLastError says why.
  HRESULT CheckOutputFolder();
  // Why the run's folder takes no more files when it was moved away or replaced, else empty.
  CString FolderReplacedText() const;
  // Whether the file the clips are read from is no longer the one described: its name leads to
  // another file, or to the same one with another size or modification time. A name that leads
  // nowhere is no proof: the graph path reads the file it opened, and a timeline clip fails its
  // step with its own reason.
  bool InputChanged() const;
  // The input gave out at dEnded (input time, seconds) inside the clip strClip, planned from
  // dClipStart to dClipStop: short of that end by more than a little, the clip is short, and the
  // run no success.
  void NoteInputEnd(double dEnded, double dClipStart, double dClipStop, const CString& strClip);
  // Graph path: where the muxer's last packet began, against the clip of the plan it fell in.
  void NoteGraphInputEnd();
  // The short clip, when it was written: its name and what it holds of its planned length.
  CString ShortClipText() const;
  HRESULT BuildTimelineGraph();
  // The clip in work's media times: its planned start and stop moved to the start of the
  // picture shown at each.
  void PlaceClipOnPictures();
  // Makes room for the clip to be written next (strPath), before its file can get its name.
  void PrepareNextWritten(const CString& strPath);
  void ClipWritten(const CString& strPath);
  // "The clip '…' was not written." for the clip in work, or empty when none is.
  CString NotWrittenText() const;
  void GraphClipWritten(int nFile);
  // EC_CLIP_WRITTEN events still queued after a stop, and the files closed that no event told.
  void ReadWrittenEvents();
  // Graph path: the files the muxer closed under their names that no event has told yet (one
  // that could not be queued for want of memory) are counted too.
  void CountFilesTheMuxerClosed();
  // The timeline clip in work holds no picture: its graph is stopped and what it wrote removed.
  void DropTimelineClip();
  CString ErrorText(HRESULT hr) const;

  SPLIT_OPTIONS m_options;
  CMovieInfo* m_pMovie = nullptr;
  bool m_bTimeline = false;
  int m_nProfile = 0;
  CLIP_PLAN m_plan;
  SPLIT_SETTINGS m_settings{};
  CString m_strBase, m_strExt;
  CString m_strOutputPath;
  int m_nClipIndex = 1;
  int m_nClipCount = 0;
  float m_fClipStart = 0, m_fClipStop = 0;
  double m_dMediaStart = 0, m_dMediaStop = 0;  // timeline path: where the clip in work is cut

  HWND m_hNotifyWnd = nullptr;
  UINT m_nNotifyMessage = 0;
  int m_nIdleLimit = 0;
  CString (*m_pfnErrorText)(HRESULT) = nullptr;
  std::function<void(const CString&)> m_onClipWritten;

  CComPtr<IGraphBuilder> m_pGraph;
  CGraphSplitter* m_pSplitter = nullptr;  // the graph path's m_pGraph
  CTimelineConverter* m_pTimelineConverter = nullptr;
  CComPtr<IMediaControl> m_pMediaControl;
  CComPtr<IMediaSeeking> m_pMediaSeeking;
  CComPtr<IMediaEventEx> m_pMediaEvents;
  bool m_bSeeked = false;
  bool m_bStopped = false;  // the graph in hand was stopped and its end looked at
  CStallRule m_stall;
  bool m_bSourceEnded = false;           // the timeline's source ran out: no further clip
  bool m_bInputChanged = false;          // the input changed under the run: no further clip
  double m_dInputEnded = -1;             // where the input ended short of the plan (s), else -1
  double m_dPlannedEnd = 0;              // ... and where the clip it ended in was to end
  double m_dShortClipStart = 0;          // ... where that clip began
  CString m_strShortClip;                // ... and its file
  CheckedOutputFolder m_outputFolder;
  CheckedInputFile m_input;  // every reader of the run opens the input loaded, or nothing

  HRESULT m_hrAbort = S_OK;
  CString m_strRunError;
  CString m_strStepError;
  std::vector<CString> m_written;
  CString m_strNextWritten;  // the clip to be written next, with room for it in m_written
};
