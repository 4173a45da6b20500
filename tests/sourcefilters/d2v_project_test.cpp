// Project file reading: the text format, the frame list and the refusal of damaged projects and
// streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "tests/sourcefilters/d2v_fixture.h"

using namespace d2vtest;

namespace {

// A small valid stream shared by all tests of this file.
const std::string& StreamPath() {
  // Built once, on the first call, by a static initializer: 12 pictures of 32x32 in GOPs of 6 with
  // no B pictures, written as an elementary stream. Every later call returns the same path, so all
  // tests here read one file.
  static const std::string path = [] {
    EncodeOptions o;
    o.width = 32;
    o.height = 32;
    o.frames = 12;
    o.gop = 6;
    o.bFrames = 0;
    const std::string p = TempPath("project_stream.m2v");
    WriteFile(p, Encode(o).es);
    return p;
  }();
  return path;
}

// The default gives one flag per picture of the stream, all 2, in a single GOP line. The tests
// expect 10 frames from these 12 pictures, because the last two pictures give no frame.
ProjectLayout BaseLayout(std::vector<int> flags = std::vector<int>(12, 2)) {
  ProjectLayout s;
  s.files = {StreamPath()};
  GopLine g;
  g.flags = std::move(flags);
  s.gops = {g};
  return s;
}

// The text goes to a temp file named after `name`, so calls with the default name overwrite one
// another's project. The large projects of TablesHaveTheirLimits pass their own names. Returns
// true only when OpenProject returns nonzero.
bool OpenText(CD2VDecoder& d, const std::string& text, const std::string& name = "p") {
  const std::string path = TempPath(name + ".d2v");
  WriteText(path, text);
  return d.OpenProject(path.c_str(), TRUE) != FALSE;
}

using FrameList = std::vector<std::pair<uint32_t, uint32_t>>;
// Reduces each entry to its (top, bottom) picture pair, so that whole frame lists compare in one
// EXPECT_EQ. The share flags are read from GetFrames directly where a test needs them.
FrameList Frames(const CD2VDecoder& d) {
  FrameList out;
  for (const D2V_FRAME_ENTRY& f : d.GetFrames()) out.emplace_back(f.topPicture, f.bottomPicture);
  return out;
}

// Only the first occurrence is replaced. A missing pattern records a nonfatal failure naming the
// pattern and returns the text unchanged, so a variant that does not apply cannot pass silently as
// the base text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(D2VProject, LayoutVariantsReadTheSame) {
  const std::string base = ProjectText(BaseLayout());
  CD2VDecoder reference;
  ASSERT_TRUE(OpenText(reference, base));
  // 12 pictures give 10 frames. GetPictureCount still counts all 12, since the trimmed pictures
  // stay in the project's table.
  EXPECT_EQ(reference.GetFrameCount(), 10u);
  EXPECT_EQ(reference.GetFrameRate(), 25000);
  EXPECT_EQ(reference.GetClipWidth(), 32);
  EXPECT_EQ(reference.GetPictureCount(), 12u);

  std::string crlf;
  // Puts a '\r' before every '\n', so each line ends in "\r\n".
  for (char c : base) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string spread = base;  // every flag on its own line, with blank lines between
  // Splits the GOP line's leading fields and first flags over several lines, with a blank line and
  // an indent, so the reader must accept any run of whitespace between the numbers.
  spread = Replace(spread, "7 0 0 2 2 2", "7\n0\n0\n\n2\n2\n   2");
  const std::vector<std::string> variants = {
      Replace(base, "iDCT_Algorithm", "\n\n   \niDCT_Algorithm"),  // blank lines before a keyword
      Replace(base, "Frame_Rate", "    Frame_Rate"),               // leading blanks
      Replace(base, "\n9\n", "\n"),                                // no end token
      crlf,
      spread,
  };
  // Every variant must give exactly the reference frame list; the index tags any failure.
  for (size_t i = 0; i < variants.size(); ++i) {
    CD2VDecoder d;
    ASSERT_TRUE(OpenText(d, variants[i])) << i;
    EXPECT_EQ(Frames(d), Frames(reference)) << i;
    EXPECT_EQ(d.GetPictureCount(), 12u) << i;
  }
}

TEST(D2VProject, LuminanceForms) {
  struct Case {
    const char* line;
    bool opens;
    bool adjusted;
  } cases[] = {
      {"Luminance=128,0", true, false},       {"Luminance=128,1", true, true}, {"Luminance=256,0", true, true},
      {"Luminance_Filter=5,-7", true, false}, {"Luminance=128", false, false}, {"Lumi=128,0", false, false},
  };
  // Each line replaces the project's luminance line. "128,0" and "Luminance_Filter=5,-7" open
  // unadjusted, "128,1" and "256,0" open adjusted, and a single value or a misspelt key refuses
  // the whole project.
  for (const Case& c : cases) {
    ProjectLayout s = BaseLayout();
    s.luminanceLine = c.line;
    CD2VDecoder d;
    EXPECT_EQ(OpenText(d, ProjectText(s)), c.opens) << c.line;
    if (c.opens) {
      EXPECT_EQ(d.IsLuminanceAdjusted(), c.adjusted) << c.line;
    }
  }
}

TEST(D2VProject, RepeatFlagsBuildFieldFrames) {
  ProjectLayout s = BaseLayout({3, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  CD2VDecoder d;
  ASSERT_TRUE(OpenText(d, ProjectText(s)));
  const FrameList f = Frames(d);
  ASSERT_GE(f.size(), 5u);
  // Worked trace of flags 3, 0, 1, 2: picture 0 fills frame 0 and the top of frame 1. Picture 1
  // gives the bottom of frame 1 and the top of frame 2. Picture 2 gives the bottom of frame 2 and
  // all of frame 3. Picture 3 alone makes frame 4.
  EXPECT_EQ(FrameList(f.begin(), f.begin() + 5), (FrameList{{0, 0}, {0, 1}, {1, 2}, {2, 2}, {3, 3}}));
  const auto& e = d.GetFrames();
  EXPECT_TRUE(e[0].sharesWithNext && e[1].sharesWithPrevious && e[1].sharesWithNext);
  EXPECT_TRUE(e[3].sharesWithPrevious && !e[3].sharesWithNext && !e[4].sharesWithPrevious);
  // Frames 1 and 2 mix two pictures. In FilmRuleDropsAndRepeats every frame has equal halves, and
  // there the answer is true.
  EXPECT_FALSE(d.IsSinglePicture());
  EXPECT_TRUE(d.IsFirstFieldTop());
  // The last two pictures (10 and 11) never appear.
  for (const auto& [top, bottom] : f) EXPECT_TRUE(top < 10 && bottom < 10);
}

TEST(D2VProject, FilmRuleDropsAndRepeats) {
  ProjectLayout s = BaseLayout(std::vector<int>(20, 0));
  s.fieldOperation = 1;
  CD2VDecoder plain;
  ASSERT_TRUE(OpenText(plain, ProjectText(s)));
  // The 3rd, 8th, 13th and 18th pictures (2, 7, 12, 17) give no frame; pictures 18 and 19 are trimmed.
  FrameList expected;
  // 18 kept pictures minus the 4 dropped give 14 frames. With every flag 1, the same four pictures
  // appear twice instead, giving 22 frames.
  for (uint32_t p = 0; p < 18; ++p)
    if (p != 2 && p != 7 && p != 12 && p != 17) expected.emplace_back(p, p);
  EXPECT_EQ(Frames(plain), expected);
  EXPECT_TRUE(plain.IsSinglePicture());

  s.gops[0].flags = std::vector<int>(20, 1);
  CD2VDecoder repeated;
  ASSERT_TRUE(OpenText(repeated, ProjectText(s)));
  expected.clear();
  for (uint32_t p = 0; p < 18; ++p) {
    expected.emplace_back(p, p);
    if (p == 2 || p == 7 || p == 12 || p == 17) expected.emplace_back(p, p);
  }
  EXPECT_EQ(Frames(repeated), expected);
}

TEST(D2VProject, FieldShiftTakesTheNextFramesField) {
  ProjectLayout s = BaseLayout({3, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  CD2VDecoder unshifted;
  ASSERT_TRUE(OpenText(unshifted, ProjectText(s)));
  s.fieldOperation = 2;
  CD2VDecoder shifted;
  ASSERT_TRUE(OpenText(shifted, ProjectText(s)));
  EXPECT_FALSE(shifted.IsFirstFieldTop());
  const FrameList a = Frames(unshifted), b = Frames(shifted);
  ASSERT_FALSE(b.empty());
  // Shifted frame k takes its top field from unshifted frame k+1 and keeps its own bottom field.
  // The last shifted frame is skipped because it has no following unshifted frame to compare with.
  for (size_t k = 0; k + 1 < b.size(); ++k) {
    EXPECT_EQ(b[k].first, a[k + 1].first) << k;
    EXPECT_EQ(b[k].second, a[k].second) << k;
  }
}

TEST(D2VProject, DamagedProjectsFailToOpen) {
  const std::string base = ProjectText(BaseLayout());
  const std::string longName(260, 'a');
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"signature", Replace(base, "DVD2AVIProjectFile", "DVD2AVIProjectFilf")},
      {"letters after signature", Replace(base, "DVD2AVIProjectFile\n", "DVD2AVIProjectFileXY\n")},
      {"file count 0", Replace(base, "File\n1\n", "File\n0\n")},
      {"file count 257", Replace(base, "File\n1\n", "File\n257\n")},
      {"name length 260", Replace(base, "File\n1\n", "File\n1\n260 " + longName + "\n")},
      {"missing file", Replace(base, StreamPath(), StreamPath() + ".none")},
      {"stream type", Replace(base, "Stream_Type=0,0,0", "Stream_Type=0")},
      {"idct", Replace(base, "iDCT_Algorithm=4", "iDCT=4")},
      // Only variants 1 to 4 transform the blocks; another number would show raw coefficients.
      {"idct 0", Replace(base, "iDCT_Algorithm=4", "iDCT_Algorithm=0")},
      {"idct 5", Replace(base, "iDCT_Algorithm=4", "iDCT_Algorithm=5")},
      {"idct negative", Replace(base, "iDCT_Algorithm=4", "iDCT_Algorithm=-1")},
      {"scale", Replace(base, "YUVRGB_Scale=1", "")},
      {"picture size", Replace(base, "Picture_Size=0,0,0,0,0,0", "Picture_Size=0,0,0,0")},
      {"field operation 3", Replace(base, "Field_Operation=0", "Field_Operation=3")},
      {"frame rate", Replace(base, "Frame_Rate=25000", "Frame_Rate=")},
      {"location", Replace(base, "Location=0,0,0,0", "Location=0,0")},
      {"file index", Replace(base, "7 0 0 ", "7 1 0 ")},
      {"negative file index", Replace(base, "7 0 0 ", "7 -1 0 ")},
      {"sector past the file", Replace(base, "7 0 0 ", "7 0 FFFFFF ")},
      {"flags before the first GOP", Replace(base, "7 0 0 ", "2 2 7 0 0 ")},
      {"two pictures", Replace(base, "7 0 0 2 2 2 2 2 2 2 2 2 2 2 2", "7 0 0 2 2")},
      {"no GOP", Replace(base, "7 0 0 2 2 2 2 2 2 2 2 2 2 2 2", "")},
      {"crop leaves nothing", Replace(base, "Picture_Size=0,0,0,0", "Picture_Size=16,16,0,0")},
      {"crop negative", Replace(base, "Picture_Size=0,0,0,0", "Picture_Size=-2,0,0,0")},
      {"odd left crop", Replace(base, "Picture_Size=0,0,0,0", "Picture_Size=0,0,1,1")},
      {"truncated", base.substr(0, base.find("Frame_Rate"))},
  };
  // After each refused open, DecodeFrame must still return false and CloseProject must be
  // callable. The buffer is 32 rows of 32 two-byte samples, at a pitch of 64.
  for (const Case& c : cases) {
    CD2VDecoder d;
    EXPECT_FALSE(OpenText(d, c.text)) << c.what;
    uint8_t frame[32 * 32 * 2];
    EXPECT_FALSE(d.DecodeFrame(frame, 0, 64)) << c.what;
    d.CloseProject();
  }
}

TEST(D2VProject, UndecodableStreamsFailToOpen) {
  EncodeOptions mpeg1;
  mpeg1.width = 32;
  mpeg1.height = 32;
  mpeg1.frames = 6;
  mpeg1.mpeg1 = true;
  const EncodedStream m1 = Encode(mpeg1);

  std::vector<uint8_t> es = Encode([] {
                              EncodeOptions o;
                              o.width = 32;
                              o.height = 32;
                              o.frames = 6;
                              return o;
                            }())
                                .es;
  // The sequence extension follows the 12-byte sequence header (no matrices here).
  auto patched = [&](auto change) {
    std::vector<uint8_t> b = es;
    change(b);
    return b;
  };
  // Offset 15 holds the last start-code byte of the sequence extension. Byte 17 carries the
  // extension's chroma format in bits 0x06. Bytes 4 to 6 of the sequence header hold the 12-bit
  // width and the 12-bit height, which the width and height cases clear.
  ASSERT_EQ(es[12 + 3], 0xB5);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int streamType;
  } cases[] = {
      {"no sequence header", std::vector<uint8_t>(5000, 0x47), 0},
      {"empty file", {}, 0},
      {"MPEG-1 video", m1.es, 0},
      {"MPEG-1 system stream", MuxProgramStream(m1, "mpeg"), 1},
      {"elementary stream read as program stream", es, 1},
      {"chroma format 4:4:4", patched([](std::vector<uint8_t>& b) { b[12 + 5] |= 0x06; }), 0},
      {"chroma format 0", patched([](std::vector<uint8_t>& b) { b[12 + 5] &= ~0x06; }), 0},
      {"width 0", patched([](std::vector<uint8_t>& b) {
         b[4] = 0;
         b[5] &= 0x0F;
       }),
       0},
      {"height 0", patched([](std::vector<uint8_t>& b) {
         b[5] &= 0xF0;
         b[6] = 0;
       }),
       0},
  };
  for (const Case& c : cases) {
    // The case's index in the array names its file, so no case reads another's stream.
    const std::string path = TempPath(std::string("bad_stream_") + std::to_string(&c - cases) + ".mpg");
    WriteFile(path, c.bytes);
    ProjectLayout s = BaseLayout();
    s.files = {path};
    s.streamType = c.streamType;
    // The empty file has no sectors, so the GOP points at sector 0 and the refusal cannot rest on
    // the sector check alone.
    if (c.bytes.empty()) s.gops[0].sector = 0;
    CD2VDecoder d;
    EXPECT_FALSE(OpenText(d, ProjectText(s))) << c.what;
  }
}

TEST(D2VProject, TablesHaveTheirLimits) {
  const std::string base = ProjectText(BaseLayout());
  // `head` is everything before the first GOP line, so the appended lines form the whole GOP
  // table.
  const std::string head = base.substr(0, base.find("7 0 0"));
  std::string gops = head;
  // 1000001 one-picture GOP lines: one more than the table holds.
  for (int i = 0; i <= 1000000; ++i) gops += "7 0 0 2\n";  // one GOP more than the table holds
  CD2VDecoder tooManyGops;
  EXPECT_FALSE(OpenText(tooManyGops, gops, "gops"));
  std::string frames = head + "7 0 0";
  for (int i = 0; i < 1000003; ++i) frames += " 2";  // one frame more than the list holds
  CD2VDecoder tooManyFrames;
  EXPECT_FALSE(OpenText(tooManyFrames, frames, "frames"));
  std::string enough = head + "7 0 0";
  // 1000002 flags give 1000000 frames, the largest list that opens, after the last two pictures
  // are trimmed. Adding one more flag, 1000003 in all, is refused.
  for (int i = 0; i < 1000002; ++i) enough += " 2";
  CD2VDecoder full;
  EXPECT_TRUE(OpenText(full, enough, "full"));
  EXPECT_EQ(full.GetFrameCount(), 1000000u);
}

TEST(D2VProject, CloseIsSafeWithoutOpen) {
  CD2VDecoder d;
  // A second close and a decode must both be harmless on a decoder that never opened a project;
  // the decode must return false.
  d.CloseProject();
  d.CloseProject();
  uint8_t frame[16];
  EXPECT_FALSE(d.DecodeFrame(frame, 0, 8));
}

}  // namespace
