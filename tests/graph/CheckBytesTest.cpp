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

namespace {

// Four bytes that answer any read, wherever it lies, and keep each one asked for: a match may only
// rest on reads inside them.
class CLenientBytes : public CSignatureSource {
 public:
  LONGLONG Size() const override { return 4; }
  bool Read(LONGLONG offset, BYTE* buffer, size_t count) const override {
    reads.push_back({offset, static_cast<LONGLONG>(count)});
    for (size_t i = 0; i < count; ++i) {
      const LONGLONG at = offset + static_cast<LONGLONG>(i);
      buffer[i] = at >= 0 && at < 4 ? static_cast<BYTE>(at) : 0;  // the bytes 00 01 02 03, zeros around
    }
    return true;
  }
  mutable std::vector<std::pair<LONGLONG, LONGLONG>> reads;
};

}  // namespace

TEST(CheckBytes, RandomStringsNeverCrashOrMatchOutsideTheBytes) {
  // Strings of groups built from the numbers, masks and values that matter, now and then a field of
  // random characters, over a tiny file: each is read only inside the four bytes, and matches
  // exactly when it matches the bytes alone.
  const CSignatureMemory file = Bytes({0x00, 0x01, 0x02, 0x03});
  const std::string alphabet = "0123456789-,Ff ";
  const std::vector<std::string> fields[4] = {
      {"0", "1", "2", "3", "4", "5", "-1", "-2", "-4", "-5", " 2 ", "+1"},
      {"0", "1", "2", "3", "4", "5", "-1"},
      {"", "F", "FF", "00", "0F", "f0", "FFFFFF"},
      {"00", "01", "02", "03", "0001", "0102", "0203", "0300", "000102", "00010203", "0", ""}};
  // Values whose length fits the count just chosen, so that more groups get as far as the bytes.
  const std::vector<std::string> valueOfLength[4] = {{""}, {"00", "01", "02", "03"}, {"0001", "0102", "0203", "0300"}, {"000102", "010203"}};
  std::mt19937 rng(1234);
  int readsMade = 0, matches = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    // Fields: mostly one or two whole groups, now and then a group short or one left over.
    const int count = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 9) : 4 * (1 + static_cast<int>(rng() % 2));
    std::string countField;
    for (int f = 0; f < count; ++f) {
      if (f) s += ',';
      std::string field;
      if (rng() % 8 == 0) {
        for (int j = static_cast<int>(rng() % 4); j > 0; --j) field += alphabet[rng() % alphabet.size()];
      } else if (f % 4 == 3 && countField.size() == 1 && countField[0] >= '1' && countField[0] <= '3' &&
                 rng() % 2 == 0) {
        // A count of 1 to 3 mostly gets a value of that many bytes.
        const std::vector<std::string>& fitting = valueOfLength[countField[0] - '0'];
        field = fitting[rng() % fitting.size()];
      } else {
        const std::vector<std::string>& choices = fields[f % 4];
        field = choices[rng() % choices.size()];
      }
      if (f % 4 == 1) countField = field;
      s += field;
    }
    CLenientBytes lenient;
    const bool matched = MatchFileSignature(file, s);
    EXPECT_EQ(MatchFileSignature(lenient, s), matched) << s;
    for (const auto& [offset, count] : lenient.reads)
      EXPECT_TRUE(offset >= 0 && count >= 0 && offset + count <= 4) << s << " reads " << count << " at " << offset;
    readsMade += lenient.reads.empty() ? 0 : 1;
    matches += matched ? 1 : 0;
  }
  // The strings reach the bytes, and some match: the checks above are not idle.
  EXPECT_GT(readsMade, 1000);
  EXPECT_GT(matches, 100);
  EXPECT_FALSE(MatchFileSignature(file, "3,2,,0300"));
  EXPECT_TRUE(MatchFileSignature(file, "3,1,,03"));
}
