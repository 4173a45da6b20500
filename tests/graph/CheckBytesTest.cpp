#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "graph/CheckBytes.h"
#include "platform/win/text.h"

namespace {

CSignatureMemory Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> v;
  for (int b : values) v.push_back(static_cast<BYTE>(b));
  return CSignatureMemory(std::move(v));
}

struct Case {
  const char* checkBytes;
  bool match;
};

}  // namespace

TEST(CheckBytes, FieldsAreSplitAtEveryCommaTrimmedAndKeptWhenEmpty) {
  EXPECT_EQ(SplitCheckBytesFields(" 0 , 4 ,, 52494646 "), (std::vector<std::string>{"0", "4", "", "52494646"}));
  EXPECT_EQ(SplitCheckBytesFields(""), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitCheckBytesFields(",,"), (std::vector<std::string>{"", "", ""}));
}

TEST(CheckBytes, TableOfWellFormedAndDamagedStrings) {
  // 1A 45 DF A3 00 11 AF 47 ... (16 bytes), last four bytes DE AD BE EF.
  const CSignatureMemory file =
      Bytes({0x1A, 0x45, 0xDF, 0xA3, 0x00, 0x11, 0xAF, 0x47, 0x10, 0x20, 0x30, 0x40, 0xDE, 0xAD, 0xBE, 0xEF});
  const Case cases[] = {
      {"0,4,,1A45DFA3", true},
      {"0,4,,1a45dfa3", true},
      {"0,4,,1A45DFA4", false},
      {"5,2,,11AF", true},    // empty mask compares in full
      {"5,2,F0,10AF", true},  // short mask padded with F
      {"5,2,F0,11AF", false},
      {"5,2,00FF,FFAF", false},  // masked value must equal the value itself
      {"5,2,00FF,00AF", true},
      {"5,2,FFFFFF,11AF", true},  // mask digits beyond the value mask nothing
      {"-4,4,,DEADBEEF", true},   // counted back from the end
      {"-16,1,,1A", true},
      {"-17,1,,1A", false},             // before the start of the file
      {"13,4,,ADBEEF00", false},        // runs past the end
      {"16,1,,00", false},              // starts at the end
      {"0,4,,1A45DFA3,7,1,,47", true},  // every group must match
      {"0,4,,1A45DFA3,7,1,,48", false},
      {"0,4,,1A45DFA3,7", false},  // a group left over
      {"", false},
      {"0,4,,", false},     // empty value
      {"0,1,,1A4", false},  // odd value length
      {"0,2,,1A", false},   // value length not 2 x cb
      {",1,,1A", false},    // empty offset
      {"0,,,1A", false},    // empty cb
      {"0,0,,", false},
      {"0,-1,,1A", false},
      {"0x0,1,,1A", false},                   // not decimal
      {"0,1,,1G", false},                     // not hex
      {"0,1,G0,1A", false},                   // mask not hex
      {"99999999999999999999,1,,1A", false},  // offset does not fit in 64 bits
      {"-9223372036854775808,1,,1A", false},
      {"9223372036854775807,1,,1A", false},
      {"0,4294967297,,1A", false},  // a count whose doubled length would wrap
      {"0,9223372036854775807,,1A", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchFileSignature(file, c.checkBytes), c.match) << c.checkBytes;
}

TEST(CheckBytes, TransportStreamSyncBytesOnAFile) {
  std::vector<BYTE> bytes(600, 0);
  bytes[0] = bytes[188] = bytes[376] = 0x47;
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "scissel-checkbytes-ts.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  auto file = CSignatureFile::Open(path.wstring());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 600);
  EXPECT_TRUE(MatchFileSignature(*file, "0,1,,47,188,1,,47,376,1,,47"));
  EXPECT_FALSE(MatchFileSignature(*file, "4,1,,47,196,1,,47,388,1,,47"));
  EXPECT_TRUE(MatchFileSignature(*file, "-600,1,,47"));
  EXPECT_FALSE(MatchFileSignature(*file, "599,2,,0000"));
  file.reset();
  std::filesystem::remove(path);
  EXPECT_FALSE(CSignatureFile::Open(path.wstring()));
  EXPECT_FALSE(CSignatureFile::Open(std::filesystem::temp_directory_path().wstring()));  // a folder
}

TEST(CheckBytes, RandomStringsNeverCrashOrMatchOutsideTheBytes) {
  // Strings built from the characters that matter, over a tiny file: whatever matches must lie
  // inside the four bytes.
  const CSignatureMemory file = Bytes({0x00, 0x01, 0x02, 0x03});
  const std::string alphabet = "0123456789-,Ff ";
  std::mt19937 rng(1234);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    const int length = static_cast<int>(rng() % 24);
    for (int j = 0; j < length; ++j) s += alphabet[rng() % alphabet.size()];
    (void)MatchFileSignature(file, s);
  }
  EXPECT_FALSE(MatchFileSignature(file, "3,2,,0300"));
  EXPECT_TRUE(MatchFileSignature(file, "3,1,,03"));
}
