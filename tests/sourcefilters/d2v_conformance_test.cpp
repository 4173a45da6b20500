// Decodes streams made by FFmpeg's MPEG-2 encoder through a project file and compares every frame
// with FFmpeg's own decode of the same stream, and pins the decoder's exact output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "tests/sourcefilters/d2v_fixture.h"

using namespace d2vtest;

namespace {

struct Variant {
  const char* name;
  EncodeOptions options;
};

EncodeOptions Progressive() { return EncodeOptions{}; }
EncodeOptions Interlaced() {
  EncodeOptions o;
  o.interlaced = true;
  o.alternateScan = true;
  o.intraVlc = true;
  o.nonLinearQuant = true;
  o.dcPrecisionBits = 10;
  return o;
}
EncodeOptions Yuv422() {
  EncodeOptions o;
  o.yuv422 = true;
  return o;
}
EncodeOptions NoBFrames() {
  EncodeOptions o;
  o.bFrames = 0;
  return o;
}
EncodeOptions AllIntra() {
  EncodeOptions o;
  o.gop = 1;
  o.bFrames = 0;
  o.frames = 12;
  return o;
}
EncodeOptions Tall() {
  EncodeOptions o;
  o.width = 32;
  o.height = 2880;
  o.frames = 4;
  o.gop = 12;
  o.bFrames = 0;
  return o;
}

// One stream written as a file, scanned, with FFmpeg's pictures as the reference.
struct Fixture {
  EncodedStream stream;
  std::vector<Picture> reference;
  std::string path;
  ScanResult scan;
  bool programStream = false;

  Fixture(const std::string& name, const EncodeOptions& options, bool ps) : programStream(ps) {
    stream = Encode(options);
    reference = DecodeReference(stream);
    std::vector<uint8_t> bytes = ps ? MuxProgramStream(stream, "vob") : stream.es;
    path = TempPath(name + (ps ? ".vob" : ".m2v"));
    WriteFile(path, bytes);
    scan = ScanStream(bytes, ps);
  }

  ProjectLayout Project(int idct) const {
    ProjectLayout layout;
    layout.files = {path};
    layout.streamType = programStream ? 1 : 0;
    layout.idct = idct;
    layout.gops = GopLinesFrom(scan);
    return layout;
  }

  std::vector<uint8_t> Expected(int picture, const int crop[4]) const {
    const std::vector<int> progressive = ProgressiveFlags(scan);
    return ExpectedYUY2(reference.at(picture), progressive.at(picture) != 0, crop);
  }
};

std::unique_ptr<CD2VDecoder> Open(const ProjectLayout& layout, const std::string& name) {
  const std::string project = TempPath(name + ".d2v");
  WriteText(project, ProjectText(layout));
  auto decoder = std::make_unique<CD2VDecoder>();
  if (!decoder->OpenProject(project.c_str(), TRUE)) return nullptr;
  return decoder;
}

std::vector<uint8_t> DecodeOne(CD2VDecoder& d, uint32_t n) {
  std::vector<uint8_t> frame(static_cast<size_t>(d.GetClipWidth()) * d.GetClipHeight() * 2, 0xAA);
  EXPECT_TRUE(d.DecodeFrame(frame.data(), n, d.GetClipWidth() * 2));
  return frame;
}

void ExpectClose(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const std::string& what) {
  const PlaneDiff diff = CompareYUY2(got, want);
  for (int p = 0; p < 3; ++p) {
    EXPECT_GE(diff.psnr[p], kMinPsnr) << what << " plane " << p;
    EXPECT_LE(diff.maxDiff[p], kMaxLevelDiff) << what << " plane " << p;
  }
}

const int kNoCrop[4] = {0, 0, 0, 0};

class Conformance : public ::testing::TestWithParam<std::tuple<Variant, bool>> {};

TEST_P(Conformance, EveryFrameMatchesFFmpegForEveryIdct) {
  const Variant& v = std::get<0>(GetParam());
  const bool ps = std::get<1>(GetParam());
  const Fixture fx(v.name, v.options, ps);
  ASSERT_FALSE(fx.scan.gops.empty());
  ASSERT_EQ(ProgressiveFlags(fx.scan).size(), fx.reference.size());
  if (v.options.interlaced) {
    EXPECT_TRUE(fx.scan.alternateScan);
    EXPECT_TRUE(fx.scan.intraVlc);
    EXPECT_TRUE(fx.scan.nonLinearQuant);
    EXPECT_EQ(fx.scan.dcPrecision, 2);
  }
  for (int idct = 1; idct <= 4; ++idct) {
    auto d = Open(fx.Project(idct), std::string(v.name) + (ps ? "_ps" : "_es"));
    ASSERT_TRUE(d) << "idct " << idct;
    ASSERT_EQ(d->GetFrameCount(), fx.reference.size() - 2);
    ASSERT_EQ(d->GetClipWidth(), v.options.width);
    ASSERT_EQ(d->GetClipHeight(), v.options.height);
    for (uint32_t n = 0; n < d->GetFrameCount(); ++n)
      ExpectClose(DecodeOne(*d, n), fx.Expected(n, kNoCrop),
                  std::string(v.name) + " idct " + std::to_string(idct) + " frame " + std::to_string(n));
    // Playing in order seeks once, then continues the stream.
    EXPECT_EQ(d->GetStats().seeks, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Conformance,
                         ::testing::Combine(::testing::Values(Variant{"progressive", Progressive()},
                                                              Variant{"interlaced", Interlaced()},
                                                              Variant{"yuv422", Yuv422()}, Variant{"nob", NoBFrames()},
                                                              Variant{"intra", AllIntra()}, Variant{"tall", Tall()}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_ProgramStream" : "_Elementary");
                         });

// ---- exact output
// The comparison above allows small differences from FFmpeg (the transforms differ). This one
// hashes every byte of every decoded frame and compares with values recorded from a build known
// to be right, so that work on the transforms, the coefficient decoding or the prediction cannot
// change a single sample unseen.

uint64_t Fnv1a(uint64_t h, const uint8_t* p, size_t n, size_t step) {
  for (size_t i = 0; i < n; i += step) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
constexpr uint64_t kFnvStart = 1469598103934665603ull;

struct Hashes {
  uint64_t stream = 0, luma = 0, chroma = 0;
};

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

// Decodes every frame in order as YUY2: luma bytes and chroma bytes hashed apart.
Hashes DecodeHashes(const std::string& name, const EncodeOptions& options, bool programStream, int idct) {
  const EncodedStream stream = Encode(options);
  const std::vector<uint8_t> bytes = programStream ? MuxProgramStream(stream, "vob") : stream.es;
  Hashes h;
  h.stream = Fnv1a(kFnvStart, bytes.data(), bytes.size(), 1);
  ProjectLayout layout;
  layout.files = {TempPath(name + (programStream ? ".vob" : ".m2v"))};
  layout.streamType = programStream ? 1 : 0;
  layout.idct = idct;
  WriteFile(layout.files[0], bytes);
  layout.gops = GopLinesFrom(ScanStream(bytes, programStream));
  auto d = Open(layout, name);
  EXPECT_TRUE(d) << name;
  if (!d) return h;
  const int pitch = d->GetOutputRowBytes();
  std::vector<uint8_t> frame(static_cast<size_t>(pitch) * d->GetClipHeight());
  h.luma = h.chroma = kFnvStart;
  for (uint32_t n = 0; n < d->GetFrameCount(); ++n) {
    EXPECT_TRUE(d->DecodeFrame(frame.data(), n, pitch)) << name << " frame " << n;
    h.luma = Fnv1a(h.luma, frame.data(), frame.size(), 2);
    h.chroma = Fnv1a(h.chroma, frame.data() + 1, frame.size() - 1, 2);
  }
  return h;
}

TEST(D2VExactOutput, EveryFrameIsBitIdenticalToTheRecordedDecode) {
  // Chroma of interlaced 4:2:0 pictures is left out (0): it passes through the field-wise
  // vertical filter of the frame conversion, which has tests of its own.
  struct Case {
    const char* name;
    EncodeOptions options;
    bool programStream;
    int idct;
    Hashes want;
  };
  const Case cases[] = {
      {"exact_progressive_1", Progressive(), false, 1, {0xbcc2839fae46e6fb, 0x7d28a5ce83961ac5, 0xd61b6d838178eab0}},
      {"exact_progressive_3", Progressive(), false, 3, {0xbcc2839fae46e6fb, 0x39180b0b6642dcd1, 0x80a820f33fe960a6}},
      {"exact_interlaced_1", Interlaced(), true, 1, {0x1eff1f1d6f1d4130, 0xede186d2f8d45d7d, 0}},
      {"exact_interlaced_3", Interlaced(), true, 3, {0x1eff1f1d6f1d4130, 0x296809f08eade661, 0}},
      {"exact_yuv422_1", Yuv422(), false, 1, {0xf41781849bfe1b39, 0x7d28a5ce83961ac5, 0xd1856c90ed10066d}},
  };
  for (const Case& c : cases) {
    const Hashes got = DecodeHashes(c.name, c.options, c.programStream, c.idct);
    std::printf("%s: {%s, %s, %s}\n", c.name, Hex(got.stream).c_str(), Hex(got.luma).c_str(), Hex(got.chroma).c_str());
    // A different input means the fixture changed, not the decoder: record the values again
    // from a build whose decoder is known to be right.
    ASSERT_EQ(Hex(got.stream), Hex(c.want.stream)) << c.name << ": the generated stream changed";
    EXPECT_EQ(Hex(got.luma), Hex(c.want.luma)) << c.name << " luma";
    if (c.want.chroma) {
      EXPECT_EQ(Hex(got.chroma), Hex(c.want.chroma)) << c.name << " chroma";
    }
  }
}

}  // namespace
