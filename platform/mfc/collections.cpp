/*
 * Formats a time span by walking the format text. Each recognised % code is replaced by the
 * matching field of the span, and all other text is copied unchanged.
 */
#include "platform/mfc/collections.h"

#include <cstdio>

CString CTimeSpan::Format(LPCSTR format) const {
  std::string out;
  for (const char* p = format ? format : ""; *p; ++p) {
    // A % at the very end of the text is copied literally, and an unknown code such as %X stays as
    // %X.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    char buffer[32];
    switch (*++p) {
      case 'D':
        std::snprintf(buffer, sizeof buffer, "%lld", GetDays());
        break;
      case 'H':
        std::snprintf(buffer, sizeof buffer, "%02d", GetHours());
        break;
      case 'M':
        std::snprintf(buffer, sizeof buffer, "%02d", GetMinutes());
        break;
      case 'S':
        std::snprintf(buffer, sizeof buffer, "%02d", GetSeconds());
        break;
      case '%':
        std::snprintf(buffer, sizeof buffer, "%%");
        break;
      default:
        std::snprintf(buffer, sizeof buffer, "%%%c", *p);
    }
    out += buffer;
  }
  return CString(out.c_str());
}
