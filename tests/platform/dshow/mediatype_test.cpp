/*
 * Checks the media-type helpers: the fixed string forms of well-known GUIDs; CMediaType deep copy,
 * move and format-buffer growth; partial matching against a type with only a major type; and the
 * subtype and image size derived from a bitmap header.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dshow/dshow.h"

namespace {

TEST(MediaType, PublishedIdentities) {
  EXPECT_EQ(GuidToString(MEDIATYPE_Video), "{73646976-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(GuidToString(MEDIASUBTYPE_YV12), "{32315659-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(GuidToString(UuidOf<IBaseFilter>()), "{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
  EXPECT_EQ(GuidToString(CLSID_LegacyAmFilterCategory), "{083863F1-70DE-11D0-BD40-00A0C911CE86}");
}

TEST(MediaType, DeepCopyOwnsItsFormat) {
  CMediaType a(&MEDIATYPE_Video);
  a.SetSubtype(&MEDIASUBTYPE_RGB24);
  a.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(a.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  ASSERT_NE(vih, nullptr);
  vih->bmiHeader.biWidth = 160;
  vih->AvgTimePerFrame = 400000;

  CMediaType b(a);
  EXPECT_TRUE(a == b);
  // The copy has its own format buffer, with equal contents at a different address. Writing width
  // 320 through b therefore leaves a at 160.
  EXPECT_NE(a.Format(), b.Format());
  reinterpret_cast<VIDEOINFOHEADER*>(b.Format())->bmiHeader.biWidth = 320;
  EXPECT_FALSE(a == b);
  EXPECT_EQ(vih->bmiHeader.biWidth, 160);

  AM_MEDIA_TYPE* raw = CreateMediaType(&a);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->cbFormat, sizeof(VIDEOINFOHEADER));
  // CreateMediaType also duplicates the format bytes instead of sharing a's buffer.
  EXPECT_NE(raw->pbFormat, a.pbFormat);
  EXPECT_EQ(0, std::memcmp(raw->pbFormat, a.pbFormat, raw->cbFormat));
  DeleteMediaType(raw);

  CMediaType moved(std::move(b));
  // The move takes the format buffer, leaving b with none.
  EXPECT_EQ(b.Format(), nullptr);
  EXPECT_EQ(moved.FormatLength(), sizeof(VIDEOINFOHEADER));

  // Growing keeps the leading bytes and zero-fills the rest.
  BYTE* grown = a.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) + 8);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(grown)->bmiHeader.biWidth, 160);
  EXPECT_EQ(grown[sizeof(VIDEOINFOHEADER) + 7], 0);
}

TEST(MediaType, PartialMatch) {
  CMediaType full(&MEDIATYPE_Audio);
  full.SetSubtype(&MEDIASUBTYPE_PCM);
  full.SetFormatType(&FORMAT_WaveFormatEx);
  CMediaType partial(&MEDIATYPE_Audio);
  // Only the major type is set, so full matches it until the partial type names a different
  // subtype.
  EXPECT_TRUE(partial.IsPartiallySpecified());
  EXPECT_TRUE(full.MatchesPartial(&partial));
  partial.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
  EXPECT_FALSE(full.MatchesPartial(&partial));
}

TEST(MediaType, BitmapSubtypes) {
  BITMAPINFOHEADER bih{};
  bih.biCompression = BI_RGB;
  bih.biBitCount = 24;
  EXPECT_EQ(GetBitmapSubtype(&bih), MEDIASUBTYPE_RGB24);
  bih.biBitCount = 16;
  // 16-bit BI_RGB maps to RGB555.
  EXPECT_EQ(GetBitmapSubtype(&bih), MEDIASUBTYPE_RGB555);
  bih.biCompression = MAKEFOURCC('Y', 'V', '1', '2');
  EXPECT_EQ(GetBitmapSubtype(&bih), MEDIASUBTYPE_YV12);
  bih.biWidth = 161;
  bih.biHeight = -2;
  bih.biBitCount = 24;
  // DIBSIZE pads each row to four bytes and uses the height's magnitude: 161 × 3 = 483 becomes
  // 484, and 484 × 2 rows = 968.
  EXPECT_EQ(DIBSIZE(bih), 2u * 484u);
}

}  // namespace
