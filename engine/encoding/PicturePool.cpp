/*
 * A fixed set of pictures is made once by Allocate, handed out by Acquire and returned by Release,
 * all under one mutex, and Acquire sleeps on the condition variable until Release returns a
 * picture or Abort is called. The destructor frees every frame Allocate made, whether it sits in
 * the free list or is still handed out.
 */
#include "engine/encoding/PicturePool.h"

CPicturePool::~CPicturePool() {
  for (AVFrame* frame : m_all) av_frame_free(&frame);
}

bool CPicturePool::Allocate(int count, int format, int width, int height) {
  m_nFormat = format;
  m_nWidth = width;
  m_nHeight = height;
  // A failure midway returns false but leaves the frames made so far in m_all, so the destructor
  // still frees them.
  for (int i = 0; i < count; ++i) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return false;
    m_all.push_back(frame);
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    m_free.push_back(frame);
  }
  return true;
}

AVFrame* CPicturePool::Acquire() {
  AVFrame* frame = nullptr;
  {
    std::unique_lock lock(m_mutex);
    // The predicate is checked again on every wake, and Abort wins even when free pictures remain.
    m_released.wait(lock, [&] { return !m_free.empty() || m_bAborted; });
    if (m_bAborted) return nullptr;
    frame = m_free.back();
    m_free.pop_back();
  }
  // An encoder that keeps a reference to a picture it still needs holds its buffer: this picture
  // then gets new buffers instead of overwriting that one.
  if (!av_frame_is_writable(frame)) {
    av_frame_unref(frame);
    frame->format = m_nFormat;
    frame->width = m_nWidth;
    frame->height = m_nHeight;
    if (av_frame_get_buffer(frame, 0) < 0) {
      // The picture goes back to the free list, so a failed allocation does not shrink the pool.
      Release(frame);
      return nullptr;
    }
  }
  return frame;
}

void CPicturePool::Release(AVFrame* pFrame) {
  if (!pFrame) return;
  std::lock_guard lock(m_mutex);
  m_free.push_back(pFrame);
  // One waiter is woken per returned picture, since only one can take it.
  m_released.notify_one();
}

void CPicturePool::Abort() {
  std::lock_guard lock(m_mutex);
  m_bAborted = true;
  m_released.notify_all();
}
