// Loading an input as the main dialog does it: the RealMedia refusal, the frame rate Windows Media
// and FLV input take from the DirectShow probe, the profile of the index copy, and the choice of
// the standard and high-rate profiles by their names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/building/GraphConverter.h"
#include "engine/planning/MovieInfo.h"
#include "engine/windowsmedia/SystemProfiles.h"
#include "platform/user/hooks.h"
#include "platform/win/modules.h"
#include "platform/win/text.h"
#include "platform/wmsdk/wmsdk.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainDialogHarness.h"
#include "tests/app/SlowEncoders.h"

namespace {

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

class InputLoadingTest : public apptest::MainDialogTest {};

// RealMedia from FFmpeg's command line (the fixtures do not write it); "" when it cannot.
std::string MakeRealMedia(const std::string& folder) {
  const std::string path = folder + "/clip.rm";
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc=d=2:s=176x144:r=25 -f lavfi -i sine=d=2 "
      "-c:v rv10 -c:a ac3 -ac 2 '" +
      path + "' </dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(path) ? path : "";
}

TEST_F(InputLoadingTest, RealMediaIsRefusedAndTheLoadedInputStays) {
  const std::string rm = MakeRealMedia(apptest::MakeEmptyFolder("realmedia"));
  if (rm.empty()) GTEST_SKIP() << "ffmpeg cannot write RealMedia here";
  SCISSEL_FIXTURE_OR_SKIP(mp4, apptest::Mp4Spec(2));
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(mp4.c_str()));
  EXPECT_FALSE(dlg.SetInputFile(rm.c_str()));
  EXPECT_EQ(boxes.texts, std::vector<std::string>{apptest::ResourceText(IDS_REALMEDIA_REFUSED)});
  ASSERT_NE(dlg.GetMovie(), nullptr);
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), mp4);
}

// Windows Media and FLV input take the frame rate the DirectShow probe reads; other input keeps
// the one the FFmpeg probe reads. The fixtures run at a rate the two probes tell apart.
TEST_F(InputLoadingTest, WindowsMediaAndFlvTakeTheFrameRateOfTheDirectShowProbe) {
  struct Case {
    const char* container;
    bool fromDirectShow;
  } cases[] = {{"flv", true}, {"asf", true}, {"mp4", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    FixtureSpec spec;
    spec.container = c.container;
    spec.seconds = 2;
    spec.frameRate = {30000, 1001};
    SCISSEL_FIXTURE_OR_SKIP(input, spec);
    apptest::MessageBoxScript boxes;
    ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
    std::unique_ptr<CMovieInfo> ffmpeg(ProbeMovieInfo(input.c_str()));
    ASSERT_TRUE(ffmpeg);
    CMovieInfo directShow;
    auto* converter = new CGraphConverter(dlg.m_hWnd);
    converter->NonDelegatingAddRef();
    ASSERT_TRUE(SUCCEEDED(converter->GetMediaInfo(input.c_str(), &directShow)));
    converter->NonDelegatingRelease();
    const float expected = c.fromDirectShow ? directShow.m_fFrameRate : ffmpeg->m_fFrameRate;
    EXPECT_EQ(dlg.GetMovie()->m_fFrameRate, expected)
        << "FFmpeg " << ffmpeg->m_fFrameRate << ", DirectShow " << directShow.m_fFrameRate;
  }
}

// The index copy of an unindexed Windows Media input uses the high-rate profile from a video bit
// rate of 768000 on, the standard profile below it: the copy has the profile's picture size.
TEST_F(InputLoadingTest, TheIndexCopysProfileFollowsTheVideoBitRate) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(2, 320, 240, true));
  std::unique_ptr<CMovieInfo> record(ProbeMovieInfo(fixture.c_str()));
  ASSERT_TRUE(record);
  struct Case {
    int bitRate;
    int width, height;
  } cases[] = {{768000, 640, 480}, {767999, 320, 240}, {1000000, 640, 480}, {500000, 320, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitRate);
    const std::string input = apptest::CopyAsWindowsMedia("index-rate-" + std::to_string(c.bitRate), fixture);
    record->m_nVideoBitRate = c.bitRate;
    apptest::MessageBoxScript boxes(IDYES);
    ASSERT_TRUE(dlg.PrepareIndex(record.get(), input.c_str()));
    ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60));
    ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();  // the prompt alone
    const std::string copy = fs::path(input).parent_path().string() + "/movie_idx.wmv";
    const auto* video = scissel::testmedia::Probe(copy).First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
  }
}

// The index copy goes beside the input under the name of the input with "_idx": a file the user
// already has there is never replaced (the input is refused, naming it), and a name the folder
// cannot take fails at once, before the copy writes anything.
TEST_F(InputLoadingTest, TheIndexCopyNeverReplacesAFileAndChecksItsNameFirst) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(2, 320, 240, true));
  auto names = [](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  };
  {
    const std::string input = apptest::CopyAsWindowsMedia("index-name-taken", fixture);
    const std::string folder = fs::path(input).parent_path().string();
    const std::string copy = folder + "/movie_idx.wmv";
    std::ofstream(copy) << "the user's own movie_idx.wmv";
    apptest::MessageBoxScript boxes(IDYES);
    EXPECT_FALSE(dlg.SetInputFile(input.c_str()));
    ASSERT_EQ(boxes.texts.size(), 2u);  // the prompt, then why
    EXPECT_EQ(boxes.texts[1],
              "The index copy '" + copy +
                  "' was not written: a file of that name already exists, and it is never replaced. "
                  "Load that file if it is the indexed copy, or move it away and load this file again.");
    EXPECT_TRUE(Enabled(IDC_START));  // no copy runs
    std::string kept;
    std::getline(std::ifstream(copy), kept);
    EXPECT_EQ(kept, "the user's own movie_idx.wmv");
    EXPECT_EQ(names(folder), (std::vector<std::string>{"movie.wmv", "movie_idx.wmv"}));
  }
  {
    const std::string folder = apptest::MakeEmptyFolder("index-name-too-long");
    const std::string name = std::string(250, 'n') + ".wmv";
    fs::copy_file(fixture, folder + "/" + name);
    apptest::MessageBoxScript boxes(IDYES);
    ASSERT_TRUE(dlg.SetInputFile((folder + "/" + name).c_str()));
    ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60));
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(boxes.texts[1].find("Could not create the Writer for file"), std::string::npos) << boxes.texts[1];
    EXPECT_NE(boxes.texts[1].find("The filename or extension is too long."), std::string::npos) << boxes.texts[1];
    EXPECT_EQ(names(folder), std::vector<std::string>{name});
  }
}

// In the window as in the driver: the copy of an input that changes while it is read (its owner
// appends to it) is not kept, the box says so and nothing is left beside the input; loaded again
// as it was (by another name of it: the same name is not loaded twice), the input is copied, and
// the copy of that 0600 file is 0600 as well.
TEST_F(InputLoadingTest, AnIndexCopyIsKeptOnlyFromAnUnchangedInputAndIsNoMoreReadable) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4, 320, 240, true));
  const std::string input = apptest::CopyAsWindowsMedia("index-input-changed", fixture);
  const std::string folder = fs::path(input).parent_path().string();
  const std::string copy = folder + "/movie_idx.wmv";
  fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
  apptest::SlowEncoders slow(30);  // the copy's hundred pictures last seconds
  {
    apptest::MessageBoxScript boxes(IDYES);
    ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
    std::ofstream(input, std::ios::app) << "more";
    ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60));
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(boxes.texts[1].find("The input '" + input +
                                  "' was changed or replaced after it was loaded, while its index copy was made: "
                                  "the copy was not kept"),
              std::string::npos)
        << boxes.texts[1];
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
  fs::resize_file(input, fs::file_size(fixture));
  {
    apptest::MessageBoxScript boxes(IDYES);
    ASSERT_TRUE(dlg.SetInputFile((folder + "/./movie.wmv").c_str()));
    ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60));
    EXPECT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();  // the prompt alone
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// The input's folder swapped, while the index prompt is shown, for a link to another folder that
// holds a link to the input: the copy is written into the folder the input was loaded from or
// nowhere, and the box says so.
TEST_F(InputLoadingTest, AnIndexCopyGoesOnlyIntoTheFolderTheInputWasLoadedFrom) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(2, 320, 240, true));
  const std::string input = apptest::CopyAsWindowsMedia("index-folder-swapped", fixture);
  const std::string folder = fs::path(input).parent_path().string();
  const std::string moved = folder + ".moved", other = folder + ".other";
  fs::remove_all(moved);
  fs::remove_all(other);
  std::vector<std::string> texts;
  user::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
    if (texts.empty()) {
      fs::rename(folder, moved);
      fs::create_directory(other);
      fs::create_symlink(moved + "/movie.wmv", other + "/movie.wmv");
      fs::create_directory_symlink(other, folder);
    }
    texts.push_back(text);
    return IDYES;
  });
  const BOOL loaded = dlg.SetInputFile(input.c_str());
  const bool ended = apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60);
  user::SetMessageBoxHandler(nullptr);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(ended);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("The folder '" + folder + "' the input was loaded from was moved away or replaced"),
            std::string::npos)
      << texts[1];
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(moved), fs::directory_iterator()), 1);
  fs::remove(folder);
  fs::rename(moved, folder);
  fs::remove_all(other);
}

// The input's folder takes no file from the program (made immutable, as root bypasses its mode
// bits; its mode 0555 otherwise): the box names the folder and says nothing was split, before the
// writer's own text, and nothing is left there.
TEST_F(InputLoadingTest, AnIndexCopyRefusedByTheInputsFolderNamesTheFolder) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(2, 320, 240, true));
  const std::string input = apptest::CopyAsWindowsMedia("index-folder-refuses", fixture);
  const std::string folder = fs::path(input).parent_path().string();
  struct Locked {
    explicit Locked(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path(path) {}
    ~Locked() {
      if (root) ioctl(fd, FS_IOC_SETFLAGS, &flags);
      chmod(path.c_str(), 0755);
      close(fd);
    }
    // Whether the folder takes no file now; otherwise why not.
    std::string Lock() {
      if (getuid() != 0) return chmod(path.c_str(), 0555) == 0 ? "" : "chmod failed";
      if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return "the file system of '" + path + "' has no file flags";
      int locked = flags | FS_IMMUTABLE_FL;
      if (ioctl(fd, FS_IOC_SETFLAGS, &locked) != 0) return "the folder '" + path + "' cannot be made immutable";
      root = true;
      return "";
    }
    const int fd;
    const std::string path;
    int flags = 0;
    bool root = false;
  } locked(folder);
  if (const std::string why = locked.Lock(); !why.empty()) GTEST_SKIP() << why;
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60));
  ASSERT_EQ(boxes.texts.size(), 2u);
  const std::string says = "The folder '" + folder + "' of the input cannot be written by this program (";
  EXPECT_EQ(boxes.texts[1].rfind(says, 0), 0u) << boxes.texts[1];
  const size_t nothing = boxes.texts[1].find("and nothing was split");
  EXPECT_NE(nothing, std::string::npos) << boxes.texts[1];
  EXPECT_LT(nothing, boxes.texts[1].find("BeginWriting failed")) << boxes.texts[1];
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// ---- a made-up list of system profiles ----

// An object of one interface that lives while it is referenced.
template <class Interface, class... Bases>
class FakeObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != UuidOf<IUnknown>() && riid != UuidOf<Interface>() && ((riid != UuidOf<Bases>()) && ...))
      return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }
  virtual ~FakeObject() = default;

 private:
  std::atomic<ULONG> m_refs{1};
};

class FakeProfile : public FakeObject<IWMProfile> {
 public:
  explicit FakeProfile(std::wstring name) : m_name(std::move(name)) {}
  HRESULT GetVersion(WMT_VERSION* version) override {
    *version = WMT_VER_8_0;
    return S_OK;
  }
  HRESULT GetName(WCHAR* name, DWORD* length) override {
    const DWORD needed = static_cast<DWORD>(m_name.size() + 1);
    if (!name) {
      *length = needed;
      return S_OK;
    }
    if (*length < needed) return E_INVALIDARG;
    std::copy(m_name.c_str(), m_name.c_str() + needed, name);
    return S_OK;
  }
  HRESULT GetDescription(WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetStreamCount(DWORD* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetStream(DWORD, IWMStreamConfig**) override { return E_INVALIDARG; }
  HRESULT GetStreamByNumber(WORD, IWMStreamConfig**) override { return E_INVALIDARG; }

 private:
  std::wstring m_name;
};

std::vector<std::wstring> g_fakeNames;

class FakeProfileManager : public FakeObject<IWMProfileManager2, IWMProfileManager> {
 public:
  HRESULT GetSystemProfileCount(DWORD* count) override {
    *count = static_cast<DWORD>(g_fakeNames.size());
    return S_OK;
  }
  HRESULT LoadSystemProfile(DWORD index, IWMProfile** profile) override {
    if (index >= g_fakeNames.size()) return E_INVALIDARG;
    *profile = new FakeProfile(g_fakeNames[index]);
    return S_OK;
  }
  HRESULT GetSystemProfileVersion(WMT_VERSION* version) override {
    *version = WMT_VER_8_0;
    return S_OK;
  }
  HRESULT SetSystemProfileVersion(WMT_VERSION) override { return S_OK; }
};

HRESULT CreateFakeProfileManager(IWMProfileManager** manager) {
  *manager = new FakeProfileManager;
  return S_OK;
}

// The profile list selects the last profile whose name holds "768"; the high-rate profile is the
// last whose name holds "1500". A high-rate index of 0 means "none found", so a "1500" profile
// that is only first in the list gives way to the standard one.
TEST(ProfileChoice, StandardAndHighRateProfilesComeFromTheirNames) {
  apptest::InitOnce();
  struct Case {
    std::vector<std::wstring> names;
    int standard, highRate;
  } cases[] = {
      {{L"a", L"b", L"c", L"x 768", L"d", L"y 1500", L"e", L"z 768"}, 7, 5},
      {{L"a", L"b 768", L"c"}, 1, 1},
      {{L"a 1500", L"b 768", L"c"}, 1, 1},
      {{L"a 768", L"b 1500"}, 0, 1},
      {{L"a", L"b"}, 0, 0},
  };
  HMODULE real = ::LoadLibrary("WMVCore.dll");
  ASSERT_NE(real, nullptr);
  FARPROC realCreate = ::GetProcAddress(real, "WMCreateProfileManager");
  FARPROC reader = ::GetProcAddress(real, "WMCreateReader");
  FARPROC writer = ::GetProcAddress(real, "WMCreateWriter");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard * 10 + c.highRate);
    g_fakeNames = c.names;
    SYSTEM_PROFILES profiles;
    ASSERT_EQ(LoadSystemProfiles(reinterpret_cast<FARPROC>(&CreateFakeProfileManager), nullptr, &profiles), S_OK);
    EXPECT_EQ(profiles.nCount, static_cast<int>(c.names.size()));
    EXPECT_EQ(profiles.nStandard, c.standard);
    EXPECT_EQ(profiles.nHighRate, c.highRate);

    // The main dialog lists them all and selects the standard one.
    RegisterBuiltinModule("WMVCore.dll",
                          {EntryPoint("WMCreateProfileManager", &CreateFakeProfileManager),
                           {"WMCreateReader", reinterpret_cast<void*>(reader)},
                           {"WMCreateWriter", reinterpret_cast<void*>(writer)}},
                          0x0009000000000000ull);
    CScisselDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_SCISSEL_DIALOG));
    EXPECT_EQ(dlg.m_comboProfiles.GetCount(), static_cast<int>(c.names.size()));
    EXPECT_EQ(dlg.m_comboProfiles.GetCurSel(), c.standard);
    CString name;
    dlg.m_comboProfiles.GetLBText(dlg.m_comboProfiles.GetCurSel(), name);
    EXPECT_EQ(std::string(name), WideToUtf8String(c.names[c.standard]));
    dlg.DestroyWindow();
  }
  RegisterBuiltinModule("WMVCore.dll",
                        {{"WMCreateProfileManager", reinterpret_cast<void*>(realCreate)},
                         {"WMCreateReader", reinterpret_cast<void*>(reader)},
                         {"WMCreateWriter", reinterpret_cast<void*>(writer)}},
                        0x0009000000000000ull);
  ReleaseSystemProfiles();
}

}  // namespace
