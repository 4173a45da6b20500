// The WM ASF Writer in a graph, fed by push sources: the file it writes, what its pins offer, its
// position, and its refusals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/com/classes.h"
#include "platform/dshow/evcode.h"
#include "platform/kit/utilities.h"
#include "platform/win/hresult.h"
#include "platform/win/text.h"
#include "platform/wmsdk/dshowasf.h"
#include "platform/wmsdk/profiles.h"
#include "platform/wmsdk/registration.h"
#include "tests/media/internal.h"
#include "tests/media/test_media.h"
#include "tests/platform/wmsdk/wm_test_support.h"

namespace {

using namespace scissel::testmedia;

struct WriterGraph {
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> writer;
  CComPtr<IPin> videoPin, audioPin;

  explicit WriterGraph(size_t profileIndex) {
    QuietFfmpegLog();
    EXPECT_EQ(RegisterWindowsMedia(), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_WMAsfWriter, &writer), S_OK);
    EXPECT_EQ(graph->AddFilter(writer, L"writer"), S_OK);
    CComPtr<IWMProfile> profile;
    EXPECT_EQ(wmsdk::CreateSystemProfile(profileIndex, &profile), S_OK);
    CComQIPtr<IConfigAsfWriter> config(writer);
    EXPECT_EQ(config->ConfigureFilterUsingProfile(profile), S_OK);
    CComPtr<IEnumPins> pins;
    writer->EnumPins(&pins);
    for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin.Release()) {
      CComQIPtr<IAMStreamConfig> sc(pin);
      AM_MEDIA_TYPE* mt = nullptr;
      EXPECT_EQ(sc->GetFormat(&mt), S_OK);
      (mt->majortype == MEDIATYPE_Video ? videoPin : audioPin) = pin;
      DeleteMediaType(mt);
    }
  }
  void SetFile(const std::string& path) {
    CComQIPtr<IFileSinkFilter2> sink(writer);
    EXPECT_EQ(sink->SetFileName(Utf8ToWide(path).c_str(), nullptr), S_OK);
    EXPECT_EQ(sink->SetMode(AM_FILE_OVERWRITE), S_OK);
  }
  void Feed(const CMediaType& mt, std::vector<SampleStep> steps, IPin* to) {
    CComPtr<IBaseFilter> source = wm_test::AddTestSource(graph, mt, std::move(steps), L"source");
    ASSERT_TRUE(source);
    CComPtr<IEnumPins> pins;
    source->EnumPins(&pins);
    CComPtr<IPin> out;
    ASSERT_EQ(pins->Next(1, &out, nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(out, to, nullptr), S_OK);
  }
};

size_t ProfileWith(const wchar_t* text) {
  const auto& table = wmsdk::SystemProfiles();
  for (size_t i = 0; i < table.size(); ++i)
    if (std::wstring(table[i].name).find(text) != std::wstring::npos) return i;
  return 0;
}

// What a folder holds: each entry's name with its content, or its link target.
std::map<std::string, std::string> FolderEntries(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      entries[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      // Short texts as they are; anything longer (a clip written in their place) by its size.
      const std::string text = content.str();
      entries[name] = text.size() <= 64 ? text : std::to_string(text.size()) + " bytes";
    }
  }
  return entries;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(AsfWriterFilter, WritesEveryFrameAndTheSoundAtTheProfileSizeAndRates) {
  const size_t index = ProfileWith(L"768");
  const wmsdk::SystemProfile& p = wmsdk::SystemProfiles()[index];
  WriterGraph g(index);
  ASSERT_TRUE(g.videoPin && g.audioPin);
  wm_test::TempFolder folder;
  const std::string path = folder.File("out.wmv");
  g.SetFile(path);
  // A larger picture than the profile's: the writer scales it.
  g.Feed(VideoType(400, 300, 32), wm_test::PaintedFrames(400, 300, 60, p.fpsNum, p.fpsDen), g.videoPin);
  g.Feed(AudioType(48000, 1), wm_test::ToneBlocks(48000, 1, 2.0), g.audioPin);

  LONG_PTR param = 0;
  ASSERT_EQ(wm_test::RunGraph(g.graph, &param), EC_COMPLETE) << std::hex << param;
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(FolderEntries(folder.path().string()).size(), 1u);  // no temporary file left

  const ProbeSummary probe = Probe(path);
  EXPECT_EQ(probe.container, "asf");
  ASSERT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
  ASSERT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1);
  const StreamSummary* v = probe.First(AVMEDIA_TYPE_VIDEO);
  const StreamSummary* a = probe.First(AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(v->codec, "wmv2");
  EXPECT_EQ(v->width, p.width);
  EXPECT_EQ(v->height, p.height);
  EXPECT_EQ(a->codec, "wmav2");
  EXPECT_EQ(a->sampleRate, p.sampleRate);
  EXPECT_EQ(a->channels, p.channels);
  std::vector<int> expected(60);
  for (int i = 0; i < 60; ++i) expected[i] = i;
  EXPECT_EQ(DecodeFrameIndices(path), expected);
  EXPECT_EQ(DecodeAudioSeconds(path), (std::vector<int>{0, 1}));
  EXPECT_TRUE(AsfHasIndex(path));

  CComQIPtr<IMediaSeeking> seeking(g.writer);
  ASSERT_TRUE(seeking);
  LONGLONG position = 0;
  EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
  EXPECT_NEAR(static_cast<double>(position), 2e7, 1e6);
}

TEST(AsfWriterFilter, PinsOfferTheProfileFormatsAndRefuseCodedInput) {
  const size_t index = ProfileWith(L"1500");
  const wmsdk::SystemProfile& p = wmsdk::SystemProfiles()[index];
  WriterGraph g(index);
  ASSERT_TRUE(g.videoPin && g.audioPin);
  CComQIPtr<IAMStreamConfig> sc(g.videoPin);
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(sc->GetFormat(&mt), S_OK);
  int w = 0, h = 0;
  EXPECT_TRUE(MediaTypePictureSize(mt, &w, &h));
  EXPECT_EQ(w, p.width);
  EXPECT_EQ(h, p.height);
  DeleteMediaType(mt);

  CMediaType coded = VideoType(320, 240, 32);
  coded.SetSubtype(&MEDIASUBTYPE_YUY2);
  EXPECT_EQ(g.videoPin->QueryAccept(&coded), S_FALSE);
  const CMediaType stereo = AudioType(44100, 2), eightBit = AudioType(44100, 2, 8), mono = AudioType(22050, 1);
  EXPECT_EQ(g.videoPin->QueryAccept(&stereo), S_FALSE);
  EXPECT_EQ(g.audioPin->QueryAccept(&eightBit), S_FALSE);
  EXPECT_EQ(g.audioPin->QueryAccept(&mono), S_OK);
}

TEST(AsfWriterFilter, RunsNeitherWithoutAFileNorLeavesAFileWhenNothingCame) {
  WriterGraph g(ProfileWith(L"768"));
  g.Feed(VideoType(320, 240, 32), {}, g.videoPin);
  CComQIPtr<IMediaControl> control(g.graph);
  EXPECT_TRUE(FAILED(control->Pause()));  // no file name
  control->Stop();

  wm_test::TempFolder folder;
  const std::string path = folder.File("empty.wmv");
  g.SetFile(path);
  // The source ends at once: nothing to write is a failure, and no file appears.
  EXPECT_EQ(wm_test::RunGraph(g.graph), EC_ERRORABORT);
  EXPECT_TRUE(FolderEntries(folder.path().string()).empty());
}

// Sound without a picture while a picture input is connected (its source ended at the clip's
// start) is no clip: the writer drops the file as it drops an empty one, so none ever stands
// under its name to be found by a run that never reported it.
TEST(AsfWriterFilter, SoundWithoutAPictureLeavesNoFile) {
  WriterGraph g(ProfileWith(L"768"));
  wm_test::TempFolder folder;
  g.SetFile(folder.File("sound-only.wmv"));
  g.Feed(VideoType(320, 240, 32), {}, g.videoPin);
  g.Feed(AudioType(44100, 2), wm_test::ToneBlocks(44100, 2, 0.5), g.audioPin);
  EXPECT_EQ(wm_test::RunGraph(g.graph), EC_ERRORABORT);
  EXPECT_TRUE(FolderEntries(folder.path().string()).empty());
}

// A file or a link at the name the writer once used for its unfinished file, and files beside the
// output, are never written, truncated or removed: the writer works under a fresh name of its own.
TEST(AsfWriterFilter, LeavesEveryOtherEntryOfTheFolderAsItWas) {
  const size_t index = ProfileWith(L"768");
  const wmsdk::SystemProfile& p = wmsdk::SystemProfiles()[index];
  for (const bool linkAtOldName : {false, true}) {
    SCOPED_TRACE(linkAtOldName ? "a link at out.wmv.writing" : "a file at out.wmv.writing");
    wm_test::TempFolder folder;
    const std::string path = folder.File("out.wmv");
    WriteText(folder.File("victim.bin"), "the user's file");
    WriteText(folder.File("out.wmv.part"), "a neighbour");
    WriteText(folder.File(".out.wmv"), "a hidden neighbour");
    if (linkAtOldName)
      ASSERT_EQ(symlink("victim.bin", (path + ".writing").c_str()), 0);
    else
      WriteText(path + ".writing", "an old unfinished file");
    const auto before = FolderEntries(folder.path().string());

    WriterGraph g(index);
    g.SetFile(path);
    g.Feed(VideoType(320, 240, 32), wm_test::PaintedFrames(320, 240, 10, p.fpsNum, p.fpsDen), g.videoPin);
    g.Feed(AudioType(44100, 2), wm_test::ToneBlocks(44100, 2, 0.5), g.audioPin);
    LONG_PTR param = 0;
    ASSERT_EQ(wm_test::RunGraph(g.graph, &param), EC_COMPLETE) << std::hex << param;

    auto after = FolderEntries(folder.path().string());
    ASSERT_EQ(after.count("out.wmv"), 1u);
    after.erase("out.wmv");
    EXPECT_EQ(after, before);  // and no temporary file is left
  }
}

// A write that fails leaves no file at all, and says why: the folder is not there, or the file
// may not grow (as on a full disk).
TEST(AsfWriterFilter, AFailedWriteLeavesNoFileAndGivesTheSystemsReason) {
  const size_t index = ProfileWith(L"768");
  const wmsdk::SystemProfile& p = wmsdk::SystemProfiles()[index];
  wm_test::TempFolder folder;
  WriteText(folder.File("not-a-folder"), "x");
  {
    WriterGraph g(index);
    g.SetFile(folder.File("not-a-folder/out.wmv"));
    g.Feed(VideoType(320, 240, 32), wm_test::PaintedFrames(320, 240, 10, p.fpsNum, p.fpsDen), g.videoPin);
    CComQIPtr<IMediaControl> control(g.graph);
    EXPECT_EQ(control->Pause(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    control->Stop();
  }
  EXPECT_EQ(FolderEntries(folder.path().string()).size(), 1u);

  // A file size limit stands in for a full disk: the writer fails part way, as it would there.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  LONG result = 0;
  LONG_PTR param = 0;
  {
    WriterGraph g(index);
    g.SetFile(folder.File("full.wmv"));
    g.Feed(VideoType(320, 240, 32), wm_test::PaintedFrames(320, 240, 150, p.fpsNum, p.fpsDen), g.videoPin);
    g.Feed(AudioType(44100, 2), wm_test::ToneBlocks(44100, 2, 5.0), g.audioPin);
    result = wm_test::RunGraph(g.graph, &param);
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(result, EC_ERRORABORT);
  EXPECT_EQ(static_cast<HRESULT>(param), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)) << std::hex << param;
  EXPECT_STREQ(HResultText(static_cast<HRESULT>(param)),
               "The file size exceeds the limit allowed and cannot be saved.");
  EXPECT_EQ(FolderEntries(folder.path().string()).size(), 1u);
}

}  // namespace
