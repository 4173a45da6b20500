// An FFmpeg write context over the descriptor of a file already open for writing (an output
// file's, platform/win/output_file.h), so a muxer writes into the very file that was created and
// never opens its name again. Muxers seek back to patch their headers and ask for the size; both
// go to the descriptor too.
#pragma once

#include <memory>

extern "C" {
#include <libavformat/avio.h>
}

namespace kit {

class DescriptorOutput {
 public:
  DescriptorOutput() = default;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // 0 or an AVERROR. The descriptor stays the caller's and must outlive the context.
  int Open(int fd);
  // For AVFormatContext::pb (with AVFMT_FLAG_CUSTOM_IO); null before Open and after Close.
  AVIOContext* Context() const { return m_ctx.get(); }
  // Hands what is buffered to the file: 0, or the first error (AVERROR of the system's error
  // number) any write or seek met since Open.
  int Flush();
  // Frees the context; what Flush has not written is dropped.
  void Close() { m_ctx.reset(); }

 private:
  struct Free {
    void operator()(AVIOContext* ctx) const;
  };
  std::unique_ptr<AVIOContext, Free> m_ctx;
  int m_fd = -1;
};

}  // namespace kit
