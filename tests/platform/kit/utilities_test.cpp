/*
 * Tests the kit utilities: language names from three-letter codes, the bitmap header and picture
 * size from each video format block of a media type, module file versions, and UTF-8 to wide
 * conversion of invalid bytes.
 */
#include <gtest/gtest.h>

#include "platform/kit/utilities.h"

TEST(LanguageNameFromCode, ReadsTheFirstThreeCharactersOfAnyCase) {
  EXPECT_EQ(LanguageNameFromCode("eng"), CString("English"));
  EXPECT_EQ(LanguageNameFromCode("ENGLISH"), CString("English"));
  EXPECT_EQ(LanguageNameFromCode("ger"), CString("German"));  // bibliographic form
  EXPECT_EQ(LanguageNameFromCode("deu"), CString("German"));
  // A two-letter code still resolves, while one letter, empty text and null give an empty name.
  EXPECT_EQ(LanguageNameFromCode("fr"), CString("French"));
  EXPECT_TRUE(LanguageNameFromCode("qqq").IsEmpty());
  EXPECT_TRUE(LanguageNameFromCode("e").IsEmpty());
  EXPECT_TRUE(LanguageNameFromCode("").IsEmpty());
  EXPECT_TRUE(LanguageNameFromCode(nullptr).IsEmpty());
}

TEST(MediaTypeHelpers, BitmapHeaderAndPictureSizeFromEveryVideoBlock) {
  for (const GUID* format : {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEGVideo, &FORMAT_MPEG2Video}) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetFormatType(format);
    // The header is written at the VIDEOINFOHEADER offset for FORMAT_VideoInfo and
    // FORMAT_MPEGVideo, and at the VIDEOINFOHEADER2 offset for the other two formats.
    const size_t offset = (*format == FORMAT_VideoInfo || *format == FORMAT_MPEGVideo)
                              ? offsetof(VIDEOINFOHEADER, bmiHeader)
                              : offsetof(VIDEOINFOHEADER2, bmiHeader);
    BYTE* block = mt.AllocFormatBuffer(160);
    auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(block + offset);
    bih->biWidth = 352;
    // The negative height marks a top-down bitmap, and the picture size must still report 288.
    bih->biHeight = -288;
    bih->biCompression = 0x12345678;
    BITMAPINFOHEADER out;
    ASSERT_TRUE(MediaTypeBitmapHeader(&mt, &out));
    EXPECT_EQ(out.biCompression, 0x12345678u);
    int w = 0, h = 0;
    ASSERT_TRUE(MediaTypePictureSize(&mt, &w, &h));
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    // Only 20 of the 40 bytes of the bitmap header remain, so both helpers must fail and the
    // output header is expected zeroed.
    mt.ReallocFormatBuffer(static_cast<ULONG>(offset + 20));  // cut inside the header
    EXPECT_FALSE(MediaTypeBitmapHeader(&mt, &out));
    EXPECT_EQ(out.biWidth, 0);
    EXPECT_FALSE(MediaTypePictureSize(&mt, &w, &h));
  }
  CMediaType audio;
  audio.SetFormatType(&FORMAT_WaveFormatEx);
  audio.AllocFormatBuffer(sizeof(WAVEFORMATEX));
  BITMAPINFOHEADER out;
  // A non-video format block and a null media type both fail.
  EXPECT_FALSE(MediaTypeBitmapHeader(&audio, &out));
  EXPECT_FALSE(MediaTypeBitmapHeader(nullptr, &out));
}

TEST(ModuleFileVersion, FilesWithoutVersionInformationGiveZero) {
  EXPECT_EQ(ModuleFileVersion("/bin/sh"), 0u);
  EXPECT_EQ(ModuleFileVersion(static_cast<const char*>(nullptr)), 0u);
  EXPECT_EQ(ModuleFileVersion(L""), 0u);
}

TEST(Utf8ToWide, InvalidBytesAreCarriedByLoneSurrogates) {
  EXPECT_EQ(Utf8ToWide("a\xC3\xA9"), L"a\u00E9");
  // Each invalid byte b becomes the lone surrogate 0xDC00 plus b. The byte 0xFF gives 0xDCFF, and
  // the truncated lead byte 0xC3 gives 0xDCC3.
  EXPECT_EQ(Utf8ToWide("\xFF\xC3"), L"\xDCFF\xDCC3");
}
