/*
 * Tests encoding a REGFILTER2 filter description into bytes and decoding it back. DecodeFilterData
 * returns one CoTaskMem block that starts with a pointer to the rebuilt REGFILTER2, and the pins,
 * types, mediums and categories are freed together with that block. The checks cover a version 2
 * round trip and a version 1 description read back in pin form 2. They also cover every
 * truncation, random byte damage, and a changed first byte.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/com/classes.h"
#include "platform/dshow/filterdata.h"

namespace {

// The arrays are static so the pointers stored in the description stay valid while it is encoded.
std::vector<BYTE> SampleBlob() {
  static const REGPINTYPES in[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
  static const REGPINTYPES out[] = {{&MEDIATYPE_Stream, &GUID_NULL}};
  static const REGPINMEDIUM medium = {MEDIATYPE_Audio, 7, 9};
  // Each REGFILTERPINS2 is flags, instances, type count, types, medium count, mediums, category.
  // The first pin has two types, one medium and a category; the second has one type, no medium and
  // no category.
  REGFILTERPINS2 pins[2] = {{REG_PINFLAG_B_RENDERER, 1, 2, in, 1, &medium, &MEDIATYPE_Text},
                            {REG_PINFLAG_B_OUTPUT, 1, 1, out, 0, nullptr, nullptr}};
  REGFILTER2 rf{};
  rf.dwVersion = 2;
  rf.dwMerit = 0x600123;
  rf.cPins2 = 2;
  rf.rgPins2 = pins;
  std::vector<BYTE> bytes;
  EXPECT_EQ(EncodeFilterData(rf, &bytes), S_OK);
  return bytes;
}

TEST(FilterData, RoundTripKeepsPinsTypesMediumsAndCategories) {
  std::vector<BYTE> bytes = SampleBlob();
  BYTE* block = nullptr;
  ASSERT_EQ(DecodeFilterData(bytes.data(), bytes.size(), &block), S_OK);
  const REGFILTER2& rf = **reinterpret_cast<REGFILTER2**>(block);
  EXPECT_EQ(rf.dwMerit, 0x600123u);
  ASSERT_EQ(rf.cPins2, 2u);
  const REGFILTERPINS2& p0 = rf.rgPins2[0];
  EXPECT_EQ(p0.dwFlags, REG_PINFLAG_B_RENDERER);
  ASSERT_EQ(p0.nMediaTypes, 2u);
  EXPECT_EQ(*p0.lpMediaType[1].clsMinorType, MEDIASUBTYPE_RGB32);
  ASSERT_EQ(p0.nMediums, 1u);
  EXPECT_EQ(p0.lpMedium[0].dw2, 9u);
  ASSERT_NE(p0.clsPinCategory, nullptr);
  EXPECT_EQ(*p0.clsPinCategory, MEDIATYPE_Text);
  EXPECT_EQ(*rf.rgPins2[1].lpMediaType[0].clsMinorType, GUID_NULL);
  CoTaskMemFree(block);

  // Version 1 descriptions are written in the same binary form.
  static const REGPINTYPES pcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
  // The second field is bRendered, set TRUE, which the decoder reports as the renderer flag of the
  // pin in form 2.
  REGFILTERPINS v1pin{nullptr, TRUE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, pcm};
  REGFILTER2 v1{};
  v1.dwVersion = 1;
  v1.dwMerit = MERIT_NORMAL;
  v1.cPins = 1;
  v1.rgPins = &v1pin;
  ASSERT_EQ(EncodeFilterData(v1, &bytes), S_OK);
  ASSERT_EQ(DecodeFilterData(bytes.data(), bytes.size(), &block), S_OK);
  EXPECT_EQ((*reinterpret_cast<REGFILTER2**>(block))->rgPins2[0].dwFlags, REG_PINFLAG_B_RENDERER);
  CoTaskMemFree(block);
}

TEST(FilterData, DamagedBytesAreRefusedOrParsedWithinBounds) {
  const std::vector<BYTE> good = SampleBlob();
  // Every proper prefix is refused, including zero bytes, and the out pointer stays null.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    BYTE* block = nullptr;
    EXPECT_EQ(DecodeFilterData(good.data(), cut, &block), VFW_E_INVALID_FILE_FORMAT) << cut;
    EXPECT_EQ(block, nullptr);
  }
  // Random corruption: either refused, or a block whose every pointer stays inside it.
  std::mt19937 rng(1234);
  // 3000 rounds overwrite 1 to 4 bytes each, cycling with round % 4, and the fixed seed repeats
  // the same damage on every run.
  for (int round = 0; round < 3000; ++round) {
    std::vector<BYTE> bad = good;
    for (int flips = 1 + round % 4; flips > 0; --flips) bad[rng() % bad.size()] = static_cast<BYTE>(rng());
    BYTE* block = nullptr;
    if (SUCCEEDED(DecodeFilterData(bad.data(), bad.size(), &block))) {
      const REGFILTER2& rf = **reinterpret_cast<REGFILTER2**>(block);
      for (ULONG p = 0; p < rf.cPins2; ++p)
        for (UINT t = 0; t < rf.rgPins2[p].nMediaTypes; ++t) {
          // Reads the last of the 16 bytes of each major type GUID, so that a decoded pointer
          // leaving the block is actually read through.
          volatile BYTE touch = reinterpret_cast<const BYTE*>(rf.rgPins2[p].lpMediaType[t].clsMajorType)[15];
          (void)touch;
        }
      CoTaskMemFree(block);
    }
  }
  BYTE* block = nullptr;
  std::vector<BYTE> version3 = good;
  // The same bytes with the first byte set to 3 are refused.
  version3[0] = 3;
  EXPECT_EQ(DecodeFilterData(version3.data(), version3.size(), &block), VFW_E_INVALID_FILE_FORMAT);
}

}  // namespace
