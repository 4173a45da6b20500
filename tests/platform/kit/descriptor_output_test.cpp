// The muxers' way into an output file's descriptor: writes larger than its buffer, a seek back to
// patch a header, the size, and the system's reason when the disk refuses the data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/kit/descriptor_output.h"
#include "tests/platform/kit/kit_test_support.h"

namespace {

TEST(DescriptorOutput, WritesThroughTheDescriptorAndSeeksBackToPatch) {
  kit_test::TempFolder folder;
  const std::string path = folder.File("out.bin");
  // O_EXCL makes a new file. The test keeps fd and closes it itself after out is gone.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string body(200000, 'b');
  {
    kit::DescriptorOutput out;
    ASSERT_EQ(out.Open(fd), 0);
    AVIOContext* pb = out.Context();
    avio_write(pb, reinterpret_cast<const unsigned char*>("HEAD"), 4);
    avio_write(pb, reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
    avio_flush(pb);
    // 4 header bytes plus 200000 body bytes.
    EXPECT_EQ(avio_size(pb), 200004);
    // Seeking back to 0 and writing "head" overwrites the first four bytes instead of extending
    // the file.
    ASSERT_EQ(avio_seek(pb, 0, SEEK_SET), 0);
    avio_write(pb, reinterpret_cast<const unsigned char*>("head"), 4);
    // From position 4, +200000 lands at 200004, the end, where "tail" is appended: 200008 bytes in
    // all.
    ASSERT_EQ(avio_seek(pb, 200000, SEEK_CUR), 200004);
    avio_write(pb, reinterpret_cast<const unsigned char*>("tail"), 4);
    EXPECT_EQ(out.Flush(), 0);
  }
  close(fd);
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "head" + body + "tail");
}

TEST(DescriptorOutput, AFullDiskReachesTheCallerWithItsReason) {
  // Every write to /dev/full fails with ENOSPC.
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  kit::DescriptorOutput out;
  ASSERT_EQ(out.Open(fd), 0);
  const std::string data(200000, 'd');
  avio_write(out.Context(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  // The error reaches the caller at Flush, in FFmpeg's AVERROR form.
  EXPECT_EQ(out.Flush(), AVERROR(ENOSPC));
  out.Close();
  close(fd);
}

}  // namespace
