// The class library's collections and time span: pointer and string lists (over the ATL list with
// POSITION cursors), a map, and CTimeSpan with its Format.
#pragma once

#include <map>
#include <string>

#include "platform/atl/atlcoll.h"
#include "platform/atl/cstring.h"
#include "platform/mfc/object.h"

class CPtrList : public CAtlList<void*> {
 public:
  explicit CPtrList(INT_PTR blockSize = 10) { (void)blockSize; }
};

class CStringList : public CAtlList<CString> {
 public:
  explicit CStringList(INT_PTR blockSize = 10) { (void)blockSize; }
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
 public:
  explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_map.size()); }
  BOOL IsEmpty() const { return m_map.empty(); }
  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    auto it = m_map.find(key);
    if (it == m_map.end()) return FALSE;
    value = it->second;
    return TRUE;
  }
  VALUE& operator[](ARG_KEY key) { return m_map[key]; }
  void SetAt(ARG_KEY key, ARG_VALUE value) { m_map[key] = value; }
  BOOL RemoveKey(ARG_KEY key) { return m_map.erase(key) ? TRUE : FALSE; }
  void RemoveAll() { m_map.clear(); }

 private:
  std::map<KEY, VALUE> m_map;
};

// A length of time in whole seconds.
class CTimeSpan {
 public:
  CTimeSpan() = default;
  explicit CTimeSpan(long long seconds) : m_seconds(seconds) {}
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_seconds(((static_cast<long long>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}
  long long GetDays() const { return m_seconds / 86400; }
  long long GetTotalHours() const { return m_seconds / 3600; }
  int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
  long long GetTotalMinutes() const { return m_seconds / 60; }
  int GetMinutes() const { return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60); }
  long long GetTotalSeconds() const { return m_seconds; }
  int GetSeconds() const { return static_cast<int>(m_seconds - GetTotalMinutes() * 60); }
  // %D days, %H hours (0-23), %M minutes, %S seconds (two digits each but days), %% a percent sign.
  CString Format(LPCSTR format) const;

 private:
  long long m_seconds = 0;
};
