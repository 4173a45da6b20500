// The pictures the engine's conversion fills and its video encoder reads: a fixed set handed
// round between the two threads, so no picture buffer is allocated per frame and the number of
// converted pictures waiting for the encoder stays bounded.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

class CPicturePool {
 public:
  CPicturePool() = default;
  CPicturePool(const CPicturePool&) = delete;
  CPicturePool& operator=(const CPicturePool&) = delete;
  ~CPicturePool();

  // count pictures of the given format and size; false when they cannot be allocated.
  bool Allocate(int count, int format, int width, int height);
  // A free picture whose buffers may be written, waiting until one comes back; nullptr once
  // aborted or when a buffer cannot be allocated.
  AVFrame* Acquire();
  void Release(AVFrame* pFrame);
  // Lets every waiting Acquire return nullptr.
  void Abort();

 private:
  std::mutex m_mutex;
  std::condition_variable m_released;
  std::vector<AVFrame*> m_all, m_free;
  bool m_bAborted = false;
  int m_nFormat = 0, m_nWidth = 0, m_nHeight = 0;
};
