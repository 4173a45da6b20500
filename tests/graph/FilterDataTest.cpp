#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "graph/FilterData.h"
#include "platform/dshow/uuids.h"

namespace {

// Builds version 2 filter data in the registry layout.
class Blob {
 public:
  Blob(DWORD version, DWORD merit, DWORD pins) {
    Dword(version);
    Dword(merit);
    Dword(pins);
    Dword(0);
  }
  void Pin(DWORD flags, DWORD types) {
    Dword(0x33697030);  // "0pi3"
    Dword(flags);
    Dword(1);
    Dword(types);
    Dword(0);
    Dword(0);
  }
  // A type record whose GUIDs are stored at the given offsets (patched later with Guid()).
  void Type(DWORD majorOffset, DWORD subtypeOffset) {
    Dword(0x33797430);  // "0ty3"
    Dword(0);
    Dword(majorOffset);
    Dword(subtypeOffset);
  }
  DWORD Guid(const GUID& g) {
    DWORD at = static_cast<DWORD>(bytes.size());
    BYTE raw[16];
    std::memcpy(raw, &g, 16);  // little-endian host: the stored layout
    bytes.insert(bytes.end(), raw, raw + 16);
    return at;
  }
  void PatchDword(size_t at, DWORD v) { std::memcpy(bytes.data() + at, &v, 4); }
  std::vector<BYTE> bytes;

 private:
  void Dword(DWORD v) {
    BYTE raw[4];
    std::memcpy(raw, &v, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
  }
};

// One input pin with (Video, MPEG2_VIDEO) and one output pin with (Video, RGB24).
Blob TwoPinBlob() {
  Blob b(2, 0x600000, 2);
  b.Pin(0, 1);
  size_t inType = b.bytes.size();
  b.Type(0, 0);
  b.Pin(0x8, 1);
  size_t outType = b.bytes.size();
  b.Type(0, 0);
  DWORD video = b.Guid(MEDIATYPE_Video), mpeg2 = b.Guid(MEDIASUBTYPE_MPEG2_VIDEO), rgb = b.Guid(MEDIASUBTYPE_RGB24);
  b.PatchDword(inType + 8, video);
  b.PatchDword(inType + 12, mpeg2);
  b.PatchDword(outType + 8, video);
  b.PatchDword(outType + 12, rgb);
  return b;
}

}  // namespace

TEST(FilterData, ReadsMeritAndInputTypesOnly) {
  Blob b = TwoPinBlob();
  CFilterDataInfo info;
  ASSERT_TRUE(ParseFilterDataBytes(b.bytes.data(), b.bytes.size(), &info));
  EXPECT_EQ(info.merit, 0x600000u);
  ASSERT_EQ(info.inputTypes.size(), 2u);
  EXPECT_EQ(info.inputTypes[0], MEDIATYPE_Video);
  EXPECT_EQ(info.inputTypes[1], MEDIASUBTYPE_MPEG2_VIDEO);
}

TEST(FilterData, HeaderRules) {
  Blob b(2, 0x400000, 7);
  CFilterDataInfo info;
  info.inputTypes = {GUID_NULL, GUID_NULL};
  // Size 12: merit read, types emptied, no pins read.
  ASSERT_TRUE(ParseFilterDataBytes(b.bytes.data(), 12, &info));
  EXPECT_EQ(info.merit, 0x400000u);
  EXPECT_TRUE(info.inputTypes.empty());
  EXPECT_TRUE(ParseFilterDataBytes(b.bytes.data(), 8, &info));
  EXPECT_FALSE(ParseFilterDataBytes(b.bytes.data(), 7, &info));
  EXPECT_FALSE(ParseFilterDataBytes(nullptr, 0, &info));
  Blob v1(1, 0x400000, 0);
  EXPECT_FALSE(ParseFilterDataBytes(v1.bytes.data(), v1.bytes.size(), &info));
}

TEST(FilterData, DamagedBlocksKeepWhatWasReadAndNeverReadPastTheEnd) {
  Blob good = TwoPinBlob();
  CFilterDataInfo info;
  // Every truncation: no reads past the copy (the sanitizer build checks), types only when whole.
  for (size_t size = 0; size <= good.bytes.size(); ++size) {
    std::vector<BYTE> copy(good.bytes.begin(), good.bytes.begin() + static_cast<long>(size));
    bool ok = ParseFilterDataBytes(copy.data(), copy.size(), &info);
    EXPECT_EQ(ok, size >= 8);
    EXPECT_TRUE(info.inputTypes.empty() || info.inputTypes.size() == 2);
  }
  // A GUID offset inside its own record, one past the end, and near 2^32 are all invalid.
  for (DWORD bad : {DWORD{16 + 24}, DWORD(good.bytes.size() - 15), DWORD{0xFFFFFFF8u}}) {
    Blob b = TwoPinBlob();
    b.PatchDword(16 + 24 + 8, bad);
    ASSERT_TRUE(ParseFilterDataBytes(b.bytes.data(), b.bytes.size(), &info));
    EXPECT_TRUE(info.inputTypes.empty()) << bad;
  }
  // Huge pin and type counts stop at the end of the bytes.
  Blob huge = TwoPinBlob();
  huge.PatchDword(8, 0xFFFFFFFFu);
  huge.PatchDword(16 + 12, 0xFFFFFFFFu);
  EXPECT_TRUE(ParseFilterDataBytes(huge.bytes.data(), huge.bytes.size(), &info));
}

TEST(FilterData, RandomMutationsAreSafe) {
  Blob good = TwoPinBlob();
  std::mt19937 rng(99);
  CFilterDataInfo info;
  for (int i = 0; i < 20000; ++i) {
    std::vector<BYTE> copy = good.bytes;
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int f = 0; f < flips; ++f) copy[rng() % copy.size()] = static_cast<BYTE>(rng());
    copy.resize(rng() % (copy.size() + 1));
    (void)ParseFilterDataBytes(copy.data(), copy.size(), &info);
    EXPECT_LE(info.inputTypes.size() * 16, copy.size() * 2);
  }
}
