// The progress window as the user sees it while a split runs: its status line and its bar, in
// every split mode, on the graph path and on the Windows Media path, and while an input is indexed.
//
// The window is read where it is drawn from: every text its status line is given and every
// position of its bar are recorded as they arrive, and what it shows is sampled whenever the
// queue has been pumped. Progress ticks are also sent at chosen moments (right after Start and
// after each finished clip), so that every run is seen mid-way however fast the machine is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/AppMessages.h"
#include "app/ScisselTexts.h"
#include "platform/dshow/uuids.h"
#include "platform/wmsdk/asf_writer_filter.h"
#include "platform/user/hooks.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainDialogHarness.h"
#include "tests/app/SlowEncoders.h"

namespace {

namespace fs = std::filesystem;

// What the progress window shows at one moment.
struct Shown {
  std::string text;
  int percent = 0;
  bool operator==(const Shown&) const = default;
};

// Records what the status line and the bar are given, in the order they get it: every text in
// `texts`, every bar position in `positions`, and both in `events` ("T:text", "P:position").
// `onText`, when set, sees each text as it arrives.
class ProgressRecorder {
 public:
  explicit ProgressRecorder(ScanDlg* scan)
      : m_status(::GetDlgItem(scan->m_hWnd, IDC_SCAN_STATUS)), m_bar(::GetDlgItem(scan->m_hWnd, IDC_SCAN_PROGRESS)) {
    s_current = this;
    m_statusProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(m_status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressRecorder::StatusProc)));
    m_barProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(m_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressRecorder::BarProc)));
  }
  ~ProgressRecorder() {
    ::SetWindowLongPtr(m_status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_statusProc));
    ::SetWindowLongPtr(m_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_barProc));
    s_current = nullptr;
  }

  Shown Now() const { return {user::GetText(m_status), static_cast<int>(::SendMessage(m_bar, PBM_GETPOS, 0, 0))}; }

  std::vector<std::string> texts;
  std::vector<int> positions;
  std::vector<std::string> events;
  std::function<void(const std::string&)> onText;

 private:
  static LRESULT StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ProgressRecorder* self = s_current;
    const LRESULT result = ::CallWindowProc(self->m_statusProc, hwnd, message, wParam, lParam);
    if (message == WM_SETTEXT && lParam) {
      const std::string text = reinterpret_cast<const char*>(lParam);
      self->texts.push_back(text);
      self->events.push_back("T:" + text);
      if (self->onText) self->onText(text);
    }
    return result;
  }
  static LRESULT BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PBM_SETPOS) {
      s_current->positions.push_back(static_cast<int>(wParam));
      s_current->events.push_back("P:" + std::to_string(static_cast<int>(wParam)));
    }
    return ::CallWindowProc(s_current->m_barProc, hwnd, message, wParam, lParam);
  }

  static inline ProgressRecorder* s_current = nullptr;
  HWND m_status, m_bar;
  WNDPROC m_statusProc = nullptr, m_barProc = nullptr;
};

// "Split k of N clips": k and N, or nothing.
bool ParseSplitText(const std::string& text, int* index, int* count) {
  static const std::regex pattern(R"(Split (\d+) of (\d+) clips)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return false;
  *index = std::stoi(m[1]);
  *count = std::stoi(m[2]);
  return true;
}

// "Processing clip at t seconds": t, or nothing.
bool ParseSelectionText(const std::string& text, double* seconds) {
  static const std::regex pattern(R"(Processing clip at (-?\d+\.\d\d) seconds)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return false;
  *seconds = std::stod(m[1]);
  return true;
}

// The text the window ends a run with: "Split k clip of N clips".
std::string FinalText(int index, int count) {
  return "Split " + std::to_string(index) + " clip of " + std::to_string(count) + " clips";
}

class ProgressWindowTest : public apptest::MainDialogTest {
 protected:
  // A progress tick at this moment, as the timer gives it; what the window then shows.
  Shown Tick() {
    dlg.SendMessage(WM_TIMER, IDT_SPLIT_PROGRESS, 0);
    return recorder->Now();
  }

  // Start, then pump until the dialog is idle. `during` runs after every pump while the run goes
  // on; every tick the window shows (its text changed or its bar moved) is kept in `ticks`.
  void RunFollowing(const std::function<void()>& during = {}, double seconds = 120) {
    Click(IDC_START);
    ASSERT_TRUE(dlg.IsRunning());
    ASSERT_TRUE(ProgressVisible());
    EXPECT_EQ(recorder->texts.front(), "Processing...");
    EXPECT_EQ(recorder->positions.front(), 0);
    Keep(Tick());
    ASSERT_TRUE(apptest::PumpUntil(
        [&] {
          if (!dlg.IsRunning()) return true;
          Keep(recorder->Now());
          if (during) during();
          return false;
        },
        seconds));
    EXPECT_FALSE(ProgressVisible());
  }
  void Keep(const Shown& shown) {
    if (shown.text == "Processing..." || shown.text == "Scanning...." ||
        shown.text.find(" clip of ") != std::string::npos)
      return;
    if (ticks.empty() || !(ticks.back() == shown)) ticks.push_back(shown);
  }
  // The clips named 1..n that are complete in the output folder.
  int FinishedClips(const std::string& base, const std::string& extension) {
    int n = 0;
    while (fs::exists(base + "_" + std::to_string(n + 1) + extension)) ++n;
    return n;
  }

  std::unique_ptr<ProgressRecorder> recorder;
  std::vector<Shown> ticks;
  apptest::MessageBoxScript boxes{IDYES};
};

// Count and duration modes on the graph path: "Split k of N clips", k the clip in work at the
// run's position, and a bar that shows the position in the whole input; both move forward only,
// agree with each other at every tick, and the run ends at 100 with "Split k clip of N clips".
TEST_F(ProgressWindowTest, GraphPathShowsTheClipInWorkAndThePositionInTheInput) {
  struct Case {
    const char* name;
    double seconds;
    int radio;
    int field;
    const char* value;
    int clips;
    double clipLength;
  } cases[] = {
      {"count", 6, IDC_SPLIT_BY_COUNT, IDC_CLIPS, "3", 3, 2.0},
      // 8 s every 3 s: two whole clips and a rest of 2 s, which makes a third.
      {"duration", 8, IDC_SPLIT_BY_DURATION, IDC_SECONDS, "3", 3, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCISSEL_FIXTURE_OR_SKIP(input, apptest::Mp4Spec(c.seconds));
    const std::string out = apptest::MakeEmptyFolder(std::string("progress-") + c.name);
    ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    ChooseMode(c.radio);
    dlg.SetDlgItemText(c.field, c.value);
    recorder = std::make_unique<ProgressRecorder>(dlg.GetProgressWindow());
    ticks.clear();

    // A tick after each finished clip.
    const std::string base = out + "/" + fs::path(input).stem().string();
    int finished = 0;
    std::vector<std::pair<int, Shown>> afterClip;
    RunFollowing([&] {
      const int now = FinishedClips(base, ".mp4");
      if (now == finished) return;
      finished = now;
      const Shown shown = Tick();
      Keep(shown);
      afterClip.emplace_back(now, shown);
    });
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    ASSERT_EQ(FinishedClips(base, ".mp4"), c.clips);

    ASSERT_FALSE(ticks.empty());
    int lastIndex = 1, lastPercent = 0;
    for (const Shown& tick : ticks) {
      SCOPED_TRACE(tick.text + " at " + std::to_string(tick.percent));
      int index = 0, count = 0;
      ASSERT_TRUE(ParseSplitText(tick.text, &index, &count));
      EXPECT_EQ(count, c.clips);
      ASSERT_GE(tick.percent, 1);
      ASSERT_LE(tick.percent, 100);
      // The bar is the position p in the input: percent - 1 <= 100 p / D < percent; the clip in
      // work is the one that holds p.
      const double pLow = (tick.percent - 1) * c.seconds / 100, pHigh = tick.percent * c.seconds / 100;
      EXPECT_GE(index, std::min(static_cast<int>(pLow / c.clipLength) + 1, c.clips));
      EXPECT_LE(index, std::min(static_cast<int>(pHigh / c.clipLength) + 1, c.clips));
      EXPECT_GE(index, lastIndex);
      EXPECT_GE(tick.percent, lastPercent);
      lastIndex = index;
      lastPercent = tick.percent;
    }
    // The position follows the last sample written, so right after a clip is complete the clip
    // in work may still be shown as that one.
    for (const auto& [clips, shown] : afterClip) {
      int index = 0, count = 0;
      ASSERT_TRUE(ParseSplitText(shown.text, &index, &count)) << shown.text;
      EXPECT_GE(index, clips) << shown.text << " after clip " << clips;
    }
    // The end: the last clip index shown, and a full bar.
    EXPECT_EQ(recorder->texts.back(), FinalText(lastIndex, c.clips));
    EXPECT_EQ(recorder->positions.back(), 100);
    recorder.reset();
  }
}

// A selection on the graph path: "Processing clip at t seconds", t counted from the selection's
// start (the source was seeked to two seconds before it), and a bar that shows t in the selection.
TEST_F(ProgressWindowTest, GraphPathSelectionShowsTheTimeInTheSelection) {
  SCISSEL_FIXTURE_OR_SKIP(input, apptest::Mp4Spec(10));
  const std::string out = apptest::MakeEmptyFolder("progress-selection");
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ChooseMode(IDC_SPLIT_BY_SELECTION);
  dlg.SetDlgItemText(IDC_START_TIME, "3");
  dlg.SetDlgItemText(IDC_STOP_TIME, "7");
  recorder = std::make_unique<ProgressRecorder>(dlg.GetProgressWindow());
  // A tick at every pump: the selection ends well before the input's last second, where ticks
  // that find the position unmoved would end the run.
  RunFollowing([&] { Keep(Tick()); });
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  ASSERT_TRUE(fs::exists(out + "/" + fs::path(input).stem().string() + "_clip.mp4"));

  ASSERT_FALSE(ticks.empty());
  const double length = 4;
  double lastSeconds = -1e9;
  for (const Shown& tick : ticks) {
    SCOPED_TRACE(tick.text + " at " + std::to_string(tick.percent));
    double t = 0;
    ASSERT_TRUE(ParseSelectionText(tick.text, &t));
    // Before the selection's start the bar stays at 1.
    const int expected = std::max(static_cast<int>(std::floor(100 * t / length)) + 1, 1);
    EXPECT_NEAR(tick.percent, std::min(expected, 100), 1);
    EXPECT_GE(t, -3.0);
    EXPECT_LE(t, length + 0.5);
    EXPECT_GE(t, lastSeconds);
    lastSeconds = t;
  }
  EXPECT_EQ(recorder->texts.back(), "Split 1 clip of 1 clips");
  EXPECT_EQ(recorder->positions.back(), 100);
}

// The Windows Media path, clip by clip: the clip in work comes from the finished clips, the bar
// shows the position in that clip, and every finished clip fills the bar with "Split k clip of N
// clips". A window hidden during the run comes back at the next finished clip, through the
// scanning text.
TEST_F(ProgressWindowTest, WindowsMediaPathShowsEachClipAsItIsCut) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(6));
  const std::string input = apptest::CopyAsWindowsMedia("progress-wmv-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("progress-wmv-out");
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "3");
  recorder = std::make_unique<ProgressRecorder>(dlg.GetProgressWindow());
  // As a clip ends, a progress tick is queued behind the end (it comes while the next clip is
  // cut); the first end also hides the window.
  recorder->onText = [&](const std::string& text) {
    if (text != FinalText(1, 3) && text != FinalText(2, 3)) return;
    dlg.PostMessage(WM_TIMER, IDT_SPLIT_PROGRESS, 0);
    if (text == FinalText(1, 3)) dlg.GetProgressWindow()->ShowWindow(SW_HIDE);
  };
  RunFollowing();
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  ASSERT_TRUE(fs::exists(out + "/movie_3.wmv"));

  // Each clip's end, in order, with a full bar; the scanning text where the hidden window came
  // back; and after each end but the last, the next clip in work.
  const std::vector<std::string>& events = recorder->events;
  std::vector<std::string> ends;
  for (size_t i = 0; i < events.size(); ++i) {
    const std::string text = events[i].substr(2);
    if (events[i][0] != 'T' || (text != "Scanning...." && text.find(" clip of ") == std::string::npos)) continue;
    ends.push_back(text);
    if (text == "Scanning....") continue;
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i + 1], "P:100") << text;
    if (text == FinalText(3, 3)) continue;
    const auto next = std::find_if(events.begin() + static_cast<long>(i) + 2, events.end(),
                                   [](const std::string& e) { return e[0] == 'T'; });
    ASSERT_NE(next, events.end()) << text;
    const int clip = text == FinalText(1, 3) ? 2 : 3;
    EXPECT_EQ(*next, "T:Split " + std::to_string(clip) + " of 3 clips") << "after " << text;
  }
  const std::vector<std::string> expectedEnds = {"Split 1 clip of 3 clips", "Scanning....", "Split 2 clip of 3 clips",
                                                  "Split 3 clip of 3 clips"};
  EXPECT_EQ(ends, expectedEnds);
  ASSERT_FALSE(ticks.empty());
  for (const Shown& tick : ticks) {
    int index = 0, count = 0;
    ASSERT_TRUE(ParseSplitText(tick.text, &index, &count)) << tick.text;
    EXPECT_EQ(count, 3);
    EXPECT_GE(tick.percent, 1) << tick.text;
    EXPECT_LE(tick.percent, 100) << tick.text;
  }
}

// A selection on the Windows Media path: the time in the clip being cut and its share of it.
TEST_F(ProgressWindowTest, WindowsMediaSelectionShowsTheTimeInTheClip) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(8));
  const std::string input = apptest::CopyAsWindowsMedia("progress-wmv-sel-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("progress-wmv-sel-out");
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ChooseMode(IDC_SPLIT_BY_SELECTION);
  dlg.SetDlgItemText(IDC_START_TIME, "2");
  dlg.SetDlgItemText(IDC_STOP_TIME, "6");
  recorder = std::make_unique<ProgressRecorder>(dlg.GetProgressWindow());
  RunFollowing([&] { Keep(Tick()); });
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  ASSERT_TRUE(fs::exists(out + "/movie_clip.wmv"));
  ASSERT_FALSE(ticks.empty());
  for (const Shown& tick : ticks) {
    SCOPED_TRACE(tick.text + " at " + std::to_string(tick.percent));
    double t = 0;
    ASSERT_TRUE(ParseSelectionText(tick.text, &t));
    EXPECT_GE(t, 0);
    EXPECT_LE(t, 4.5);
    EXPECT_NEAR(tick.percent, std::min(static_cast<int>(std::floor(100 * t / 4)) + 1, 100), 1);
  }
  EXPECT_EQ(recorder->texts.back(), "Split 1 clip of 1 clips");
  EXPECT_EQ(recorder->positions.back(), 100);
}

// An unindexed Windows Media input is copied first: the window says "Indexing...." for the whole
// copy while its bar follows the copy, and hides when the copy ends.
TEST_F(ProgressWindowTest, IndexingShowsItsOwnTextWhileTheBarFollowsTheCopy) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240, true));
  const std::string input = apptest::CopyAsWindowsMedia("progress-index-in", fixture);
  recorder = std::make_unique<ProgressRecorder>(dlg.GetProgressWindow());
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  ASSERT_TRUE(ProgressVisible());
  std::vector<Shown> seen;
  ASSERT_TRUE(apptest::PumpUntil(
      [&] {
        if (!ProgressVisible()) return true;
        const Shown now = recorder->Now();
        if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
        return false;
      },
      60));
  ASSERT_EQ(boxes.texts.size(), 1u);  // the index prompt alone
  EXPECT_EQ(recorder->texts, std::vector<std::string>{"Indexing...."});
  ASSERT_FALSE(recorder->positions.empty());
  EXPECT_EQ(recorder->positions.front(), 0);
  EXPECT_TRUE(std::is_sorted(recorder->positions.begin(), recorder->positions.end()));
  EXPECT_LE(recorder->positions.back(), 100);
  for (const Shown& shown : seen) EXPECT_EQ(shown.text, "Indexing....");
  EXPECT_TRUE(Enabled(IDC_START));
}

// Cancel in the progress window while an input is indexed finds no run: the window hides and stays
// hidden while the copy goes on, the controls come back at once, Start says the copy is still
// being made, and the copy's end makes it the file the split reads, without a box.
TEST_F(ProgressWindowTest, CancelDuringTheIndexCopyHidesTheWindowWhileTheCopyGoesOn) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240, true));
  const std::string input = apptest::CopyAsWindowsMedia("progress-index-cancel", fixture);
  const std::string copy = (fs::path(input).parent_path() / "movie_idx.wmv").string();
  apptest::SlowEncoders slow(30);  // the copy's hundred pictures last seconds
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  ASSERT_TRUE(ProgressVisible());
  ASSERT_FALSE(Enabled(IDC_START));
  // A step of the copy already waiting when Cancel is clicked does not bring the window back.
  dlg.PostMessage(WM_RECOMPRESS_NOTIFY, RECOMPRESS_PROGRESS, 50);
  dlg.GetProgressWindow()->SendMessage(WM_COMMAND, IDCANCEL);
  ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 10)) << "the controls stayed disabled";
  EXPECT_FALSE(ProgressVisible());
  ASSERT_EQ(std::string(dlg.GetMovie()->m_strFilePath.GetString()), input)
      << "the controls came back only when the copy ended";

  Click(IDC_START);
  EXPECT_FALSE(dlg.IsRunning());
  bool shownAgain = false;
  ASSERT_TRUE(apptest::PumpUntil(
      [&] {
        shownAgain = shownAgain || ProgressVisible();
        return std::string(dlg.GetMovie()->m_strFilePath.GetString()) == copy;
      },
      120));
  EXPECT_FALSE(shownAgain);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{kTextIndexPrompt, kTextIndexStillMade}));
  EXPECT_TRUE(Enabled(IDC_START));
  EXPECT_TRUE(fs::exists(copy));
}

// Keeps the Windows Media writer made last: the one whose position the window reads while a
// timeline clip is cut. Its position interface is asked for at each reading, since the writer
// makes a new one when its profile is set.
class LastWriter {
 public:
  LastWriter() {
    CoRegisterClass(CLSID_WMAsfWriter, [this](IUnknown* outer, IUnknown** ppUnk) {
      const HRESULT hr = MakeClassCreator<CWMAsfWriter>()(outer, ppUnk);
      if (SUCCEEDED(hr)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writer.Release();
        (*ppUnk)->QueryInterface(UuidOf<IBaseFilter>(), reinterpret_cast<void**>(&m_writer));
      }
      return hr;
    });
  }
  ~LastWriter() { CoRegisterClass(CLSID_WMAsfWriter, MakeClassCreator<CWMAsfWriter>()); }
  CComPtr<IMediaSeeking> Seeking() {
    std::lock_guard<std::mutex> lock(m_mutex);
    CComPtr<IMediaSeeking> seeking;
    if (m_writer) m_writer->QueryInterface(UuidOf<IMediaSeeking>(), reinterpret_cast<void**>(&seeking));
    return seeking;
  }

 private:
  std::mutex m_mutex;
  CComPtr<IBaseFilter> m_writer;
};

// The Windows Media path in count mode: at every tick the bar is the integer part of c / clip
// length + 1, c the position in the clip in work in hundredths of a second and the clip length
// the input's length over the clip count; the text names the clip in work.
TEST_F(ProgressWindowTest, WindowsMediaCountModeBarIsThePositionInTheClipInWork) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(6));
  const std::string input = apptest::CopyAsWindowsMedia("progress-wmv-count-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("progress-wmv-count-out");
  LastWriter writers;
  // Every clip is seen while it is cut, on any machine: each lasts over a second even when the
  // machine is busy and the test's own thread gets little time.
  apptest::SlowEncoders slow(15);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "3");
  const float clipLength = dlg.GetMovie()->m_fDuration / 3;
  recorder = std::make_unique<ProgressRecorder>(dlg.GetProgressWindow());
  struct Seen {
    LONGLONG position;
    Shown shown;
  };
  std::vector<Seen> seen;
  // The queue is handled one message at a time, with a tick after each, so that every clip's
  // graph is watched while it runs on its own threads; a tick between two reads of the writer's
  // position that agree saw that position.
  Click(IDC_START);
  ASSERT_TRUE(dlg.IsRunning());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (dlg.IsRunning() && std::chrono::steady_clock::now() < end) {
    MSG msg;
    if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    CComPtr<IMediaSeeking> seeking = writers.Seeking();
    LONGLONG before = -1, after = -2;
    if (!dlg.IsRunning() || !seeking || FAILED(seeking->GetCurrentPosition(&before))) continue;
    const Shown shown = Tick();
    if (FAILED(seeking->GetCurrentPosition(&after)) || before != after) continue;
    if (seen.empty() || seen.back().position != before || !(seen.back().shown == shown))
      seen.push_back({before, shown});
  }
  ASSERT_FALSE(dlg.IsRunning());
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  ASSERT_TRUE(fs::exists(out + "/movie_3.wmv"));

  std::set<int> clipsSeenMidWay;
  int lastIndex = 1;
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.shown.text + " at position " + std::to_string(s.position));
    const double c = s.position / 100000.0;
    EXPECT_EQ(s.shown.percent, std::min(static_cast<int>(c / clipLength) + 1, 100));
    int index = 0, count = 0;
    ASSERT_TRUE(ParseSplitText(s.shown.text, &index, &count));
    EXPECT_EQ(count, 3);
    EXPECT_GE(index, lastIndex);
    lastIndex = index;
    if (s.shown.percent > 1 && s.shown.percent < 100) clipsSeenMidWay.insert(index);
  }
  // The bar moved within every clip.
  EXPECT_EQ(clipsSeenMidWay, (std::set<int>{1, 2, 3}));
}

}  // namespace
