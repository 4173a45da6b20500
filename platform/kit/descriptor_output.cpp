/*
 * Wraps a descriptor that is already open for writing in a write-only FFmpeg I/O context. Open
 * allocates a 64 KiB buffer and gives FFmpeg two callbacks that write and seek on the descriptor,
 * and Flush pushes out what is buffered and reports the context's stored error. The callbacks
 * reach the descriptor through a pointer to the m_fd member, so they always use the value the last
 * Open stored.
 */
#include "platform/kit/descriptor_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace kit {
namespace {

constexpr int kBufferSize = 64 * 1024;

// A single write may accept fewer bytes than asked, so the call loops until all size bytes are
// out: 65536 bytes might go as 40000 and then 25536. EINTR retries. Any other error returns
// AVERROR(errno), which FFmpeg keeps in the context's error field for Flush to report.
int WritePacket(void* opaque, uint8_t* buf, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = write(fd, buf + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    done += static_cast<int>(n);
  }
  return size;
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  // lseek does not understand AVSEEK_FORCE, so the flag is cleared. AVSEEK_SIZE asks for the size,
  // which fstat gives without moving the file position.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  const off_t at = lseek(fd, static_cast<off_t>(offset), whence);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

void DescriptorOutput::Free::operator()(AVIOContext* ctx) const {
  // The buffer may have been replaced by FFmpeg since allocation: the context's own is freed.
  av_freep(&ctx->buffer);
  avio_context_free(&ctx);
}

int DescriptorOutput::Open(int fd) {
  Close();
  // Close comes first, so a second Open frees the earlier context even when the new descriptor is
  // refused.
  if (fd < 0) return AVERROR(EBADF);
  m_fd = fd;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return AVERROR(ENOMEM);
  // The write flag is 1 and there is no read callback, so the context can only write.
  AVIOContext* ctx = avio_alloc_context(buffer, kBufferSize, 1, &m_fd, nullptr, WritePacket, Seek);
  if (!ctx) {
    // The context was not created, so nothing owns the buffer yet and it is freed here.
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  m_ctx.reset(ctx);
  return 0;
}

int DescriptorOutput::Flush() {
  if (!m_ctx) return 0;
  avio_flush(m_ctx.get());
  return m_ctx->error < 0 ? m_ctx->error : 0;
}

}  // namespace kit
