// The index copy: a real copy of an unindexed file with its progress, the status texts of its
// failures, and the bound on a reader that never answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "engine/running/IndexCopy.h"
#include "engine/windowsmedia/WMVRecompress.h"
#include "platform/atl/comptr.h"
#include "platform/win/messages.h"
#include "platform/win/text.h"
#include "platform/wmsdk/profiles.h"
#include "platform/wmsdk/registration.h"
#include "tests/media/internal.h"
#include "tests/media/test_media.h"
#include "tests/platform/kit/kit_test_support.h"

namespace {

using namespace scissel::testmedia;

// A handle only compared in CollectPost; no window stands behind it.
const HWND kNotifyWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234));

// Collects the posted progress; g_onProgress (optional) runs at each.
std::mutex g_postLock;
std::vector<LPARAM> g_progress;
std::function<void()> g_onProgress;
// The poster installed in SetUp. Only progress notifications to kNotifyWindow are recorded, and
// every post reports TRUE. g_onProgress runs while g_postLock is held, so it must not take that
// lock; the tests read g_progress under the same lock.
BOOL CollectPost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(g_postLock);
  if (hwnd == kNotifyWindow && message == WM_RECOMPRESS_NOTIFY && wParam == RECOMPRESS_PROGRESS) {
    g_progress.push_back(lParam);
    if (g_onProgress) g_onProgress();
  }
  return TRUE;
}

// Gives the first system profile whose name contains text. When no name matches it gives 0, so the
// caller silently gets profile 0.
size_t ProfileWith(const wchar_t* text) {
  const auto& table = wmsdk::SystemProfiles();
  for (size_t i = 0; i < table.size(); ++i)
    if (std::wstring(table[i].name).find(text) != std::wstring::npos) return i;
  return 0;
}

class IndexCopy : public ::testing::Test {
 protected:
  // Both creation pointers are set on every SetUp, so a test that swaps in a fake reader leaves no
  // trace for the next. Status and progress start empty.
  void SetUp() override {
    QuietFfmpegLog();
    ASSERT_EQ(RegisterWindowsMedia(), S_OK);
    g_pfnWMCreateReader = reinterpret_cast<FARPROC>(&WMCreateReader);
    g_pfnWMCreateWriter = reinterpret_cast<FARPROC>(&WMCreateWriter);
    g_strRecompressStatus.Empty();
    g_progress.clear();
    InstallMessagePoster(&CollectPost);
  }
  // Removing the poster and the hook keeps a test's callbacks from firing after it ends.
  void TearDown() override {
    InstallMessagePoster(nullptr);
    g_onProgress = nullptr;
  }
  kit_test::TempFolder folder;
};

TEST_F(IndexCopy, AnUnindexedFileBecomesAnIndexedOneOfTheSameLengthWithProgressInOrder) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  ASSERT_FALSE(AsfHasIndex(input));
  const std::string output = folder.File("copy_idx.wmv");
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateSystemProfile(ProfileWith(L"768"), &profile), S_OK);

  CWMVRecompress copy(kNotifyWindow);
  ASSERT_EQ(copy.Recompress(Utf8ToWide(input).c_str(), Utf8ToWide(output).c_str(), profile, FALSE, FALSE, TRUE), S_OK)
      << g_strRecompressStatus.GetString();
  EXPECT_STREQ(g_strRecompressStatus.GetString(), "Recompression finished.\n");
  ASSERT_TRUE(AsfHasIndex(output));
  // The copy alone: no temporary file of its making is left beside it.
  std::vector<std::string> entries;
  // The folder must hold exactly the output, which shows no temporary file was left.
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) entries.push_back(e.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"copy_idx.wmv"});
  std::vector<int> all(50);
  for (int i = 0; i < 50; ++i) all[i] = i;
  // The copy keeps all 50 painted frames in order and the tones of seconds 0 and 1.
  EXPECT_EQ(DecodeFrameIndices(output), all);
  EXPECT_EQ(DecodeAudioSeconds(output), (std::vector<int>{0, 1}));
  EXPECT_NEAR(Probe(output).durationSeconds, Probe(input).durationSeconds, 0.04);

  // 2, 4, ... without gaps, up to the step of the last sample (the last picture starts a frame
  // before the end: 98 or 100).
  std::lock_guard lock(g_postLock);
  ASSERT_GE(g_progress.size(), 49u);
  // Each message is one step of 2 more than the last, so 49 or 50 messages end at 98 or 100.
  for (size_t i = 0; i < g_progress.size(); ++i) EXPECT_EQ(g_progress[i], static_cast<LPARAM>(2 * (i + 1)));
  EXPECT_LE(g_progress.back(), 100);
}

// Sound whose times jump some 49.7 days ahead (a writer's 32-bit millisecond clock that wrapped):
// the copy is made, and its progress still runs 2, 4, ... up to 102 at most, one message a step,
// not one per fiftieth of the weeks the damaged times claim.
TEST_F(IndexCopy, ASoundJumpOfWeeksGivesNoMoreProgressThanTheWholeFile) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string input = folder.File("jump.wmv");
  std::filesystem::copy_file(fixture, input);
  ShiftAsfAudioTimes(input, 1, 4294000000u);
  const std::string output = folder.File("jump_idx.wmv");
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateSystemProfile(ProfileWith(L"768"), &profile), S_OK);
  CWMVRecompress copy(kNotifyWindow);
  ASSERT_EQ(copy.Recompress(Utf8ToWide(input).c_str(), Utf8ToWide(output).c_str(), profile, FALSE, FALSE, TRUE), S_OK)
      << g_strRecompressStatus.GetString();
  std::lock_guard lock(g_postLock);
  // 51 messages of step 2 end at 102, the bound named above.
  ASSERT_LE(g_progress.size(), 51u);
  for (size_t i = 0; i < g_progress.size(); ++i) EXPECT_EQ(g_progress[i], static_cast<LPARAM>(2 * (i + 1)));
  // And no fewer: the copy still reports its way to the end.
  ASSERT_FALSE(g_progress.empty());
  EXPECT_GE(g_progress.back(), 100);
}

// An ASF file with its header and an empty data object: streams, but no duration.
std::string EmptyAsf(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint64_t headerSize = 0;
  std::memcpy(&headerSize, bytes.data() + 16, 8);
  std::vector<char> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerSize + 50));
  const uint64_t dataSize = 50, packets = 0;
  std::memcpy(out.data() + headerSize + 16, &dataSize, 8);
  std::memcpy(out.data() + headerSize + 40, &packets, 8);
  std::ofstream(target, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
  return target;
}

// Reader creation fails with E_INVALIDARG. The status text names the file and gives the code in
// hex, and no output file appears.
TEST_F(IndexCopy, AZeroDurationFailsAtTheReaderStepWithItsText) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(source, spec);
  const std::string input = EmptyAsf(source, folder.File("empty.asf"));
  const std::string output = folder.File("empty_idx.asf");
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateSystemProfile(0, &profile), S_OK);
  CWMVRecompress copy(kNotifyWindow);
  EXPECT_EQ(copy.Recompress(Utf8ToWide(input).c_str(), Utf8ToWide(output).c_str(), profile, FALSE, FALSE, TRUE),
            E_INVALIDARG);
  EXPECT_EQ(std::string(g_strRecompressStatus.GetString()),
            "Could not create the Reader for file " + input + " (hr=0x80070057).\n");
  EXPECT_FALSE(std::filesystem::exists(output));
}

// Profile 0's streams are reused, with the fourcc of stream 1's compressed video changed. The
// writer refuses at BeginWriting, and the status carries the codec error's text.
TEST_F(IndexCopy, AProfileWhoseVideoCodecIsMissingFailsAtBeginWritingAndLeavesNoFile) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  std::vector<wmsdk::ProfileStream> streams = wmsdk::SystemProfileStreams(wmsdk::SystemProfiles()[0]);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(streams[1].compressed.pbFormat);
  vih->bmiHeader.biCompression = 0x33564D57;  // 'WMV3': no encoder here
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateProfile(L"needs another codec", streams, &profile), S_OK);
  const std::string output = folder.File("nocodec_idx.wmv");
  CWMVRecompress copy(kNotifyWindow);
  EXPECT_EQ(copy.Recompress(Utf8ToWide(input).c_str(), Utf8ToWide(output).c_str(), profile, FALSE, FALSE, TRUE),
            NS_E_VIDEO_CODEC_NOT_INSTALLED);
  EXPECT_STREQ(g_strRecompressStatus.GetString(), "BeginWriting failed: Video codec not installed\n");
  EXPECT_FALSE(std::filesystem::exists(output));
}

// The copy goes beside a user's files: one that takes the copy's name while the copy runs stays as
// it was (the copy fails and names it), and a name the folder cannot hold fails before anything
// is written.
TEST_F(IndexCopy, NeverReplacesAFileAtItsNameAndChecksTheNameFirst) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateSystemProfile(ProfileWith(L"768"), &profile), S_OK);
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.File(""))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };

  // The user's file appears once the copy is under way.
  const std::string output = folder.File("holiday_idx.wmv");
  // The file is written only on the first progress message; the exists check leaves it untouched
  // on later ones.
  g_onProgress = [&] {
    if (!std::filesystem::exists(output)) std::ofstream(output) << "the user's own holiday_idx.wmv";
  };
  EXPECT_EQ(RecompressForIndex(input.c_str(), output.c_str(), profile, kNotifyWindow),
            HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  g_onProgress = nullptr;
  EXPECT_GE(g_progress.size(), 40u);  // the file came while the copy ran
  std::string kept;
  // The first line of the user's file must be unchanged after the failed copy.
  std::getline(std::ifstream(output), kept);
  EXPECT_EQ(kept, "the user's own holiday_idx.wmv");
  EXPECT_EQ(std::string(RecompressStatus().GetString()),
            "The index copy '" + output +
                "' was not written: a file of that name already exists, and it is never "
                "replaced. Load that file if it is the indexed copy, or move it away and load this file again.\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"holiday_idx.wmv"});  // no temporary file left

  // A name longer than the folder takes: refused at the writer's step, before any progress.
  g_progress.clear();
  // 252 characters plus "_idx.wmv" make a 260-character file name. It is refused at writer
  // creation with ERROR_FILENAME_EXCED_RANGE, and no progress is posted.
  const std::string tooLong = folder.File(std::string(252, 'n') + "_idx.wmv");
  EXPECT_EQ(RecompressForIndex(input.c_str(), tooLong.c_str(), profile, kNotifyWindow),
            HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(std::string(RecompressStatus().GetString()),
            "Could not create the Writer for file " + tooLong + " (hr=0x800700ce).\n");
  EXPECT_TRUE(g_progress.empty());
  EXPECT_EQ(entries(), std::vector<std::string>{"holiday_idx.wmv"});
}

// An input whose packets hold nothing readable gives no sample: no file may pass for its copy.
TEST_F(IndexCopy, AnInputThatGivesNothingLeavesNoCopy) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(source, spec);
  const std::string input = folder.File("nothing.wmv");
  std::filesystem::copy_file(source, input);
  ClaimAsfDuration(input, 2, true);
  const std::string output = folder.File("nothing_idx.wmv");
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateSystemProfile(ProfileWith(L"768"), &profile), S_OK);
  // Here the failure comes only at the end of writing, as ERROR_HANDLE_EOF, and the output must
  // not exist.
  EXPECT_EQ(RecompressForIndex(input.c_str(), output.c_str(), profile, kNotifyWindow),
            HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
  EXPECT_STREQ(RecompressStatus().GetString(), "Could not end writing (hr=0x80070026).\n");
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(IndexCopy, MissingArgumentsLeaveTheStatusAlone) {
  // Status is set to "before" beforehand, so any write by the argument checks would show.
  g_strRecompressStatus = "before";
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateSystemProfile(0, &profile), S_OK);
  CWMVRecompress copy(kNotifyWindow);
  // A null input path or a null profile gives E_INVALIDARG before the status is touched.
  EXPECT_EQ(copy.Recompress(nullptr, L"out.wmv", profile, FALSE, FALSE, TRUE), E_INVALIDARG);
  EXPECT_EQ(copy.Recompress(L"in.wmv", L"out.wmv", nullptr, FALSE, FALSE, TRUE), E_INVALIDARG);
  EXPECT_STREQ(g_strRecompressStatus.GetString(), "before");
}

// A reader that takes the file and never answers; it records being stopped and closed.
class SilentReader : public IWMReader, public IWMReaderAdvanced, public IWMHeaderInfo, public IWMProfile {
 public:
  // One object answers for all four interfaces. A successful query adds a reference, so refs
  // returns to 0 only if every reference taken is released.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IWMReader::kIID || riid == IID_IUnknown)
      *ppv = static_cast<IWMReader*>(this);
    else if (riid == IWMReaderAdvanced::kIID)
      *ppv = static_cast<IWMReaderAdvanced*>(this);
    else if (riid == IWMHeaderInfo::kIID)
      *ppv = static_cast<IWMHeaderInfo*>(this);
    else if (riid == IWMProfile::kIID)
      *ppv = static_cast<IWMProfile*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // Open succeeds but no callback ever follows, so the copy waits until its stall timeout. Stop
  // and Close only count their calls.
  HRESULT Open(const WCHAR*, IWMReaderCallback*, void*) override { return S_OK; }
  HRESULT Close() override {
    ++closes;
    return S_OK;
  }
  HRESULT Stop() override {
    ++stops;
    return S_OK;
  }
  HRESULT GetOutputCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT GetOutputProps(DWORD, IWMOutputMediaProps**) override { return E_NOTIMPL; }
  HRESULT SetOutputProps(DWORD, IWMOutputMediaProps*) override { return E_NOTIMPL; }
  HRESULT GetOutputFormatCount(DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetOutputFormat(DWORD, DWORD, IWMOutputMediaProps**) override { return E_NOTIMPL; }
  HRESULT Start(QWORD, QWORD, float, void*) override { return E_NOTIMPL; }
  HRESULT Pause() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT SetUserProvidedClock(BOOL) override { return E_NOTIMPL; }
  HRESULT GetUserProvidedClock(BOOL*) override { return E_NOTIMPL; }
  HRESULT DeliverTime(QWORD) override { return E_NOTIMPL; }
  HRESULT GetAttributeCount(WORD, WORD*) override { return E_NOTIMPL; }
  HRESULT GetAttributeByName(WORD*, LPCWSTR, WMT_ATTR_DATATYPE*, BYTE*, WORD*) override { return E_NOTIMPL; }
  HRESULT SetAttribute(WORD, LPCWSTR, WMT_ATTR_DATATYPE, const BYTE*, WORD) override { return E_NOTIMPL; }
  HRESULT GetVersion(WMT_VERSION*) override { return E_NOTIMPL; }
  HRESULT GetName(WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetDescription(WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetStreamCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT GetStream(DWORD, IWMStreamConfig**) override { return E_NOTIMPL; }
  HRESULT GetStreamByNumber(WORD, IWMStreamConfig**) override { return E_NOTIMPL; }

  int refs = 0, stops = 0, closes = 0;
};

// A single global whose counters start at 0. It is used only by the test below.
SilentReader g_silent;
// Stands in for the reader creation function and adds the reference the caller receives.
HRESULT CreateSilentReader(IUnknown*, DWORD, IWMReader** pp) {
  g_silent.AddRef();
  *pp = &g_silent;
  return S_OK;
}

TEST_F(IndexCopy, AReaderThatNeverAnswersIsReportedAndStillStoppedAndClosed) {
  g_pfnWMCreateReader = reinterpret_cast<FARPROC>(&CreateSilentReader);
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateSystemProfile(0, &profile), S_OK);
  CWMVRecompress copy(kNotifyWindow);
  // A short stall timeout, so the wait for the silent reader ends quickly.
  copy.SetStallTimeout(300);
  const HRESULT hr =
      copy.Recompress(L"in.wmv", Utf8ToWide(folder.File("out.wmv")).c_str(), profile, FALSE, FALSE, TRUE);
  // The stall is reported as ERROR_TIMEOUT with the reader-creation text. The reader must still be
  // stopped once and closed once.
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT));
  EXPECT_EQ(std::string(g_strRecompressStatus.GetString()),
            "Could not create the Reader for file in.wmv (hr=0x800705b4).\n");
  EXPECT_EQ(g_silent.stops, 1);
  EXPECT_EQ(g_silent.closes, 1);
  EXPECT_EQ(g_silent.refs, 0);  // every reference taken was given back
}

}  // namespace
