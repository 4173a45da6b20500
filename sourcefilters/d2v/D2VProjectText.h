// Text scanning for ".d2v" project files: a cursor over the whole file with the few scanf-style
// conversions the format uses. Every read is bounded by the text's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace d2v {

class ProjectText {
 public:
  explicit ProjectText(std::string_view text) : m_text(text) {}

  bool AtEnd() const { return m_pos >= m_text.size(); }
  // Reads up to count characters of the current line (stops before a newline).
  std::string ReadLinePart(size_t count);
  // "%d": skips white space, optional sign, decimal digits. Values beyond 32 bits saturate.
  bool ReadInt(int64_t& value);
  // "%X": skips white space, optional sign, optional 0x, hexadecimal digits (saturating).
  bool ReadHex(uint64_t& value);
  void SkipSpace();
  // Skips lines of white space only and returns the next line from its first non-blank
  // character, at most 255 characters (the rest of a longer line is read as the next line).
  bool ReadNonBlankLine(std::string& line);

 private:
  std::string_view m_text;
  size_t m_pos = 0;
};

// Matches one keyword line against a format made of literal characters, white space (matches any
// run of white space, also none) and the conversions %d and %X. Returns the number of conversions
// made; values go to out in order.
int ScanLine(const std::string& line, const char* format, int64_t* out, int maxOut);

}  // namespace d2v
