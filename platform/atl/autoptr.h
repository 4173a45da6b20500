// Owning pointers with transfer on copy, as the graph code passes them around: copying or
// assigning a CAutoPtr moves ownership and leaves the source empty.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

template <class T>
class CAutoPtr {
 public:
  CAutoPtr() = default;
  explicit CAutoPtr(T* p) : m_p(p) {}
  CAutoPtr(CAutoPtr& other) : m_p(other.Detach()) {}
  CAutoPtr(CAutoPtr&& other) noexcept : m_p(other.Detach()) {}
  template <class U>
  CAutoPtr(CAutoPtr<U>& other) : m_p(other.Detach()) {}
  ~CAutoPtr() { Free(); }

  CAutoPtr& operator=(CAutoPtr& other) {
    if (this != &other) Attach(other.Detach());
    return *this;
  }
  CAutoPtr& operator=(CAutoPtr&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }
  template <class U>
  CAutoPtr& operator=(CAutoPtr<U>& other) {
    Attach(other.Detach());
    return *this;
  }

  operator T*() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }

  // Takes ownership of p, deleting what was held before (unless it is p itself).
  void Attach(T* p) {
    if (p != m_p) Free();
    m_p = p;
  }
  T* Detach() { return std::exchange(m_p, nullptr); }
  void Free() { delete std::exchange(m_p, nullptr); }

  T* m_p = nullptr;
};

template <class T>
class CAutoVectorPtr {
 public:
  CAutoVectorPtr() = default;
  explicit CAutoVectorPtr(T* p) : m_p(p) {}
  CAutoVectorPtr(CAutoVectorPtr& other) : m_p(other.Detach()) {}
  CAutoVectorPtr(CAutoVectorPtr&& other) noexcept : m_p(other.Detach()) {}
  ~CAutoVectorPtr() { Free(); }

  CAutoVectorPtr& operator=(CAutoVectorPtr& other) {
    if (this != &other) Attach(other.Detach());
    return *this;
  }
  CAutoVectorPtr& operator=(CAutoVectorPtr&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }

  operator T*() const { return m_p; }

  // Replaces the array with n new default-initialised elements; false when memory runs out.
  bool Allocate(size_t n) {
    Free();
    m_p = new (std::nothrow) T[n];
    return m_p != nullptr;
  }
  void Attach(T* p) {
    if (p != m_p) Free();
    m_p = p;
  }
  T* Detach() { return std::exchange(m_p, nullptr); }
  void Free() { delete[] std::exchange(m_p, nullptr); }

  T* m_p = nullptr;
};
