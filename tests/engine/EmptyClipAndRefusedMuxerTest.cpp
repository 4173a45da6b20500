// Where the muxer and the split builder keep a clip from being empty or a build from going on
// without its muxer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/building/GraphSplitter.h"
#include "engine/planning/MovieInfo.h"
#include "platform/dshow/evcode.h"
#include "platform/kit/registration.h"
#include "tests/engine/MediaCheck.h"
#include "tests/engine/MuxRig.h"
#include "tests/media/test_media.h"

namespace {

using namespace muxrig;

// A run whose input ends just past a boundary: the file the boundary opens gets no picture. It is
// removed instead of standing as an empty clip, and only the clips with pictures are reported.
TEST(MuxerEmptyClip, AFileThatGetsNoPictureIsRemoved) {
  std::string dir = TestDir("pins_mux_no_picture");
  MuxRig rig;
  // The pictures end at the 12 s boundary and the sound goes on past it: the sound opens file 3,
  // which gets no picture.
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(120), 120 * kFrame);
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(121), 121 * kFrame);
  rig.Configure(dir + "/movie.mp4");
  ASSERT_EQ(rig.muxer->SetSplitDuration(6000), S_OK);
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  rig.Stop();
  EXPECT_EQ(rig.graph.Count(EC_ERRORABORT), 0);
  EXPECT_EQ(rig.graph.Count(EC_CLIP_WRITTEN), 2);
  ASSERT_TRUE(FileExists(dir + "/movie_2.mp4"));
  EXPECT_EQ(ReadMedia(dir + "/movie_2.mp4", {}, true).frames, 60);
  EXPECT_FALSE(FileExists(dir + "/movie_3.mp4"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2) << "a temporary file was left";
}

// ---- The split build ----

const bool kKit = SUCCEEDED(RegisterFilterKit());

// A graph that refuses to take the muxer.
class MuxerRefusingSplitter : public CGraphSplitter {
 public:
  MuxerRefusingSplitter() : CGraphSplitter(nullptr) {}
  HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override {
    if (pName && std::wstring(pName).starts_with(L"QZ ")) return E_ACCESSDENIED;
    return CGraphSplitter::AddFilter(pFilter, pName);
  }
};

// A muxer the graph does not take fails the build with the graph's own result: the build does not
// go on without it and fail later for another reason.
TEST(SplitBuildRefusedMuxer, AMuxerTheGraphRefusesFailsTheBuildWithItsResult) {
  ASSERT_TRUE(kKit);
  for (const char* container : {"mp4", "mpeg"}) {
    scissel::testmedia::FixtureSpec spec;
    spec.container = container;
    SCISSEL_FIXTURE_OR_SKIP(path, spec);
    std::unique_ptr<CMovieInfo> movie(ProbeMovieInfo(path.c_str()));
    ASSERT_TRUE(movie) << container;
    const std::string dir = TestDir(std::string("pins_refused_muxer_") + container);
    SPLIT_SETTINGS s{};
    s.nSplitMode = SPLIT_BY_COUNT;
    s.strOutputPath = (dir + "/movie." + container).c_str();
    s.fClipLength = 1;
    s.pMovie = movie.get();
    s.nWidth = movie->m_nWidth;
    s.nHeight = movie->m_nHeight;
    s.nResizeMode = RESIZE_NONE;
    s.nClipCount = 2;
    auto* pSplitter = new MuxerRefusingSplitter();
    pSplitter->NonDelegatingAddRef();
    CComPtr<IMediaSeeking> pSeeking;
    bool seeked = false;
    EXPECT_EQ(pSplitter->Split(&s, &pSeeking, &seeked), E_ACCESSDENIED) << container;
    EXPECT_FALSE(pSeeking) << container;
    pSplitter->NonDelegatingRelease();
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << container;
  }
}

}  // namespace
