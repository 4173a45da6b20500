// 64-byte aligned arrays for coefficient blocks, planes and conversion buffers.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

template <typename T>
class D2VAlignedArray {
 public:
  D2VAlignedArray() = default;
  ~D2VAlignedArray() { Free(); }
  D2VAlignedArray(const D2VAlignedArray&) = delete;
  D2VAlignedArray& operator=(const D2VAlignedArray&) = delete;

  // Allocates count zeroed elements; false when memory is short.
  bool Allocate(size_t count) {
    Free();
    if (count == 0) return true;
    void* p = ::operator new(count * sizeof(T), std::align_val_t(64), std::nothrow);
    if (!p) return false;
    std::memset(p, 0, count * sizeof(T));
    m_data = static_cast<T*>(p);
    m_size = count;
    return true;
  }
  void Free() {
    if (m_data) ::operator delete(m_data, std::align_val_t(64));
    m_data = nullptr;
    m_size = 0;
  }
  T* Get() const { return m_data; }
  size_t Size() const { return m_size; }
  T& operator[](size_t i) const { return m_data[i]; }

 private:
  T* m_data = nullptr;
  size_t m_size = 0;
};

// The three planes of one frame store (luma, Cb, Cr).
struct D2VPlaneStore {
  D2VAlignedArray<unsigned char> plane[3];
};
