// Damaged streams and projects: decoding ends cleanly (no crash, no out-of-bounds access, no
// endless search). Run under the sanitizer build as well.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "tests/sourcefilters/d2v_fixture.h"

using namespace d2vtest;

namespace {

EncodeOptions Small(bool interlaced, bool yuv422) {
  EncodeOptions o;
  o.width = 64;
  o.height = 64;
  o.frames = 14;
  o.gop = 6;
  o.interlaced = interlaced;
  o.alternateScan = interlaced;
  o.intraVlc = interlaced;
  o.nonLinearQuant = interlaced;
  o.yuv422 = yuv422;
  return o;
}

struct Fixture {
  std::vector<uint8_t> bytes;
  ProjectLayout layout;
};

Fixture Make(const EncodeOptions& o, bool ps, const std::string& name) {
  Fixture f;
  const EncodedStream s = Encode(o);
  f.bytes = ps ? MuxProgramStream(s, "vob") : s.es;
  f.layout.files = {TempPath(name)};
  f.layout.streamType = ps ? 1 : 0;
  f.layout.idct = ps ? 3 : 1;
  f.layout.gops = GopLinesFrom(ScanStream(f.bytes, ps));
  return f;
}

// Decodes everything; every call must give a frame or fail cleanly.
DecodeSummary Exercise(const std::string& projectText, std::mt19937& rng) {
  DecodeSummary s = DecodeEverything(projectText, rng());
  EXPECT_EQ(s.faults, std::vector<std::string>{});
  return s;
}

TEST(D2VDamage, TruncatedAndMisplacedStreamsEndCleanly) {
  Fixture f = Make(Small(false, false), false, "trunc.m2v");
  std::mt19937 rng(1);
  for (size_t keep : {f.bytes.size() / 2, f.bytes.size() - 7, size_t(3000), size_t(100)}) {
    WriteFile(f.layout.files[0],
              std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + std::min(keep, f.bytes.size())));
    Exercise(ProjectText(f.layout), rng);
  }
  // GOP lines that point at the last sector, behind every I picture.
  WriteFile(f.layout.files[0], f.bytes);
  ProjectLayout late = f.layout;
  for (GopLine& g : late.gops) g.sector = (f.bytes.size() - 1) / 2048;
  EXPECT_TRUE(Exercise(ProjectText(late), rng).opened);
  // An empty last file after the real one: the stream simply ends there.
  ProjectLayout withEmpty = f.layout;
  withEmpty.files.push_back(TempPath("empty.m2v"));
  WriteFile(withEmpty.files.back(), {});
  const DecodeSummary intact = Exercise(ProjectText(withEmpty), rng);
  EXPECT_TRUE(intact.opened);
  EXPECT_EQ(intact.failed, 0);
}

TEST(D2VDamage, FramesPastTheStreamsEndFailCleanly) {
  Fixture f = Make(Small(false, false), false, "short.m2v");
  WriteFile(f.layout.files[0], std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + f.bytes.size() / 2));
  // One GOP line that claims far more pictures than the stream holds.
  ProjectLayout layout = f.layout;
  layout.gops.resize(1);
  layout.gops[0].flags.assign(300000, 2);
  const std::string path = TempPath("short.d2v");
  WriteText(path, ProjectText(layout));
  CD2VDecoder d;
  ASSERT_TRUE(d.OpenProject(path.c_str(), TRUE));
  std::vector<uint8_t> first(64 * 64 * 2), again(first.size()), late(first.size());
  EXPECT_TRUE(d.DecodeFrame(first.data(), 0, 128));
  EXPECT_FALSE(d.DecodeFrame(late.data(), 1000, 128));
  EXPECT_FALSE(d.DecodeFrame(late.data(), 299990, 128));
  EXPECT_TRUE(d.DecodeFrame(again.data(), 0, 128));
  EXPECT_EQ(first, again);
}

TEST(D2VDamage, SizeChangeMidStreamLeavesBuffersAlone) {
  EncodeOptions small = Small(false, false), large = Small(false, false);
  large.width = 128;
  large.height = 96;
  const EncodedStream a = Encode(small), b = Encode(large);
  std::vector<uint8_t> joined = a.es;
  joined.resize((joined.size() + 2047) / 2048 * 2048, 0);  // the second stream starts on a sector
  const uint64_t secondSector = joined.size() / 2048;
  joined.insert(joined.end(), b.es.begin(), b.es.end());
  ProjectLayout layout;
  layout.files = {TempPath("joined.m2v")};
  WriteFile(layout.files[0], joined);
  layout.gops = GopLinesFrom(ScanStream(a.es, false));
  for (GopLine g : GopLinesFrom(ScanStream(b.es, false))) {
    g.sector += secondSector;
    layout.gops.push_back(g);
  }
  std::mt19937 rng(2);
  EXPECT_TRUE(Exercise(ProjectText(layout), rng).opened);
}

TEST(D2VDamage, FlippedBytesNeverCrashOrHang) {
  const Fixture fixtures[] = {
      Make(Small(true, false), false, "fuzz_interlaced.m2v"),
      Make(Small(false, true), true, "fuzz_422.vob"),
      Make(Small(false, false), false, "fuzz_progressive.m2v"),
  };
  std::mt19937 rng(20260101);
  int opened = 0;
  for (const Fixture& f : fixtures) {
    const std::string text = ProjectText(f.layout);
    for (int iteration = 0; iteration < 150; ++iteration) {
      std::vector<uint8_t> bytes = f.bytes;
      Damage(bytes, rng());
      WriteFile(f.layout.files[0], bytes);
      opened += Exercise(text, rng).opened;
    }
    WriteFile(f.layout.files[0], f.bytes);
    // Damage in the project text itself (the file name is left alone).
    const size_t bodyStart = text.find("Stream_Type");
    for (int iteration = 0; iteration < 100; ++iteration) {
      std::string t = text;
      const int flips = 1 + static_cast<int>(rng() % 6);
      for (int i = 0; i < flips; ++i) {
        const size_t at = bodyStart + rng() % (t.size() - bodyStart);
        static const char kChars[] = "0123456789ABCDEF-,=\n 79";
        t[at] = (rng() & 1) ? kChars[rng() % (sizeof kChars - 1)] : static_cast<char>(rng());
      }
      opened += Exercise(t, rng).opened;
    }
  }
  EXPECT_GT(opened, 100);  // most damaged streams still open and were decoded
}

}  // namespace
