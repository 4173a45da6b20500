/*
 * Converts UTF-8 to wide text with one code point per wchar_t, and back again. Each byte that does
 * not begin a valid, shortest-form sequence is stored as U+DC00 plus the byte, and decoding
 * resumes at the next byte. The encoder turns exactly those escapes back into their raw byte, so
 * decoding and then encoding returns the input bytes.
 */
#include "platform/win/text.h"

namespace {

// The lone surrogates that carry the bytes 0x80..0xFF of invalid UTF-8.
constexpr char32_t kEscapedByteBase = 0xDC00;
constexpr char32_t kFirstEscapedByte = 0xDC80, kLastEscapedByte = 0xDCFF;

wchar_t EscapedByte(unsigned char c) { return static_cast<wchar_t>(kEscapedByteBase + c); }

}  // namespace

std::wstring Utf8ToWide(const std::string& s) {
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the number of continuation bytes: 0xxxxxxx gives 0, 110xxxxx gives 1,
    // 1110xxxx gives 2 and 11110xxx gives 3. A stray continuation byte, or 0xF8..0xFF, gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // The last continuation byte is at i + extra, so it must be below size. For a string ending in
    // E2 82, i = 0 and extra = 2, and 2 >= 2 escapes the E2.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      out.push_back(EscapedByte(c));  // invalid lead byte or truncated sequence
      ++i;
      continue;
    }
    // The mask keeps only the payload bits of the lead byte; the continuation bytes each add 6
    // more bits.
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc >> 6) != 0x2) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms are caught here. C0 80 decodes to 0, which is below kMin[1] = 0x80, so C0 is
    // escaped and 80 is then escaped on its own pass.
    if (!ok || cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      // Only the lead byte is escaped; the bytes after it are examined again as possible leads.
      out.push_back(EscapedByte(c));
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string WideToUtf8String(const std::wstring& w) {
  std::string out;
  out.reserve(w.size());
  for (wchar_t wc : w) {
    char32_t cp = static_cast<char32_t>(wc);
    // The escape range is tested before the surrogate check, so these code units turn back into
    // bytes instead of becoming U+FFFD.
    if (cp >= kFirstEscapedByte && cp <= kLastEscapedByte) {
      out.push_back(static_cast<char>(cp - kEscapedByteBase));
      continue;
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // For example, U+1F600 encodes as F0 9F 98 80.
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}
