// The main dialog where it keeps a run, a file or a message from being lost: clips in work dropped
// when a run is stopped or the window goes, the file checked being the file split, names compared
// as this file system compares them, texts that say why, and the index copy guarded.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/AppGlobals.h"
#include "app/DlgVideoPreview.h"
#include "app/ScanDlg.h"
#include "app/ScisselApp.h"
#include "engine/building/GraphConverter.h"
#include "platform/com/classes.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/uuids.h"
#include "platform/user/hooks.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainDialogHarness.h"

namespace {

namespace fs = std::filesystem;
using scissel::testmedia::DecodeFrameIndices;
using scissel::testmedia::FixtureSpec;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The question before an index copy, as the user reads it.
const std::string kIndexPrompt =
    "This stream file doesn't have index, we must add the index before conversion, do u want to continue, \n it may "
    "take a long time according to the length of original movie.";

class NothingLost : public apptest::MainDialogTest {
 protected:
  bool StartAndWait(double seconds = 120) {
    Click(IDC_START);
    return apptest::PumpUntil([&] { return !dlg.IsRunning(); }, seconds);
  }
  // The files of a folder, by name.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A 30 s input split into ten 3 s clips: slow enough to be stopped in the middle.
  std::string LongInput() {
    FixtureSpec spec = apptest::Mp4Spec(30);
    spec.width = 640;
    spec.height = 480;
    return scissel::testmedia::MakeFixture(spec);
  }
  // Starts a ten-clip run of `input` into `out` and waits until its second clip is whole and the
  // next one has pictures written under its temporary name (a fresh hidden name beside the clips;
  // the first bytes reach it when the writer's buffer is first full).
  void StartTenClipsAndWaitForTwo(const std::string& input, const std::string& out) {
    ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    dlg.SetDlgItemText(IDC_CLIPS, "10");
    Click(IDC_START);
    ASSERT_TRUE(dlg.IsRunning());
    const std::string second = out + "/" + fs::path(input).stem().string() + "_2.mp4";
    auto aClipInWorkHasData = [&] {
      if (!fs::exists(second)) return false;
      for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".scissel-") && name.ends_with(".part") && entry.file_size() > 0) return true;
      }
      return false;
    };
    ASSERT_TRUE(apptest::PumpUntil(aClipInWorkHasData, 120)) << "no clip in work after the second";
  }
  // What a stopped ten-clip run leaves: clips 1..n in order, each a whole 3 s clip, nothing else.
  static void ExpectOnlyWholeClips(const std::string& input, const std::string& out) {
    const std::string base = out + "/" + fs::path(input).stem().string();
    const std::vector<std::string> names = Names(out);
    ASSERT_GE(names.size(), 2u);
    EXPECT_LT(names.size(), 10u);
    for (size_t n = 1; n <= names.size(); ++n) {
      const std::string clip = base + "_" + std::to_string(n) + ".mp4";
      ASSERT_TRUE(fs::exists(clip)) << "files: " << ::testing::PrintToString(names);
      EXPECT_NEAR(static_cast<int>(DecodeFrameIndices(clip).size()), 75, 1) << clip << " is not whole";
    }
  }
};

// ---- Stopping a run ----

// Start pressed during a run stops it as Cancel does: the clip in work goes, the whole ones stay.
TEST_F(NothingLost, StartDuringARunDropsTheClipInWork) {
  const std::string input = LongInput();
  const std::string out = apptest::MakeEmptyFolder("pins-start-stop");
  apptest::MessageBoxScript boxes;
  StartTenClipsAndWaitForTwo(input, out);
  Click(IDC_START);
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 30));
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  EXPECT_TRUE(Enabled(IDC_START));
  ExpectOnlyWholeClips(input, out);
}

// A dialog destroyed during a run (not through Esc or the close button, which refuse) stops the
// run first and leaves no shortened clip behind.
TEST_F(NothingLost, DestroyingTheDialogDuringARunStopsItAndKeepsOnlyWholeClips) {
  const std::string input = LongInput();
  const std::string out = apptest::MakeEmptyFolder("pins-destroy");
  apptest::MessageBoxScript boxes;
  StartTenClipsAndWaitForTwo(input, out);
  dlg.DestroyWindow();
  EXPECT_FALSE(dlg.IsRunning());
  user::PumpMessages();
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  ExpectOnlyWholeClips(input, out);
}

// ---- What Start reads ----

// A path typed over the loaded input is loaded before the Windows Media checks, so they read the
// file that will be split: a Windows Media file typed over another input is asked about its
// profile's size, and another input typed over a Windows Media file is not.
TEST_F(NothingLost, WindowsMediaChecksReadTheTypedFile) {
  SCISSEL_FIXTURE_OR_SKIP(mp4, apptest::Mp4Spec(4));
  SCISSEL_FIXTURE_OR_SKIP(wmvFixture, apptest::WmvSpec(4, 160, 120));
  const std::string wmv = apptest::CopyAsWindowsMedia("pins-typed-wmv", wmvFixture);
  const std::string out = apptest::MakeEmptyFolder("pins-typed-out");
  apptest::MessageBoxScript boxes(IDNO);
  const std::string question = "The video dimension of WMV is only determined by the profile";

  ASSERT_TRUE(dlg.SetInputFile(mp4.c_str()));
  dlg.SetDlgItemText(IDC_INPUT_FILE, wmv.c_str());
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  Click(IDC_START);
  EXPECT_FALSE(dlg.IsRunning());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(StartsWith(boxes.texts[0], question)) << boxes.texts[0];
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), wmv);
  EXPECT_TRUE(fs::is_empty(out));

  boxes.texts.clear();
  dlg.SetDlgItemText(IDC_INPUT_FILE, mp4.c_str());
  ASSERT_TRUE(StartAndWait());
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  const std::string base = out + "/" + fs::path(mp4).stem().string();
  EXPECT_TRUE(fs::exists(base + "_1.mp4"));
  EXPECT_TRUE(fs::exists(base + "_2.mp4"));
}

// Two names that differ only in case are two files here: the second is loaded (by Start, by the
// probe and in the preview), never taken for the first.
TEST_F(NothingLost, NamesThatDifferOnlyInCaseAreTwoFiles) {
  SCISSEL_FIXTURE_OR_SKIP(four, apptest::Mp4Spec(4));
  SCISSEL_FIXTURE_OR_SKIP(six, apptest::Mp4Spec(6));
  const std::string folder = apptest::MakeEmptyFolder("pins-case");
  const std::string lower = folder + "/clip.mp4", upper = folder + "/CLIP.mp4";
  fs::copy_file(four, lower);
  fs::copy_file(six, upper);
  const std::string out = apptest::MakeEmptyFolder("pins-case-out");
  apptest::MessageBoxScript boxes;
  CDlgVideoPreview* preview = dlg.GetPreview();
  auto previewOpened = [&](const std::string& path) {
    return apptest::PumpUntil([&] { return preview->GetState() == PREVIEW_OPENED && path == preview->GetPath(); }, 20);
  };

  // The probe and the preview.
  ASSERT_TRUE(dlg.SetInputFile(lower.c_str()));
  EXPECT_TRUE(previewOpened(lower));
  ASSERT_TRUE(dlg.SetInputFile(upper.c_str()));
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), upper);
  EXPECT_NEAR(dlg.GetMovie()->m_fDuration, 6.0, 0.1);
  EXPECT_TRUE(previewOpened(upper));

  // Start with the other name typed over the loaded one.
  ASSERT_TRUE(dlg.SetInputFile(lower.c_str()));
  dlg.SetDlgItemText(IDC_INPUT_FILE, upper.c_str());
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ASSERT_TRUE(StartAndWait());
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), upper);
  ASSERT_TRUE(fs::exists(out + "/CLIP_2.mp4"));
  EXPECT_NEAR(DecodeFrameIndices(out + "/CLIP_2.mp4").back(), 149, 1);  // the end of the 6 s file
}

// ---- Texts that say why ----

// Without the companion library a refusal still says why, in English.
TEST_F(NothingLost, RefusalsSayWhyWithoutTheResourceLibrary) {
  SCISSEL_FIXTURE_OR_SKIP(input, apptest::Mp4Spec(4));
  const std::string folder = apptest::MakeEmptyFolder("pins-no-library");
  const std::string garbage = folder + "/garbage.mp4";
  std::ofstream(garbage) << "this is no video at all";
  apptest::MessageBoxScript boxes;
  const HINSTANCE library = AfxGetResourceHandle();
  AfxSetResourceHandle(nullptr);
  ASSERT_TRUE(apptest::ResourceText(IDS_INPUT_FILE_MISSING).empty());

  EXPECT_FALSE(dlg.SetInputFile((folder + "/missing.mp4").c_str()));
  EXPECT_FALSE(dlg.SetInputFile(garbage.c_str()));
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, "");
  Click(IDC_START);
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, folder.c_str());
  ChooseMode(IDC_SPLIT_BY_SELECTION);
  dlg.SetDlgItemText(IDC_START_TIME, "1");
  dlg.SetDlgItemText(IDC_STOP_TIME, "2");
  Click(IDC_START);
  AfxSetResourceHandle(library);

  const std::vector<std::string> expected = {
      "The source video file doesn't exist or can't be read.",
      "Unknown video format.",
      "Please select a valid output directory.",
      "The selection must be at least 2 seconds long.",
  };
  EXPECT_EQ(boxes.texts, expected);
  EXPECT_FALSE(dlg.IsRunning());
}

// A build that fails without a text of its own (its source cannot be added) says its code, not
// the text an earlier run left behind.
TEST_F(NothingLost, ABuildFailureWithoutItsOwnTextShowsItsCode) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::Mp4Spec(4));
  const std::string folder = apptest::MakeEmptyFolder("pins-build-code");
  const std::string input = folder + "/gone.mp4";
  fs::copy_file(fixture, input);
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, folder.c_str());
  fs::remove(input);
  g_strLastError = "Connect video stream to Muxer Failed (an earlier run)";
  Click(IDC_START);
  EXPECT_FALSE(dlg.IsRunning());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(StartsWith(boxes.texts[0], "Code: 0x8")) << boxes.texts[0];
  EXPECT_EQ(boxes.texts[0].find("earlier run"), std::string::npos) << boxes.texts[0];
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(Enabled(IDC_START));
}

// ---- The timeline path ----

// A clip whose timeline cannot be built (its input has gone) ends the run with the step that
// failed, and writes nothing.
TEST_F(NothingLost, AFailedTimelineStepEndsTheRunWithTheStep) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240));
  const std::string input = apptest::CopyAsWindowsMedia("pins-step-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("pins-step-out");
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  fs::remove(input);
  ASSERT_TRUE(StartAndWait());
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();
  EXPECT_TRUE(StartsWith(boxes.texts[0], "No #1. ")) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find(" failed, hr = 8"), std::string::npos) << boxes.texts[0];
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_TRUE(Enabled(IDC_START));
}

// With no profile chosen the writer keeps its own default
// profile, and the clips are written with it.
TEST_F(NothingLost, WithNoProfileChosenTheWriterUsesItsDefault) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240));
  const std::string input = apptest::CopyAsWindowsMedia("pins-default-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("pins-default-out");
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.m_comboProfiles.SetCurSel(-1);
  ASSERT_EQ(dlg.m_comboProfiles.GetCurSel(), -1);
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ASSERT_TRUE(StartAndWait());
  for (const std::string& text : boxes.texts) EXPECT_TRUE(StartsWith(text, "The video dimension of WMV")) << text;
  for (int n = 1; n <= 2; ++n) {
    const std::string clip = out + "/movie_" + std::to_string(n) + ".wmv";
    ASSERT_TRUE(fs::exists(clip)) << clip;
    const auto probe = scissel::testmedia::Probe(clip);
    EXPECT_EQ(probe.container, "asf") << clip;
    EXPECT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1) << clip;
    EXPECT_NEAR(probe.durationSeconds, 2.0, 0.5) << clip;
  }
  // The fields show the size of the profile the clips were written with.
  EXPECT_STRNE(Text(IDC_WIDTH), "");
  EXPECT_EQ(dlg.m_comboProfiles.GetCurSel(), -1);
}

// ---- The index copy ----

// While one index copy runs, a second one is refused: the thread's record stays the first's.
TEST_F(NothingLost, ASecondIndexCopyWaitsForTheFirst) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240, true));
  const std::string first = apptest::CopyAsWindowsMedia("pins-index-first", fixture);
  const std::string second = apptest::CopyAsWindowsMedia("pins-index-second", fixture);
  auto copyOf = [](const std::string& path) { return fs::path(path).parent_path().string() + "/movie_idx.wmv"; };
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(first.c_str()));
  ASSERT_FALSE(Enabled(IDC_START));  // the copy runs
  EXPECT_FALSE(dlg.SetInputFile(second.c_str()));
  ASSERT_EQ(boxes.texts.size(), 3u);
  EXPECT_EQ(boxes.texts[0], kIndexPrompt);
  EXPECT_EQ(boxes.texts[1], kIndexPrompt);
  EXPECT_EQ(boxes.texts[2],
            "An index copy is still being made; please wait until it has finished before loading another file.");

  ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60));
  EXPECT_EQ(boxes.texts.size(), 3u) << boxes.texts.back();
  EXPECT_TRUE(fs::exists(copyOf(first)));
  EXPECT_FALSE(fs::exists(copyOf(second)));
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), copyOf(first));
  EXPECT_NEAR(dlg.GetMovie()->m_fDuration, 4.0, 0.3);
}

}  // namespace

// ---- Runs that cannot start ----

// A run that fails at its first clip (its name is taken by a folder) is shown with its code, and
// the dialog is idle again. (A relative folder no longer makes the graph's Run itself fail: the
// window hands the engine whole paths.)
TEST_F(NothingLost, ARunThatFailsToStartIsShown) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::Mp4Spec(4));
  const std::string folder = apptest::MakeEmptyFolder("pins-run-fails");
  fs::copy_file(fixture, folder + "/a.mp4");
  const std::string out = apptest::MakeEmptyFolder("pins-run-fails-out");
  fs::create_directory(out + "/a_1.mp4");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile((folder + "/a.mp4").c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ASSERT_TRUE(StartAndWait(20));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(StartsWith(boxes.texts[0], "No #1.  EC_ERRORABORT, hr = ")) << boxes.texts[0];
  EXPECT_EQ([&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    return names;
  }(), std::vector<std::string>{"a_1.mp4"});
  EXPECT_TRUE(Enabled(IDC_START));
}

// A filter graph that hides one of its interfaces: the real graph, aggregated by an object that
// refuses that one.
class CHidingGraph : public CUnknown {
 public:
  CHidingGraph(IUnknown* outer, REFIID hidden, HRESULT* phr) : CUnknown("hiding graph", outer), m_hidden(hidden) {
    *phr = MakeClassCreator<CFilterGraph>()(GetOwner(), &m_inner);
  }
  ~CHidingGraph() override {
    if (m_inner) m_inner->Release();
  }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == m_hidden) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    if (riid == IID_IUnknown) return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    return m_inner->QueryInterface(riid, ppv);
  }

 private:
  GUID m_hidden;
  IUnknown* m_inner = nullptr;  // the graph's non-delegating face
};

// A clip's graph that offers no media control or no events interface cannot be followed or
// stopped: the run is refused at once instead of leaving the dialog running for good.
TEST_F(NothingLost, AGraphWithoutControlOrEventsIsRefused) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240));
  const std::string input = apptest::CopyAsWindowsMedia("pins-hidden-in", fixture);
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  for (const GUID& hidden : {UuidOf<IMediaControl>(), UuidOf<IMediaEventEx>()}) {
    const std::string out = apptest::MakeEmptyFolder("pins-hidden-out");
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    boxes.texts.clear();
    CoRegisterClass(CLSID_FilterGraph, MakeClassCreatorFrom([hidden](IUnknown* outer, HRESULT* phr) {
                      return new (std::nothrow) CHidingGraph(outer, hidden, phr);
                    }));
    const bool idle = StartAndWait(20);
    CoRegisterClass(CLSID_FilterGraph, MakeClassCreator<CFilterGraph>());
    ASSERT_TRUE(idle) << "the dialog stayed running";
    ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();
    EXPECT_TRUE(StartsWith(boxes.texts[0], "Code: 0x8000ffff, ")) << boxes.texts[0];
    EXPECT_TRUE(fs::is_empty(out));
  }
}

// A filter graph whose events interface refuses a notification window: the real graph aggregated by
// an object that answers for that interface and hands every other call of it on.
class CNoNotifyGraph : public CUnknown, public IMediaEventEx {
 public:
  CNoNotifyGraph(IUnknown* outer, HRESULT* phr) : CUnknown("no-notify graph", outer) {
    *phr = MakeClassCreator<CFilterGraph>()(GetOwner(), &m_inner);
  }
  ~CNoNotifyGraph() override {
    if (m_inner) m_inner->Release();
  }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IMediaEventEx>() || riid == UuidOf<IMediaEvent>())
      return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
    if (riid == IID_IUnknown) return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    return m_inner->QueryInterface(riid, ppv);
  }
  HRESULT SetNotifyWindow(OAHWND, LONG, LONG_PTR) override { return E_FAIL; }
  HRESULT GetEventHandle(OAEVENT* h) override { return Events()->GetEventHandle(h); }
  HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG ms) override {
    return Events()->GetEvent(code, p1, p2, ms);
  }
  HRESULT WaitForCompletion(LONG ms, LONG* code) override { return Events()->WaitForCompletion(ms, code); }
  HRESULT CancelDefaultHandling(LONG code) override { return Events()->CancelDefaultHandling(code); }
  HRESULT RestoreDefaultHandling(LONG code) override { return Events()->RestoreDefaultHandling(code); }
  HRESULT FreeEventParams(LONG code, LONG_PTR p1, LONG_PTR p2) override {
    return Events()->FreeEventParams(code, p1, p2);
  }
  HRESULT SetNotifyFlags(LONG flags) override { return Events()->SetNotifyFlags(flags); }
  HRESULT GetNotifyFlags(LONG* flags) override { return Events()->GetNotifyFlags(flags); }

 private:
  // The inner graph's own events interface; its reference goes to this object, so none is kept.
  IMediaEventEx* Events() {
    IMediaEventEx* events = nullptr;
    m_inner->QueryInterface(UuidOf<IMediaEventEx>(), reinterpret_cast<void**>(&events));
    events->Release();
    return events;
  }
  IUnknown* m_inner = nullptr;  // the graph's non-delegating face
};

// A clip's graph that cannot notify the dialog of its events ends the run at once, with the text
// that says so and the clip's number.
TEST_F(NothingLost, AGraphThatRefusesTheNotificationWindowEndsTheRun) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240));
  const std::string input = apptest::CopyAsWindowsMedia("pins-no-notify-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("pins-no-notify-out");
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  CoRegisterClass(CLSID_FilterGraph, MakeClassCreatorFrom([](IUnknown* outer, HRESULT* phr) {
                    return new (std::nothrow) CNoNotifyGraph(outer, phr);
                  }));
  const bool idle = StartAndWait(20);
  CoRegisterClass(CLSID_FilterGraph, MakeClassCreator<CFilterGraph>());
  ASSERT_TRUE(idle) << "the dialog stayed running";
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();
  EXPECT_EQ(boxes.texts[0], "1. Can't set graph notification window, check the installation of DirectX 9\n");
  EXPECT_TRUE(fs::is_empty(out));
}

// The process's address space held to what it uses now: the next thread finds no room for its stack.
class AddressSpaceLimit {
 public:
  void Tighten() {
    ::getrlimit(RLIMIT_AS, &m_saved);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmSize:")) {
        struct rlimit limit = m_saved;
        limit.rlim_cur = std::stoull(line.substr(7)) * 1024 + 1024 * 1024;
        m_tight = ::setrlimit(RLIMIT_AS, &limit) == 0;
      }
  }
  void Restore() {
    if (m_tight) ::setrlimit(RLIMIT_AS, &m_saved);
    m_tight = false;
  }
  ~AddressSpaceLimit() { Restore(); }
  bool m_tight = false;

 private:
  struct rlimit m_saved {};
};

// An index copy whose thread cannot be started says so and gives the controls back; the original
// file stays loaded.
TEST_F(NothingLost, AnIndexCopyThatCannotStartGivesTheControlsBack) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240, true));
  const std::string input = apptest::CopyAsWindowsMedia("pins-index-no-thread", fixture);
  AddressSpaceLimit limit;
  std::vector<std::string> texts;
  // Yes to the copy, with no room for its thread; the room comes back with the next box.
  user::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
    texts.push_back(text);
    if (texts.size() == 1)
      limit.Tighten();
    else
      limit.Restore();
    return IDYES;
  });
  const BOOL loaded = dlg.SetInputFile(input.c_str());
  limit.Restore();
  user::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       kIndexPrompt, "The index copy could not be started; the file is loaded without it."}));
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(Enabled(IDC_START));
  EXPECT_TRUE(Enabled(IDC_INPUT_FILE));
  EXPECT_FALSE(ProgressVisible());
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), input);
  EXPECT_STREQ(Text(IDC_INPUT_FILE), input.c_str());
  EXPECT_FALSE(fs::exists(fs::path(input).parent_path() / "movie_idx.wmv"));
}

// ---- Start-up ----

CScisselApp g_pinsApp;

// A main window that cannot be created (here no dialog window can be made at all) is reported
// instead of the program ending without a sign.
TEST(StartUpFailures, AMainWindowThatCannotBeCreatedIsReported) {
  apptest::InitOnce();
  {
    CScisselDlg first;  // the dialog class exists once a dialog was made
    ASSERT_TRUE(first.Create(IDD_SCISSEL_DIALOG));
    first.DestroyWindow();
  }
  ASSERT_TRUE(::UnregisterClass("#32770", nullptr));
  apptest::MessageBoxScript boxes;
  const BOOL result = g_pinsApp.InitInstance();
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = DefDlgProc;
  wc.cbWndExtra = 30;
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "#32770";
  ::RegisterClass(&wc);
  EXPECT_FALSE(result);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"The main window could not be created: its resources are missing."});
  EXPECT_EQ(g_pinsApp.m_pMainWnd, nullptr);
}
