// Stream time helpers: 100 ns units and CRefTime.
#pragma once

#include "platform/win/types.h"

inline constexpr LONGLONG UNITS = 10000000;
inline constexpr LONGLONG MILLISECONDS = 10000;
// The largest REFERENCE_TIME value.
inline constexpr LONGLONG MAX_TIME = 0x7FFFFFFFFFFFFFFF;

class CRefTime {
 public:
  REFERENCE_TIME m_time = 0;

  constexpr CRefTime() = default;
  // Milliseconds to 100 ns units: 5 ms gives 50000.
  constexpr CRefTime(LONG msecs) : m_time(msecs * MILLISECONDS) {}
  constexpr CRefTime(REFERENCE_TIME rt) : m_time(rt) {}
  constexpr operator REFERENCE_TIME() const { return m_time; }
  constexpr CRefTime& operator=(REFERENCE_TIME rt) {
    m_time = rt;
    return *this;
  }
  constexpr CRefTime& operator+=(REFERENCE_TIME rt) {
    m_time += rt;
    return *this;
  }
  constexpr CRefTime& operator-=(REFERENCE_TIME rt) {
    m_time -= rt;
    return *this;
  }
  // Division truncates toward zero: 15000 units gives 1 ms, -15000 gives -1 ms.
  constexpr LONG Millisecs() const { return static_cast<LONG>(m_time / MILLISECONDS); }
  constexpr LONGLONG GetUnits() const { return m_time; }
};
