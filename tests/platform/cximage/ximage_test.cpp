// The imaging kit: pictures from bitmaps and pixel arrays, transparent drawing, thumbnails, files.
#include <gtest/gtest.h>

#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/cximage/ximage.h"
#include "platform/gdi/surface.h"

namespace {

// A 3x3 white picture with a red centre, as the marker bitmaps are made (white = transparent).
HBITMAP Marker() {
  QImage img(3, 3, QImage::Format_RGB32);
  img.fill(Qt::white);
  img.setPixel(1, 1, qRgb(255, 0, 0));
  return CreateBitmapFromImage(img);
}

QImage Target(int w, int h, QRgb fill) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

TEST(CxImageTest, WhiteIsTransparentWhenDrawnStretched) {
  HBITMAP marker = Marker();
  CxImage image;
  ASSERT_TRUE(image.CreateFromHBITMAP(marker));
  DeleteObject(marker);
  EXPECT_EQ(image.GetWidth(), 3u);
  image.SetTransColor(RGBQUAD{255, 255, 255, 0});
  EXPECT_TRUE(image.IsTransparent());
  QImage store = Target(12, 12, qRgb(0, 0, 255));
  HDC dc = CreateSurfaceDC(&store, QPoint(), QRegion(0, 0, 12, 12));
  EXPECT_EQ(image.Draw(dc, 1, 1, 9, 9), 1);
  EXPECT_EQ(store.pixel(1, 1), qRgb(0, 0, 255));  // transparent corner
  EXPECT_EQ(store.pixel(5, 5), qRgb(255, 0, 0));  // centre cell 4..6 scaled
  EXPECT_EQ(store.pixel(4, 4), qRgb(255, 0, 0));
  EXPECT_EQ(store.pixel(7, 7), qRgb(0, 0, 255));
  // Without transparency the white shows; a clip rectangle limits the drawing.
  image.SetTransIndex(-1);
  RECT clip{0, 0, 3, 12};
  EXPECT_EQ(image.Draw(dc, 0, 0, -1, -1, &clip), 1);
  EXPECT_EQ(store.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(store.pixel(1, 1), qRgb(255, 0, 0));
  RECT after;
  GetClipBox(dc, &after);
  EXPECT_EQ(after.right, 12);  // the caller's clipping is restored
  DeleteDC(dc);
  CxImage empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.Draw(dc), 0);
  EXPECT_FALSE(empty.CreateFromHBITMAP(nullptr));
}

TEST(CxImageTest, ArraysThumbnailsAndFiles) {
  // Two rows of 24-bit pixels, bottom row first as in a bottom-up bitmap: green below, blue on top.
  const BYTE rows[2][8] = {{0, 255, 0, 0, 255, 0, 0, 0}, {255, 0, 0, 255, 0, 0, 0, 0}};
  CxImage image;
  ASSERT_TRUE(image.CreateFromArray(&rows[0][0], 2, 2, 24, 8, false));
  EXPECT_EQ(image.GetPixelColor(0, 0).rgbBlue, 255);
  EXPECT_EQ(image.GetPixelColor(0, 1).rgbGreen, 255);
  CxImage topDown;  // the same rows read top first
  ASSERT_TRUE(topDown.CreateFromArray(&rows[0][0], 2, 2, 24, 8, true));
  EXPECT_EQ(topDown.GetPixelColor(0, 0).rgbGreen, 255);
  EXPECT_FALSE(image.CreateFromArray(&rows[0][0], 2, 2, 24, 4, false));  // rows too short
  EXPECT_FALSE(image.CreateFromArray(&rows[0][0], 2, 2, 16, 8, false));
  CxImage thumb;
  ASSERT_TRUE(image.Thumbnail(8, 4, RGBQUAD{255, 255, 255, 0}, &thumb));
  EXPECT_EQ(thumb.GetWidth(), 8u);
  EXPECT_EQ(thumb.GetPixelColor(0, 2).rgbRed, 255);  // canvas beside the square picture
  EXPECT_EQ(image.GetWidth(), 2u);

  const char* tmp = std::getenv("SCISSEL_TEST_TMP");
  std::string dir = tmp ? tmp : "/tmp";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/cximage_thumb.jpg";
  ASSERT_TRUE(thumb.Save(path.c_str(), CXIMAGE_FORMAT_JPG)) << thumb.GetLastError();
  QImageReader reader(QString::fromStdString(path));
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(8, 4));
  EXPECT_FALSE(thumb.Save((dir + "/no/such/dir/x.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  EXPECT_FALSE(thumb.Save(path.c_str(), 99));
  std::filesystem::remove(path);

  // A link standing at the name is replaced by the picture, never written through.
  const std::string victim = dir + "/cximage_victim.dat";
  std::ofstream(victim) << "someone else's file";
  std::filesystem::create_symlink(victim, path);
  ASSERT_TRUE(thumb.Save(path.c_str(), CXIMAGE_FORMAT_JPG)) << thumb.GetLastError();
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(QImageReader(QString::fromStdString(path)).size(), QSize(8, 4));
  std::ifstream in(victim);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "someone else's file");
  std::filesystem::remove(path);
  std::filesystem::remove(victim);
}

}  // namespace
