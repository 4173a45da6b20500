// Stream syntax that FFmpeg's encoder never produces (field pictures, field and 16x8 prediction in
// field pictures, dual prime in frame and field pictures, skipped macroblocks in P and B
// pictures), written by a small bit stream writer and decoded by both decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "sourcefilters/d2v/D2VDecoder.h"
#include "tests/sourcefilters/d2v_fixture.h"

using namespace d2vtest;

namespace {

class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      cur_ = static_cast<uint8_t>((cur_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) Flush();
    }
  }
  void Code(const char* bits) {
    for (const char* b = bits; *b; ++b) Put(*b == '1', 1);
  }
  void StartCode(uint32_t code) {
    while (used_) Put(0, 1);
    Put(0x000001, 24);
    Put(code, 8);
  }
  std::vector<uint8_t> Finish() {
    while (used_) Put(0, 1);
    return bytes_;
  }

 private:
  void Flush() {
    bytes_.push_back(cur_);
    cur_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t> bytes_;
  uint8_t cur_ = 0;
  int used_ = 0;
};

constexpr int kSize = 64, kMbs = kSize / 16;
enum Structure { kTop = 1, kBottom = 2, kFrame = 3 };

// Writes macroblock syntax with the predictors the standard keeps.
class StreamWriter {
 public:
  BitWriter w;

  void Sequence() {
    w.StartCode(0xB3);
    w.Put(kSize, 12);
    w.Put(kSize, 12);
    w.Put(1, 4);  // square pixels
    w.Put(3, 4);  // 25 frames per second
    w.Put(0x3FFFF, 18);
    w.Put(1, 1);
    w.Put(112, 10);
    w.Put(0, 3);  // constrained, no matrices
    w.StartCode(0xB5);
    w.Put(1, 4);
    w.Put(0x48, 8);  // main profile, main level
    w.Put(0, 1);     // interlaced sequence
    w.Put(1, 2);     // 4:2:0
    w.Put(0, 4);
    w.Put(0, 12);
    w.Put(1, 1);
    w.Put(0, 8);
    w.Put(0, 1);
    w.Put(0, 7);
    w.StartCode(0xB8);
    w.Put(1 << 12, 25);  // time code with its marker bit
    w.Put(1, 1);         // closed GOP
    w.Put(0, 1);
  }

  void Picture(int temporalReference, int type, Structure structure, bool framePredFrameDct) {
    type_ = type;
    structure_ = structure;
    w.StartCode(0x00);
    w.Put(temporalReference, 10);
    w.Put(type, 3);
    w.Put(0xFFFF, 16);
    if (type >= 2) w.Put(7, 4);  // full_pel 0, f_code 7 (MPEG-1 fields, unused)
    if (type == 3) w.Put(7, 4);
    w.Put(0, 1);
    w.StartCode(0xB5);
    w.Put(8, 4);
    const int f = type == 1 ? 15 : 1;  // f_code 1 for the directions in use
    w.Put(f, 4);
    w.Put(f, 4);
    w.Put(type == 3 ? 1 : 15, 4);
    w.Put(type == 3 ? 1 : 15, 4);
    w.Put(0, 2);  // 8-bit DC
    w.Put(structure, 2);
    w.Put(1, 1);  // top field first
    w.Put(framePredFrameDct, 1);
    w.Put(0, 5);  // no concealment, linear q, B.14, zigzag, no repeat
    w.Put(0, 1);  // chroma_420_type
    w.Put(0, 1);  // progressive_frame
    w.Put(0, 1);
  }

  void Slice(int row) {
    w.StartCode(0x01 + row);
    w.Put(8, 5);  // quantiser_scale_code
    w.Put(0, 1);
    dc_[0] = dc_[1] = dc_[2] = 128;
    ResetVectors();
  }

  void Increment(int n) {
    static const char* kCodes[] = {"", "1", "011", "010", "0011", "0010", "00011", "00010", "0000111", "0000110"};
    ASSERT_LE(n, 9);
    w.Code(kCodes[n]);
    if (n > 1 && type_ == 2) ResetVectors();  // skipped P macroblocks reset the predictors
  }

  // An intra macroblock whose six blocks are flat (DC only).
  void IntraMb(const int dc[6]) {
    w.Code(type_ == 1 ? "1" : "00011");
    if (structure_ == kFrame && !framePred_) w.Put(0, 1);  // dct_type (frame pictures without frame-only prediction)
    for (int b = 0; b < 6; ++b) {
      const int cc = b < 4 ? 0 : b - 3;
      const int diff = dc[b] - dc_[cc];
      dc_[cc] = dc[b];
      PutDc(diff, cc == 0);
      w.Code("10");  // end of block
    }
    ResetVectors();
  }

  // An intra macroblock of flat blocks (DC 128) whose luma blocks also carry one escape-coded
  // coefficient: a 6-bit run and the 12-bit level field as it is written.
  void IntraMbWithEscape(int run, int levelField) {
    w.Code(type_ == 1 ? "1" : "00011");
    if (structure_ == kFrame && !framePred_) w.Put(0, 1);
    for (int b = 0; b < 6; ++b) {
      const int cc = b < 4 ? 0 : b - 3;
      PutDc(128 - dc_[cc], b < 4);
      dc_[cc] = 128;
      if (b < 4) {
        w.Code("000001");
        w.Put(static_cast<uint32_t>(run), 6);
        w.Put(static_cast<uint32_t>(levelField), 12);
      }
      w.Code("10");  // end of block
    }
    ResetVectors();
  }

  // A forward-predicted macroblock without residual; vectors in half samples, field selects
  // per vector. motionType: frame pictures 1 field, 2 frame, 3 dual prime; field pictures
  // 1 field, 2 16x8, 3 dual prime.
  void ForwardMb(int motionType, const std::vector<std::array<int, 2>>& vectors, const std::vector<int>& selects,
                 const std::array<int, 2>& dmv = {0, 0}) {
    w.Code(type_ == 2 ? "001" : "0010");  // MC, not coded
    if (!(structure_ == kFrame && framePred_)) w.Put(motionType, 2);
    const bool frame = structure_ == kFrame;
    const int count = (frame && motionType == 1) || (!frame && motionType == 2) ? 2 : 1;
    const bool fieldFormat = !(frame && motionType == 2), dual = motionType == 3;
    for (int r = 0; r < count; ++r) {
      if (fieldFormat && !dual) w.Put(selects[r], 1);
      // Horizontal.
      PutMotion(vectors[r][0] - pmv_[r][0]);
      pmv_[r][0] = vectors[r][0];
      if (dual) PutDmv(dmv[0]);
      // Vertical: field vectors of frame pictures are predicted from half the predictor.
      const bool scaled = fieldFormat && frame;
      const int pred = scaled ? pmv_[r][1] >> 1 : pmv_[r][1];
      PutMotion(vectors[r][1] - pred);
      pmv_[r][1] = scaled ? vectors[r][1] * 2 : vectors[r][1];
      if (dual) PutDmv(dmv[1]);
    }
    if (count == 1) pmv_[1][0] = pmv_[0][0], pmv_[1][1] = pmv_[0][1];
    dc_[0] = dc_[1] = dc_[2] = 128;
  }

  void SetFramePred(bool on) { framePred_ = on; }
  void ResetVectors() { pmv_[0][0] = pmv_[0][1] = pmv_[1][0] = pmv_[1][1] = 0; }

 private:
  void PutDc(int diff, bool luma) {
    int size = 0;
    for (int a = std::abs(diff); a; a >>= 1) ++size;
    static const char* kLuma[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"};
    static const char* kChroma[] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110"};
    w.Code(luma ? kLuma[size] : kChroma[size]);
    if (size) w.Put(diff > 0 ? diff : diff + (1 << size) - 1, size);
  }
  void PutMotion(int delta) {  // f_code 1: motion_code is the delta itself
    static const char* kCodes[] = {"1",         "01",         "001",       "0001",      "000011",
                                   "0000101",   "0000100",    "0000011",   "000001011", "000001010",
                                   "000001001", "0000010001", "0000010000"};
    ASSERT_LE(std::abs(delta), 12);
    w.Code(kCodes[std::abs(delta)]);
    if (delta) w.Put(delta < 0, 1);
  }
  void PutDmv(int d) { w.Code(d == 0 ? "0" : d > 0 ? "10" : "11"); }

  int type_ = 1;
  Structure structure_ = kFrame;
  bool framePred_ = true;
  int dc_[3] = {128, 128, 128};
  int pmv_[2][2] = {};
};

// A varied flat-block picture, so that interpolation between blocks shows.
void WriteIntraFrame(StreamWriter& s) {
  s.Picture(0, 1, kFrame, true);
  s.SetFramePred(true);
  for (int row = 0; row < kMbs; ++row) {
    s.Slice(row);
    for (int col = 0; col < kMbs; ++col) {
      int dc[6];
      for (int b = 0; b < 6; ++b) dc[b] = 40 + (col * 37 + row * 53 + b * 19 + (b & 1) * 61) % 180;
      s.Increment(1);
      s.IntraMb(dc);
    }
  }
}

// Vectors point into the picture (the standard forbids others): right and down on the left and
// top, left and up on the right and bottom.
std::vector<uint8_t> BuildStream(bool dropSlice, bool outward = false) {
  StreamWriter s;
  s.Sequence();
  WriteIntraFrame(s);  // I, display 0
  auto in = [outward](int col) { return (col < 2 ? 1 : -1) * (outward ? -1 : 1); };

  // P field pair, display 1: field prediction, 16x8, dual prime and field selection; the bottom
  // field also predicts from the top field of its own frame.
  for (Structure field : {kTop, kBottom}) {
    s.Picture(1, 2, field, false);
    s.SetFramePred(false);
    for (int row = 0; row < kMbs / 2; ++row) {
      const int sy = row == 0 ? 1 : -1;
      s.Slice(row);
      s.Increment(1);
      s.ForwardMb(1, {{{3 * in(0), 3 * sy}}}, {field == kTop ? 1 : 0});  // opposite parity
      s.Increment(1);
      s.ForwardMb(2, {{{5 * in(1), 2 * sy}}, {{4 * in(1), sy}}}, {0, 1});  // 16x8
      s.Increment(1);
      s.ForwardMb(3, {{{2 * in(2), 2 * sy}}}, {}, {{in(2), sy}});  // dual prime
      s.Increment(1);
      s.ForwardMb(1, {{{in(3), sy}}}, {field == kTop ? 0 : 1});
    }
  }
  // P frame, display 4: field prediction and dual prime in a frame picture, a skipped macroblock.
  s.Picture(4, 2, kFrame, false);
  s.SetFramePred(false);
  for (int row = 0; row < kMbs; ++row) {
    const int sy = row < 2 ? 1 : -1;
    s.Slice(row);
    s.Increment(1);
    s.ForwardMb(1, {{{3, 2 * sy}}, {{2, 5 * sy}}}, {1, 0});
    s.Increment(1);
    s.ForwardMb(3, {{{4, 2 * sy}}}, {}, {{1, sy}});
    s.Increment(2);  // one skipped macroblock, then a coded one
    s.ForwardMb(2, {{{-3, sy}}}, {});
  }
  // B frames, display 2 and 3: skipped macroblocks repeat the previous vector and direction.
  // With dropSlice the first one loses its last slice: the second must still decode.
  for (int tr : {2, 3}) {
    s.Picture(tr, 3, kFrame, true);
    s.SetFramePred(true);
    const int rows = dropSlice && tr == 2 ? kMbs - 1 : kMbs;
    for (int row = 0; row < rows; ++row) {
      const int sy = row < 2 ? 1 : -1;
      s.Slice(row);
      s.Increment(1);
      s.ForwardMb(2, {{{5 - tr, 3 * sy}}}, {});
      s.Increment(3);  // two skipped
      s.ForwardMb(2, {{{-1, 2 * sy}}}, {});
    }
  }
  // Two more pictures so that the frames above are not the project's last two.
  for (int tr : {5, 6}) {
    s.Picture(tr, 2, kFrame, true);
    s.SetFramePred(true);
    for (int row = 0; row < kMbs; ++row) {
      s.Slice(row);
      s.Increment(1);
      s.ForwardMb(2, {{{0, 0}}}, {});
      s.Increment(3);
      s.ForwardMb(2, {{{-1, 0}}}, {});
    }
  }
  std::vector<uint8_t> bytes = s.w.Finish();
  const uint8_t end[4] = {0, 0, 1, 0xB7};
  bytes.insert(bytes.end(), end, end + 4);
  return bytes;
}

// FFmpeg's decode, with its parser cutting the stream into pictures.
std::vector<Picture> FFmpegDecode(const std::vector<uint8_t>& es) {
  EncodedStream stream;
  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
  AVCodecContext* c = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO));
  const uint8_t* data = es.data();
  int left = static_cast<int>(es.size());
  for (bool flushing = false;;) {
    uint8_t* out = nullptr;
    int outSize = 0;
    const int used = av_parser_parse2(parser, c, &out, &outSize, flushing ? nullptr : data, flushing ? 0 : left,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (!flushing) {
      data += used;
      left -= used;
    }
    if (outSize > 0) {
      Packet p;
      p.data.assign(out, out + outSize);
      stream.packets.push_back(p);
    }
    if (flushing && outSize == 0) break;
    if (left == 0) flushing = true;
  }
  av_parser_close(parser);
  avcodec_free_context(&c);
  return DecodeReference(stream);
}

// Decodes the stream through a project and compares each frame with FFmpeg's; rows from
// firstUnchecked of frame uncheckedFrame are left out.
void ExpectSameAsFFmpeg(const std::vector<uint8_t>& es, int uncheckedFrame, int firstUnchecked) {
  const std::vector<Picture> reference = FFmpegDecode(es);
  ASSERT_EQ(reference.size(), 7u);
  const ScanResult scan = ScanStream(es, false);
  ASSERT_EQ(ProgressiveFlags(scan).size(), 7u);
  ProjectLayout layout;
  layout.files = {TempPath("syntax.m2v")};
  WriteFile(layout.files[0], es);
  layout.gops = GopLinesFrom(scan);
  const int crop[4] = {0, 0, 0, 0};
  for (int idct : {1, 4}) {
    layout.idct = idct;
    const std::string project = TempPath("syntax.d2v");
    WriteText(project, ProjectText(layout));
    CD2VDecoder d;
    ASSERT_TRUE(d.OpenProject(project.c_str(), TRUE));
    ASSERT_EQ(d.GetFrameCount(), 5u);
    for (uint32_t n = 0; n < 5; ++n) {
      std::vector<uint8_t> frame(kSize * kSize * 2);
      ASSERT_TRUE(d.DecodeFrame(frame.data(), n, kSize * 2));
      std::vector<uint8_t> want = ExpectedYUY2(reference[n], false, crop);
      if (static_cast<int>(n) == uncheckedFrame) {
        frame.resize(static_cast<size_t>(firstUnchecked) * kSize * 2);
        want.resize(frame.size());
      }
      const PlaneDiff diff = CompareYUY2(frame, want);
      for (int plane = 0; plane < 3; ++plane)
        EXPECT_EQ(diff.maxDiff[plane], 0) << "idct " << idct << " frame " << n << " plane " << plane;
    }
  }
}

TEST(D2VSyntax, FieldPicturesDualPrimeSixteenByEightAndSkips) { ExpectSameAsFFmpeg(BuildStream(false), -1, 0); }

TEST(D2VSyntax, APictureThatEndsEarlyDoesNotSwallowTheNext) {
  // The first B picture lacks its last macroblock row. FFmpeg conceals the gap and smooths the
  // rows around it, so that picture is compared above those rows only.
  ExpectSameAsFFmpeg(BuildStream(true), 2, 28);
}

// The luma of an intra block through the reference transform (variant 4), as it is stored.
std::array<int, 64> ReferenceIntraLuma(const std::array<int, 64>& coefficients) {
  const double pi = std::acos(-1.0);
  auto c = [pi](int k, int n) { return (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * pi / 16); };
  std::array<int, 64> out{};
  for (int m = 0; m < 8; ++m)
    for (int n = 0; n < 8; ++n) {
      double s = 0;
      for (int k = 0; k < 8; ++k)
        for (int l = 0; l < 8; ++l) s += c(k, m) * c(l, n) * coefficients[static_cast<size_t>(k * 8 + l)];
      const int v = static_cast<int>(std::clamp(std::floor(s + 0.5), -256.0, 255.0)) + 128;
      out[static_cast<size_t>(m * 8 + n)] = std::clamp(v, 0, 255);
    }
  return out;
}

TEST(D2VSyntax, CoefficientsAreNotSaturatedButMismatchControlled) {
  // Intra blocks at quantiser scale 16 with the default matrix: the coefficient after the DC
  // (weight 16) becomes 16 x level, kept as a 16-bit number. Escape levels 0 and 2048, which the
  // standard forbids, are decoded like any other. The DC is 0, so every sum is even and the last
  // coefficient is toggled.
  struct Case {
    const char* what;
    int levelField;
    int coefficient;
  };
  const Case cases[] = {
      {"level 1: mismatch control", 1, 16},  // without the toggle, 12 samples differ
      {"level 160: no saturation", 160, 2560},
      {"escape level 0", 0, 0},
      {"escape level -2048", 2048, -32768},
  };
  for (const Case& c : cases) {
    StreamWriter s;
    s.Sequence();
    for (int picture = 0; picture < 3; ++picture) {
      s.Picture(picture, 1, kFrame, true);
      s.SetFramePred(true);
      for (int row = 0; row < kMbs; ++row) {
        s.Slice(row);
        for (int col = 0; col < kMbs; ++col) {
          s.Increment(1);
          s.IntraMbWithEscape(0, c.levelField);
        }
      }
    }
    std::vector<uint8_t> es = s.w.Finish();
    const uint8_t end[4] = {0, 0, 1, 0xB7};
    es.insert(es.end(), end, end + 4);

    ProjectLayout layout;
    layout.files = {TempPath("coefficients.m2v")};
    WriteFile(layout.files[0], es);
    layout.gops = GopLinesFrom(ScanStream(es, false));
    layout.idct = 4;
    const std::string project = TempPath("coefficients.d2v");
    WriteText(project, ProjectText(layout));
    CD2VDecoder d;
    ASSERT_TRUE(d.OpenProject(project.c_str(), TRUE)) << c.what;
    ASSERT_GE(d.GetFrameCount(), 1u) << c.what;
    std::vector<uint8_t> frame(kSize * kSize * 2);
    ASSERT_TRUE(d.DecodeFrame(frame.data(), 0, kSize * 2)) << c.what;

    std::array<int, 64> coefficients{};
    coefficients[1] = c.coefficient;
    coefficients[63] = 1;
    const std::array<int, 64> want = ReferenceIntraLuma(coefficients);
    int differing = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) differing += frame[static_cast<size_t>(y * kSize * 2 + x * 2)] != want[y * 8 + x];
    EXPECT_EQ(differing, 0) << c.what;
  }
}

TEST(D2VSyntax, VectorsOutsideThePictureReadOnlyInside) {
  // The standard forbids them; damaged streams carry them. Reads are kept inside the reference.
  ProjectLayout layout;
  layout.files = {TempPath("outward.m2v")};
  const std::vector<uint8_t> es = BuildStream(false, true);
  WriteFile(layout.files[0], es);
  layout.gops = GopLinesFrom(ScanStream(es, false));
  const DecodeSummary s = DecodeEverything(ProjectText(layout), 1);
  EXPECT_TRUE(s.opened);
  EXPECT_EQ(s.failed, 0);
  EXPECT_EQ(s.faults, std::vector<std::string>{});
}

TEST(D2VSyntax, FlippedBytesInFieldPicturesNeverCrash) {
  const std::vector<uint8_t> es = BuildStream(false);
  ProjectLayout layout;
  layout.files = {TempPath("syntax_fuzz.m2v")};
  layout.gops = GopLinesFrom(ScanStream(es, false));
  layout.idct = 2;
  int decoded = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::vector<uint8_t> bytes = es;
    Damage(bytes, seed);
    WriteFile(layout.files[0], bytes);
    const DecodeSummary s = DecodeEverything(ProjectText(layout), seed);
    EXPECT_EQ(s.faults, std::vector<std::string>{}) << "seed " << seed;
    decoded += s.decoded;
  }
  EXPECT_GT(decoded, 0);  // the damage leaves most pictures decodable
}

}  // namespace
