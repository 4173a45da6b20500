/*
 * Scans the project text with a single cursor. ReadInt, ReadHex and ScanLine share ParseNumber,
 * which skips white space, takes an optional sign and digits in base 10 or 16, and stops growing a
 * value instead of overflowing. Line reads never pass a newline, and ScanLine stops at the first
 * mismatch, returning how many conversions succeeded.
 */
#include "sourcefilters/d2v/D2VProjectText.h"

#include <cctype>
#include <limits>

namespace d2v {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a number at text[pos...]; base 10 or 16. Saturates instead of overflowing.
bool ParseNumber(std::string_view text, size_t& pos, int base, int64_t& value) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  size_t p = pos;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  // The "0x" prefix is skipped only when a hex digit follows it, so "0" alone and "0x" followed by
  // nothing both read as zero.
  if (base == 16 && p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X') &&
      p + 2 < text.size() && HexDigit(text[p + 2]) >= 0)
    p += 2;
  const size_t digitsStart = p;
  int64_t v = 0;
  // Below this limit, v*16+15 cannot overflow; digits past it are consumed but not added.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 32;
  while (p < text.size()) {
    const int d =
        base == 16 ? HexDigit(text[p]) : (std::isdigit(static_cast<unsigned char>(text[p])) ? text[p] - '0' : -1);
    if (d < 0) break;
    if (v < kLimit) v = v * base + d;
    ++p;
  }
  // With no digits, false is returned, and the caller's position has moved only past the leading
  // white space.
  if (p == digitsStart) return false;
  pos = p;
  value = negative ? -v : v;
  return true;
}

}  // namespace

std::string ProjectText::ReadLinePart(size_t count) {
  std::string out;
  while (out.size() < count && m_pos < m_text.size() && m_text[m_pos] != '\n') out.push_back(m_text[m_pos++]);
  return out;
}

bool ProjectText::ReadInt(int64_t& value) { return ParseNumber(m_text, m_pos, 10, value); }

bool ProjectText::ReadHex(uint64_t& value) {
  int64_t v = 0;
  if (!ParseNumber(m_text, m_pos, 16, v)) return false;
  // A negative hex value wraps to a large unsigned one.
  value = static_cast<uint64_t>(v);
  return true;
}

void ProjectText::SkipSpace() {
  while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
}

bool ProjectText::ReadNonBlankLine(std::string& line) {
  SkipSpace();
  if (AtEnd()) return false;
  line.clear();
  while (line.size() < 255 && m_pos < m_text.size() && m_text[m_pos] != '\n') line.push_back(m_text[m_pos++]);
  // The newline is consumed, so a line cut at 255 characters leaves its rest for the next read.
  if (m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
  return true;
}

int ScanLine(const std::string& line, const char* format, int64_t* out, int maxOut) {
  size_t pos = 0;
  int count = 0;
  for (const char* f = format; *f; ++f) {
    if (IsSpace(*f)) {
      while (pos < line.size() && IsSpace(line[pos])) ++pos;
    } else if (*f == '%' && (f[1] == 'd' || f[1] == 'X')) {
      int64_t v = 0;
      // Running out of room in out, or failing to parse a number, ends the scan with the count so
      // far.
      if (count >= maxOut || !ParseNumber(line, pos, f[1] == 'd' ? 10 : 16, v)) return count;
      out[count++] = v;
      ++f;
    } else {
      if (pos >= line.size() || line[pos] != *f) return count;
      ++pos;
    }
  }
  return count;
}

}  // namespace d2v
