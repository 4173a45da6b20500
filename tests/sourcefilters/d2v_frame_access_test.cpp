// Frame access: every access order gives the same pictures, the cache and sequential paths do the
// work they should, field operations weave the frames the flags describe, and cropping, several
// files, RGB24 output and luminance adjustment deliver the expected bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <random>
#include <thread>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "tests/sourcefilters/d2v_fixture.h"

using namespace d2vtest;

namespace {

using Frame = std::vector<uint8_t>;

// Bundles one encoded stream with FFmpeg's reference pictures in display order, the scan of its
// elementary stream and the path of the elementary stream written to disk.
struct Source {
  EncodedStream stream;
  std::vector<Picture> reference;
  ScanResult scan;
  std::string path;
};

// A progressive stream of three GOPs (12, 12 and 6 pictures), written once.
const Source& Progressive() {
  // A function-local static is built once, on first use, and the language makes that first
  // construction safe even when two threads reach it together.
  static const Source s = [] {
    Source src;
    EncodeOptions o;
    o.frames = 30;
    src.stream = Encode(o);
    src.reference = DecodeReference(src.stream);
    // The scan is of the bare elementary stream, so its GOP offsets are byte offsets into the file
    // written below.
    src.scan = ScanStream(src.stream.es, false);
    src.path = TempPath("access.m2v");
    WriteFile(src.path, src.stream.es);
    return src;
  }();
  return s;
}

// Keeps every other project default (elementary stream type 0, IDCT 4, no crop, field operation 0)
// and takes the GOP lines and their flags straight from the scan.
ProjectLayout LayoutFor(const Source& s) {
  ProjectLayout layout;
  layout.files = {s.path};
  layout.gops = GopLinesFrom(s.scan);
  return layout;
}

// Each call writes a project file under a new numbered name, so decoders opened side by side never
// share one; passing false for yuy2 asks for RGB24 output, and a failed open gives nullptr.
std::unique_ptr<CD2VDecoder> Open(const ProjectLayout& layout, bool yuy2 = true) {
  static int counter = 0;
  const std::string path = TempPath("access_" + std::to_string(counter++) + ".d2v");
  WriteText(path, ProjectText(layout));
  auto d = std::make_unique<CD2VDecoder>();
  if (!d->OpenProject(path.c_str(), yuy2 ? TRUE : FALSE)) return nullptr;
  return d;
}

// The buffer starts filled with 0xAA, so a row the decoder leaves unwritten differs from a real
// decode; a refused call is a non-fatal failure, and the buffer is still returned.
Frame Decode(CD2VDecoder& d, uint32_t n) {
  const int rowBytes = d.GetOutputRowBytes();
  Frame f(static_cast<size_t>(rowBytes) * d.GetClipHeight(), 0xAA);
  EXPECT_TRUE(d.DecodeFrame(f.data(), n, rowBytes));
  return f;
}

// Results are stored by frame number, not by request order, so two orders can be compared
// directly; frames never requested stay empty, and a repeat request must equal the earlier bytes,
// e.g. order {3, 3} checks the second decode of frame 3 against the first.
std::vector<Frame> DecodeInOrder(CD2VDecoder& d, const std::vector<uint32_t>& order) {
  std::vector<Frame> frames(d.GetFrameCount());
  for (uint32_t n : order) {
    Frame f = Decode(d, n);
    if (!frames[n].empty() && frames[n] != f) ADD_FAILURE() << "frame " << n << " differs on a second request";
    frames[n] = std::move(f);
  }
  return frames;
}

std::vector<uint32_t> Forward(uint32_t count) {
  std::vector<uint32_t> v(count);
  std::iota(v.begin(), v.end(), 0u);
  return v;
}

// Each of the Y, U and V planes must reach kMinPsnr and stay within kMaxLevelDiff levels.
void ExpectNear(const Frame& got, const Frame& want, const std::string& what) {
  const PlaneDiff d = CompareYUY2(got, want);
  for (int p = 0; p < 3; ++p) {
    EXPECT_GE(d.psnr[p], kMinPsnr) << what << " plane " << p;
    EXPECT_LE(d.maxDiff[p], kMaxLevelDiff) << what << " plane " << p;
  }
}

// Even rows from one frame, odd rows from another.
Frame Weave(const Frame& even, const Frame& odd, int rowBytes) {
  // Starting from the even frame, rows 1, 3, 5 and so on are overwritten from the odd frame; for
  // 128 rows of 320 bytes that is rows 1 to 127.
  Frame out = even;
  for (size_t r = 1; r * rowBytes < out.size(); r += 2)
    std::copy_n(odd.begin() + r * rowBytes, rowBytes, out.begin() + r * rowBytes);
  return out;
}

TEST(D2VFrameAccess, EveryAccessOrderGivesTheSamePictures) {
  auto d = Open(LayoutFor(Progressive()));
  ASSERT_TRUE(d);
  const uint32_t count = d->GetFrameCount();
  // The forward decode is the baseline; each other order below runs on a fresh decoder, so no
  // cached GOP from this run can help it.
  const std::vector<Frame> forward = DecodeInOrder(*d, Forward(count));

  std::vector<uint32_t> backward = Forward(count);
  std::reverse(backward.begin(), backward.end());
  std::vector<uint32_t> random = Forward(count);
  std::mt19937 rng(3);
  std::shuffle(random.begin(), random.end(), rng);
  // Twenty more requests revisit frames at random after the decoder has moved elsewhere.
  for (int i = 0; i < 20; ++i) random.push_back(random[rng() % random.size()]);
  std::vector<uint32_t> repeated;
  // Each frame is asked for twice in a row, so the second request finds the frame just decoded.
  for (uint32_t n = 0; n < count; ++n) repeated.insert(repeated.end(), {n, n});

  for (const auto& order : {backward, random, repeated}) {
    auto other = Open(LayoutFor(Progressive()));
    ASSERT_TRUE(other);
    EXPECT_EQ(DecodeInOrder(*other, order), forward);
  }
}

TEST(D2VFrameAccess, CacheAndSequentialPathsDoOnlyTheWorkNeeded) {
  auto d = Open(LayoutFor(Progressive()));
  ASSERT_TRUE(d);
  // A reference to the live counters, so every later read sees the work done so far.
  const D2V_DECODE_STATS& s = d->GetStats();
  Decode(*d, 3);
  EXPECT_EQ(s.seeks, 1u);
  const uint64_t afterSeek = s.picturesDecoded;
  Decode(*d, 3);  // repeated within the cached GOP
  Decode(*d, 2);  // backwards within the cached GOP
  Decode(*d, 0);
  // Frames 3, 2 and 0 lie in the GOP already decoded for frame 3, so they cost no pictures and no
  // seek.
  EXPECT_EQ(s.picturesDecoded, afterSeek);
  EXPECT_EQ(s.seeks, 1u);
  for (uint32_t n = 1; n < 14; ++n) Decode(*d, n);  // to the end of the GOP, then one step on
  // Stepping forward one frame at a time, even across the first GOP boundary, never adds a seek.
  EXPECT_EQ(s.seeks, 1u);
  const uint64_t afterStep = s.picturesDecoded;
  Decode(*d, 14);
  EXPECT_EQ(s.picturesDecoded, afterStep + 1);  // exactly one picture per new frame
  Decode(*d, 14);                               // after a sequential step the same frame seeks
  EXPECT_EQ(s.seeks, 2u);
  // A frame number equal to the frame count is one past the last frame and must be refused.
  EXPECT_FALSE(d->DecodeFrame(Frame(100).data(), d->GetFrameCount(), d->GetOutputRowBytes()));
}

TEST(D2VFrameAccess, FieldOperationsWeaveTheFlaggedPictures) {
  const Source& src = Progressive();
  const int crop[4] = {0, 0, 0, 0};
  // YUY2 uses two bytes per pixel, and the stream is 160 pixels wide.
  const int rowBytes = 160 * 2;
  std::vector<Frame> pictures;
  for (const Picture& p : src.reference) pictures.push_back(ExpectedYUY2(p, true, crop));
  // Each pattern is applied cyclically to every picture's flags; with {3, 0, 1, 2}, pictures 0 and
  // 4 get 3, picture 1 gets 0, and so on.
  const std::vector<std::vector<int>> patterns = {{2}, {0}, {3, 0, 1, 2}, {1}, {3}, {3, 2, 2, 1, 0, 0}};
  for (int fieldOp = 0; fieldOp <= 2; ++fieldOp) {
    for (const auto& pattern : patterns) {
      ProjectLayout layout = LayoutFor(src);
      layout.fieldOperation = fieldOp;
      int k = 0;
      for (GopLine& g : layout.gops)
        for (int& f : g.flags) f = pattern[k++ % pattern.size()];
      auto d = Open(layout);
      ASSERT_TRUE(d);
      // The first value and the length tell the six patterns apart: 2/1, 0/1, 3/4, 1/1, 3/1 and
      // 3/6.
      const std::string what = "field operation " + std::to_string(fieldOp) + " pattern " + std::to_string(pattern[0]) +
                               "/" + std::to_string(pattern.size());
      const std::vector<Frame> forward = DecodeInOrder(*d, Forward(d->GetFrameCount()));
      for (uint32_t n = 0; n < d->GetFrameCount(); ++n) {
        const D2V_FRAME_ENTRY& e = d->GetFrames()[n];
        // Under field operation 1 the expected frame takes both fields from its top picture;
        // otherwise the odd rows come from the entry's bottom picture.
        const uint32_t bottom = fieldOp == 1 ? e.topPicture : e.bottomPicture;
        ExpectNear(forward[n], Weave(pictures.at(e.topPicture), pictures.at(bottom), rowBytes),
                   what + " frame " + std::to_string(n));
      }
      std::vector<uint32_t> backward = Forward(d->GetFrameCount());
      std::reverse(backward.begin(), backward.end());
      // A fresh decoder read backwards must give exactly the forward bytes.
      auto other = Open(layout);
      EXPECT_EQ(DecodeInOrder(*other, backward), forward) << what;
    }
  }
}

TEST(D2VFrameAccess, CropMovesLumaAndChromaAlike) {
  const Source& src = Progressive();
  // Each picture's progressive flag selects which chroma filter builds its expected rows.
  const std::vector<int> progressive = ProgressiveFlags(src.scan);
  for (const auto& crop : std::vector<std::array<int, 4>>{{2, 0, 4, 0}, {1, 4, 6, 10}, {3, 0, 0, 2}}) {
    ProjectLayout layout = LayoutFor(src);
    std::copy(crop.begin(), crop.end(), layout.crop);
    layout.gops = GopLinesFrom(src.scan);
    for (GopLine& g : layout.gops)  // a weave on every other frame exercises the row copies
      for (size_t i = 0; i < g.flags.size(); ++i) g.flags[i] = i % 4 == 0 ? 3 : 2;
    auto d = Open(layout);
    ASSERT_TRUE(d);
    // crop[2] and crop[3] trim the width and crop[0] and crop[1] the height, so {1, 4, 6, 10}
    // leaves a 144 by 123 picture.
    EXPECT_EQ(d->GetClipWidth(), 160 - crop[2] - crop[3]);
    EXPECT_EQ(d->GetClipHeight(), 128 - crop[0] - crop[1]);
    const int rowBytes = d->GetOutputRowBytes();
    for (uint32_t n = 0; n < d->GetFrameCount(); ++n) {
      const D2V_FRAME_ENTRY& e = d->GetFrames()[n];
      // Each field's picture is upsampled with its own filter and cropped before weaving, with the
      // rows at the cropped row width.
      const Frame want =
          Weave(ExpectedYUY2(src.reference[e.topPicture], progressive[e.topPicture], crop.data()),
                ExpectedYUY2(src.reference[e.bottomPicture], progressive[e.bottomPicture], crop.data()), rowBytes);
      ExpectNear(Decode(*d, n), want, "crop frame " + std::to_string(n));
    }
  }
}

TEST(D2VFrameAccess, SeveralFilesFormOneStream) {
  for (bool ps : {false, true}) {
    const Source& src = Progressive();
    // The elementary case uses the encoder's bytes; the program-stream case muxes them with the
    // "vob" muxer.
    const std::vector<uint8_t> whole = ps ? MuxProgramStream(src.stream, "vob") : src.stream.es;
    const std::string wholePath = TempPath(ps ? "whole.vob" : "whole.m2v");
    WriteFile(wholePath, whole);
    const ScanResult scan = ScanStream(whole, ps);
    ProjectLayout one;
    one.files = {wholePath};
    // The bool becomes stream type 1 for a program stream and 0 for an elementary one.
    one.streamType = ps;
    one.gops = GopLinesFrom(scan);
    auto single = Open(one);
    ASSERT_TRUE(single);
    const std::vector<Frame> expected = DecodeInOrder(*single, Forward(single->GetFrameCount()));

    // Split inside a start code (GOP start or pack header) past the first sectors, so that
    // the code straddles the files; GOP lines follow their file.
    size_t cut = 4500;
    // 0xBA is the pack header code and 0xB8 the GOP start code.
    const uint8_t wanted = ps ? 0xBA : 0xB8;
    while (cut + 4 < whole.size() &&
           !(whole[cut] == 0 && whole[cut + 1] == 0 && whole[cut + 2] == 1 && whole[cut + 3] == wanted))
      ++cut;
    ASSERT_LT(cut + 4, whole.size());
    // The cut falls just after the two zero bytes, so the first file ends with 00 00 and the
    // second begins with 01; a code found at 5000 gives a cut at 5002.
    cut += 2;
    ProjectLayout two = one;
    two.files = {TempPath("part1.mpg"), TempPath("part2.mpg")};
    WriteFile(two.files[0], std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    WriteFile(two.files[1], std::vector<uint8_t>(whole.begin() + cut, whole.end()));
    two.gops.clear();
    for (const ScannedGop& g : scan.gops) {
      GopLine line;
      line.file = g.offset >= cut ? 1 : 0;
      // A GOP in the second file gets its sector counted from that file's start; an offset of 6144
      // with a cut at 5002 lands in sector 0.
      line.sector = (g.offset - (line.file ? cut : 0)) / 2048;
      for (const ScannedPicture& p : g.pictures) line.flags.push_back(p.flags);
      // As in GopLinesFrom, GOPs that begin in the same file and sector share one line.
      if (!two.gops.empty() && two.gops.back().file == line.file && two.gops.back().sector == line.sector)
        two.gops.back().flags.insert(two.gops.back().flags.end(), line.flags.begin(), line.flags.end());
      else
        two.gops.push_back(line);
    }
    auto split = Open(two);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->GetFrameCount(), single->GetFrameCount());
    std::vector<uint32_t> backward = Forward(split->GetFrameCount());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(DecodeInOrder(*split, backward), expected) << (ps ? "program stream" : "elementary");
  }
}

// A program stream made by hand around the elementary stream: pack headers with stuffing, audio,
// private and second-video packets (with fake start codes inside), video packets in the MPEG-1
// form, and video payloads cut at odd sizes so that words and start codes straddle packets.
std::vector<uint8_t> WrapInProgramStream(const std::vector<uint8_t>& es) {
  std::vector<uint8_t> ps;
  // A fixed seed makes the same stream on every run.
  std::mt19937 rng(9);
  auto put = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) ps.push_back(static_cast<uint8_t>(b));
  };
  auto packet = [&](int id, const uint8_t* data, size_t size, bool mpeg2Header) {
    // The length field covers the header extension plus the payload: three bytes in the MPEG-2
    // form (flags 0x80, 0x00, no header data), or the single byte 0x0F in the MPEG-1 form.
    const size_t length = size + (mpeg2Header ? 3 : 1);
    put({0, 0, 1, id, static_cast<int>(length >> 8), static_cast<int>(length & 0xFF)});
    if (mpeg2Header)
      put({0x80, 0x00, 0x00});
    else
      put({0x0F});
    ps.insert(ps.end(), data, data + size);
  };
  std::vector<uint8_t> junk(300);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(0x40 + i % 90);
  junk[10] = 0, junk[11] = 0, junk[12] = 1, junk[13] = 0;  // a picture start code that is not video
  for (size_t at = 0; at < es.size();) {
    // In one case out of three a pack header comes first, with zero to seven 0xFF stuffing bytes
    // whose count sits in the low three bits of its last byte.
    if (rng() % 3 == 0) {
      const int stuffing = static_cast<int>(rng() % 8);
      put({0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8 | stuffing});
      for (int i = 0; i < stuffing; ++i) put({0xFF});
    }
    // Kind 0 adds nothing; kinds 1 to 3 add audio, private or second-video packets, and kind 4
    // adds a 0xE0 packet in the MPEG-1 form; every one of these carries the junk bytes.
    const int kind = static_cast<int>(rng() % 5);
    if (kind == 1) packet(0xC0, junk.data(), 50 + rng() % 200, true);
    if (kind == 2) packet(0xBD, junk.data(), 20 + rng() % 200, true);
    if (kind == 3) packet(0xE1, junk.data(), 30 + rng() % 200, true);
    if (kind == 4) packet(0xE0, junk.data(), 40 + rng() % 200, false);
    // Video chunks run from 1 to 700 bytes but never past the end, so the loop ends once every
    // elementary byte is placed.
    const size_t chunk = std::min(es.size() - at, static_cast<size_t>(1 + rng() % 700));
    packet(0xE0, es.data() + at, chunk, true);
    at += chunk;
  }
  return ps;
}

TEST(D2VFrameAccess, HandMadeProgramStreamGivesTheElementaryStreamsFrames) {
  const Source& src = Progressive();
  auto es = Open(LayoutFor(src));
  ASSERT_TRUE(es);
  const std::vector<Frame> expected = DecodeInOrder(*es, Forward(es->GetFrameCount()));
  const std::vector<uint8_t> ps = WrapInProgramStream(src.stream.es);
  ProjectLayout layout;
  layout.files = {TempPath("handmade.mpg")};
  WriteFile(layout.files[0], ps);
  layout.streamType = 1;
  layout.gops = GopLinesFrom(ScanStream(ps, true));
  auto d = Open(layout);
  ASSERT_TRUE(d);
  // The wrapper must change neither the frame count nor any picture, even when read backwards.
  ASSERT_EQ(d->GetFrameCount(), es->GetFrameCount());
  std::vector<uint32_t> backward = Forward(d->GetFrameCount());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(DecodeInOrder(*d, backward), expected);
}

TEST(D2VFrameAccess, Rgb24AndLuminance) {
  auto yuy2 = Open(LayoutFor(Progressive()));
  ASSERT_TRUE(yuy2);
  const Frame ref = Decode(*yuy2, 5);
  for (int scale : {0, 1}) {
    ProjectLayout layout = LayoutFor(Progressive());
    // Scale 1 uses the coefficients for the 16 to 235 range, and scale 0 the full-range set.
    layout.yuvRgbScale = scale;
    auto rgb = Open(layout, false);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->GetOutputRowBytes(), 160 * 3);
    const Frame got = Decode(*rgb, 5);
    // The same pixels from the YUY2 frame: chroma doubled horizontally (interpolated, the last
    // 8 chroma samples of a row repeated), then the 13-bit BT.601 equations.
    const int y0 = scale ? 16 : 0, cy = scale ? 9539 : 8192, cb = scale ? 16525 : 14516, cr = scale ? 13075 : 11485;
    const int gv = scale ? -6660 : -5850, gu = scale ? -3209 : -2819;
    int worst = 0;
    for (int row = 0; row < 128; ++row)
      for (int x = 0; x < 160; ++x) {
        // A YUY2 row holds 320 bytes laid out Y0 U Y1 V, so pair k has its U at 4k + 1 and its V
        // at 4k + 3.
        const uint8_t* line = &ref[row * 320];
        const int k = x / 2;
        auto chroma = [&](int off) {
          // Even pixels take their pair's chroma, and odd ones average it with the next pair,
          // rounding up (U 100 and 103 give 102); pairs 72 to 79 just repeat it.
          if (x % 2 == 0 || k >= 80 - 8) return int(line[4 * k + off]);
          return (line[4 * k + off] + line[4 * (k + 1) + off] + 1) >> 1;
        };
        const int Y = line[2 * x], U = chroma(1) - 128, V = chroma(3) - 128;
        // Adding 4096, half of 8192, makes the later shift by 13 round to the nearest value.
        const int yy = cy * (Y - y0) + 4096;
        const int want[3] = {std::clamp((yy + cb * U) >> 13, 0, 255), std::clamp((yy + gv * V + gu * U) >> 13, 0, 255),
                             std::clamp((yy + cr * V) >> 13, 0, 255)};
        // RGB24 rows are 480 bytes, and each pixel is compared as blue, green, red, in the order
        // of want.
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[row * 480 + 3 * x + c] - want[c]));
      }
    EXPECT_EQ(worst, 0) << "scale " << scale;
  }
  ProjectLayout bright = LayoutFor(Progressive());
  // A gain of 256 doubles the luma: even YUY2 bytes are luma and saturate at 255, while odd chroma
  // bytes stay as they are.
  bright.luminanceLine = "Luminance=256,0";
  auto adjusted = Open(bright);
  ASSERT_TRUE(adjusted);
  const Frame doubled = Decode(*adjusted, 5);
  for (size_t i = 0; i < ref.size(); ++i) {
    if (i % 2 == 0)
      ASSERT_EQ(doubled[i], std::min(255, 2 * ref[i])) << i;
    else
      ASSERT_EQ(doubled[i], ref[i]) << i;
  }
}

TEST(D2VFrameAccess, TwoDecodersRunAtOnce) {
  // Each IDCT setting, 3 and 4, is decoded alone first; then both run at the same time on their
  // own threads and must give the same frames.
  std::vector<std::vector<Frame>> alone(2), together(2);
  for (int i = 0; i < 2; ++i) {
    ProjectLayout layout = LayoutFor(Progressive());
    layout.idct = 3 + i;
    auto d = Open(layout);
    ASSERT_TRUE(d);
    alone[i] = DecodeInOrder(*d, Forward(d->GetFrameCount()));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([i, &together] {
      ProjectLayout layout = LayoutFor(Progressive());
      layout.idct = 3 + i;
      auto d = Open(layout);
      // A thread cannot assert, so a failed open leaves its result empty, and the comparison below
      // then fails.
      if (d) together[i] = DecodeInOrder(*d, Forward(d->GetFrameCount()));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(together, alone);
}

}  // namespace
