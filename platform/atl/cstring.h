// CString: the reference-counted text class of the dialogs and the engine, here a value type over
// std::basic_string. CString holds narrow (UTF-8) text, CStringW wide text.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/win/types.h"

std::string WideToUtf8(const wchar_t* text);
std::wstring Utf8ToWideString(const char* text);

// Positions and lengths are int at the interface; the slicing, search-start and insert methods
// clamp them into [0, length], while GetAt and SetAt go through std::basic_string::at and throw
// std::out_of_range.
template <class CharT>
class CStringT {
 public:
  using XCHAR = CharT;
  using PCXSTR = const CharT*;
  using PXSTR = CharT*;
  using string_type = std::basic_string<CharT>;

  CStringT() = default;
  // A null pointer gives empty text, as in the assignment, append, compare and concatenation
  // overloads.
  CStringT(const CharT* s) : m_str(s ? s : string_type()) {}
  // A negative length counts as zero; the pointer must hold at least length characters.
  CStringT(const CharT* s, int length)
      : m_str(s ? string_type(s, static_cast<size_t>(std::max(length, 0))) : string_type()) {}
  CStringT(CharT c, int repeat = 1) : m_str(static_cast<size_t>(std::max(repeat, 0)), c) {}
  CStringT(const string_type& s) : m_str(s) {}
  CStringT(string_type&& s) : m_str(std::move(s)) {}
  // Text of the other character width is converted, e.g. a wide string put into a CString becomes
  // its UTF-8 bytes.
  template <class Other, class = std::enable_if_t<!std::is_same_v<Other, CharT>>>
  CStringT(const Other* s) : m_str(Convert(s)) {}
  template <class Other, class = std::enable_if_t<!std::is_same_v<Other, CharT>>>
  CStringT(const CStringT<Other>& s) : m_str(Convert(s.GetString())) {}

  int GetLength() const { return static_cast<int>(Length()); }
  bool IsEmpty() const { return Length() == 0; }
  void Empty() { m_str.clear(); }
  PCXSTR GetString() const { return m_str.c_str(); }
  operator PCXSTR() const { return m_str.c_str(); }
  const string_type& str() const { return m_str; }
  CharT GetAt(int i) const { return m_str.at(static_cast<size_t>(i)); }
  void SetAt(int i, CharT c) { m_str.at(static_cast<size_t>(i)) = c; }
  CharT operator[](int i) const { return GetAt(i); }

  CStringT& operator=(const CharT* s) {
    m_str = s ? s : string_type();
    return *this;
  }
  CStringT& operator=(CharT c) {
    m_str.assign(1, c);
    return *this;
  }
  template <class Other, class = std::enable_if_t<!std::is_same_v<Other, CharT>>>
  CStringT& operator=(const Other* s) {
    m_str = Convert(s);
    return *this;
  }
  CStringT& operator+=(const CStringT& s) {
    m_str += s.m_str;
    return *this;
  }
  CStringT& operator+=(const CharT* s) {
    if (s) m_str += s;
    return *this;
  }
  CStringT& operator+=(CharT c) {
    m_str += c;
    return *this;
  }
  void Append(const CharT* s) { *this += s; }
  void AppendChar(CharT c) { m_str += c; }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_str + b.m_str); }
  friend CStringT operator+(const CStringT& a, const CharT* b) { return CStringT(a.m_str + (b ? b : string_type())); }
  friend CStringT operator+(const CharT* a, const CStringT& b) {
    return CStringT((a ? string_type(a) : string_type()) + b.m_str);
  }
  friend CStringT operator+(const CStringT& a, CharT b) { return CStringT(a.m_str + b); }
  friend CStringT operator+(CharT a, const CStringT& b) { return CStringT(string_type(1, a) + b.m_str); }
  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CStringT& a, const CharT* b) { return a.m_str == (b ? b : string_type()); }
  friend bool operator==(const CharT* a, const CStringT& b) { return b == a; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
  friend bool operator!=(const CStringT& a, const CharT* b) { return !(a == b); }
  friend bool operator!=(const CharT* a, const CStringT& b) { return !(b == a); }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_str < b.m_str; }

  int Compare(const CharT* s) const { return m_str.compare(s ? s : string_type()); }
  // Compares without regard to case (ASCII and, for wide text, the C library's folding).
  int CompareNoCase(const CharT* s) const {
    // Both sides are lowered copies, and the result is normalised to -1, 0 or 1.
    string_type a = Lowered(m_str), b = Lowered(s ? string_type(s) : string_type());
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }

  // start is clamped into [0, length]; -1 means not found.
  int Find(CharT c, int start = 0) const { return Pos(m_str.find(c, Start(start))); }
  int Find(const CharT* s, int start = 0) const { return s ? Pos(m_str.find(s, Start(start))) : -1; }
  int ReverseFind(CharT c) const { return Pos(m_str.rfind(c)); }
  int FindOneOf(const CharT* set) const { return set ? Pos(m_str.find_first_of(set)) : -1; }

  CStringT Left(int n) const { return CStringT(m_str.substr(0, Clamp(n))); }
  // The last n characters, n clamped to the length: Right(3) of "abcdef" is "def", Right(10) the
  // whole text.
  CStringT Right(int n) const {
    size_t k = Clamp(n);
    return CStringT(m_str.substr(Length() - k));
  }
  CStringT Mid(int first) const { return CStringT(m_str.substr(Clamp(first))); }
  CStringT Mid(int first, int count) const {
    size_t f = Clamp(first);
    // count is cut back to what remains after first, e.g. Mid(4, 10) of "abcdef" is "ef".
    return CStringT(m_str.substr(f, std::min(static_cast<size_t>(std::max(count, 0)), Length() - f)));
  }
  CStringT SpanIncluding(const CharT* set) const {
    // Keeps the leading run of characters in set (not in set, for SpanExcluding); when the run
    // reaches the end, Pos substitutes the full length.
    return Left(Pos(m_str.find_first_not_of(set ? set : Blank()), GetLength()));
  }
  CStringT SpanExcluding(const CharT* set) const {
    return Left(Pos(m_str.find_first_of(set ? set : Blank()), GetLength()));
  }

  CStringT& MakeUpper() {
    for (auto& c : m_str) c = Upper(c);
    return *this;
  }
  CStringT& MakeLower() {
    for (auto& c : m_str) c = Lower(c);
    return *this;
  }
  CStringT& MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
  }
  CStringT& TrimLeft() { return TrimLeft(Whitespace()); }
  CStringT& TrimRight() { return TrimRight(Whitespace()); }
  CStringT& Trim() { return TrimLeft().TrimRight(); }
  CStringT& TrimLeft(const CharT* set) {
    if (!set) return *this;
    // When every character is in set, find_first_not_of gives npos and the min turns it into
    // erasing everything.
    m_str.erase(0, std::min(m_str.find_first_not_of(set), Length()));
    return *this;
  }
  CStringT& TrimRight(const CharT* set) {
    if (!set) return *this;
    size_t last = m_str.find_last_not_of(set);
    // Keeps text up to the last character not in set; npos there means all of it goes.
    m_str.erase(last == string_type::npos ? 0 : last + 1);
    return *this;
  }
  CStringT& TrimLeft(CharT c) { return TrimLeft(string_type(1, c).c_str()); }
  CStringT& TrimRight(CharT c) { return TrimRight(string_type(1, c).c_str()); }
  CStringT& Trim(const CharT* set) { return TrimLeft(set).TrimRight(set); }
  CStringT& Trim(CharT c) { return TrimLeft(c).TrimRight(c); }

  int Replace(CharT from, CharT to) {
    int n = 0;
    for (auto& c : m_str)
      if (c == from) {
        c = to;
        ++n;
      }
    return n;
  }
  int Replace(const CharT* from, const CharT* to) {
    // An empty pattern would match everywhere, so it replaces nothing.
    if (!from || !*from) return 0;
    string_type f(from), t(to ? to : string_type());
    int n = 0;
    // Searching resumes after the inserted text, so a replacement containing the pattern is not
    // rescanned: replacing "a" with "aa" in "aaa" makes three replacements and gives "aaaaaa".
    for (size_t pos = m_str.find(f); pos != string_type::npos; pos = m_str.find(f, pos + t.size())) {
      m_str.replace(pos, f.size(), t);
      ++n;
    }
    return n;
  }
  int Remove(CharT c) {
    auto before = Length();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), c), m_str.end());
    return static_cast<int>(before - Length());
  }
  // index is clamped, so an index past the end appends; the result is the new length.
  int Insert(int index, CharT c) {
    m_str.insert(Clamp(index), 1, c);
    return GetLength();
  }
  int Insert(int index, const CharT* s) {
    if (s) m_str.insert(Clamp(index), s);
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    size_t i = Clamp(index);
    // std::basic_string::erase clips count at the end of the text.
    m_str.erase(i, static_cast<size_t>(std::max(count, 0)));
    return GetLength();
  }
  // Next token after *start, skipping leading delimiters; empty and *start = -1 at the end.
  CStringT Tokenize(const CharT* delims, int& start) const {
    // With no delimiters the rest of the text from start is one token.
    if (!delims) delims = Blank();
    if (start < 0 || static_cast<size_t>(start) >= Length()) {
      start = -1;
      return CStringT();
    }
    // Traced on "a,,b" with ",": start 0 gives "a" and start 2; the next call skips the second
    // comma and gives "b" with start 4; the third call sees start at the length and returns empty
    // with start -1.
    size_t b = m_str.find_first_not_of(delims, static_cast<size_t>(start));
    if (b == string_type::npos) {
      start = -1;
      return CStringT();
    }
    size_t e = m_str.find_first_of(delims, b);
    if (e == string_type::npos) e = Length();
    // start moves past the delimiter that ended the token, but never beyond the length.
    start = static_cast<int>(std::min(e + 1, Length()));
    return CStringT(m_str.substr(b, e - b));
  }

  void Format(const CharT* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
  }
  // Formats into a separate string first, so the existing text is kept and only appended to.
  void AppendFormat(const CharT* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CStringT more;
    more.FormatV(fmt, args);
    va_end(args);
    m_str += more.m_str;
  }
  void FormatV(const CharT* fmt, va_list args);

  // Direct access for C-style writers: room for at least minLength characters plus the terminator.
  CharT* GetBuffer(int minLength = 0) {
    // Grows the text to minLength, padding with zero characters, but never shrinks it.
    if (static_cast<size_t>(std::max(minLength, 0)) > Length()) m_str.resize(static_cast<size_t>(minLength));
    return m_str.data();
  }
  CharT* GetBufferSetLength(int length) {
    // Sets the length exactly, truncating or zero-padding; a negative length empties the text.
    m_str.resize(static_cast<size_t>(std::max(length, 0)));
    return m_str.data();
  }
  // Takes the text back after GetBuffer; -1 means up to the first terminator.
  void ReleaseBuffer(int newLength = -1) {
    if (newLength < 0) {
      // Cuts at the first zero character a writer left, e.g. a 256-character buffer holding "abc"
      // and a terminator becomes "abc".
      size_t end = m_str.find(CharT(0));
      if (end != string_type::npos) m_str.resize(end);
    } else {
      m_str.resize(std::min(static_cast<size_t>(newLength), Length()));
    }
  }

 private:
  size_t Length() const { return m_str.size(); }
  // Start and Clamp pin an int into [0, length] before it becomes a size_t, so negative values
  // never wrap to huge sizes.
  size_t Start(int s) const { return static_cast<size_t>(std::clamp(s, 0, GetLength())); }
  size_t Clamp(int n) const { return static_cast<size_t>(std::clamp(n, 0, GetLength())); }
  static int Pos(size_t p, int none = -1) { return p == string_type::npos ? none : static_cast<int>(p); }
  static CharT Upper(CharT c) {
    // Narrow characters go through unsigned char first, as std::toupper and std::tolower take
    // values representable as unsigned char; each UTF-8 byte is folded on its own.
    if constexpr (std::is_same_v<CharT, char>)
      return static_cast<CharT>(std::toupper(static_cast<unsigned char>(c)));
    else
      return static_cast<CharT>(std::towupper(static_cast<wint_t>(c)));
  }
  static CharT Lower(CharT c) {
    if constexpr (std::is_same_v<CharT, char>)
      return static_cast<CharT>(std::tolower(static_cast<unsigned char>(c)));
    else
      return static_cast<CharT>(std::towlower(static_cast<wint_t>(c)));
  }
  static string_type Lowered(string_type s) {
    for (auto& c : s) c = Lower(c);
    return s;
  }
  static const CharT* Whitespace() {
    if constexpr (std::is_same_v<CharT, char>)
      return " \t\r\n\v\f";
    else
      return L" \t\r\n\v\f";
  }
  // The empty set, used when a caller passes no set or no delimiters.
  static const CharT* Blank() {
    if constexpr (std::is_same_v<CharT, char>)
      return "";
    else
      return L"";
  }
  template <class Other>
  static string_type Convert(const Other* s) {
    if (!s) return string_type();
    if constexpr (std::is_same_v<CharT, char>)
      return WideToUtf8(s);
    else
      return Utf8ToWideString(s);
  }

  string_type m_str;
};

template <class CharT>
void CStringT<CharT>::FormatV(const CharT* fmt, va_list args) {
  if (!fmt) {
    m_str.clear();
    return;
  }
  if constexpr (std::is_same_v<CharT, char>) {
    va_list copy;
    va_copy(copy, args);
    // Measures first on a copy of args, because a vsnprintf call consumes the list; the second
    // call then formats into a buffer of exactly n characters plus the terminator.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
      m_str.clear();
      return;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    m_str.assign(buf.data(), static_cast<size_t>(n));
  } else {
    // vswprintf reports overflow only as -1, so grow until the text fits.
    for (size_t cap = 256; cap <= (1u << 24); cap *= 2) {
      // Each try doubles the capacity from 256 up to 16,777,216 characters, with a fresh copy of
      // args per try since vswprintf consumes it.
      std::vector<wchar_t> buf(cap);
      va_list copy;
      va_copy(copy, args);
      int n = std::vswprintf(buf.data(), cap, fmt, copy);
      va_end(copy);
      if (n >= 0) {
        m_str.assign(buf.data(), static_cast<size_t>(n));
        return;
      }
    }
    // A bad format, or text that still fails at the largest capacity, leaves the string empty.
    m_str.clear();
  }
}

using CString = CStringT<char>;
using CStringA = CStringT<char>;
using CStringW = CStringT<wchar_t>;
