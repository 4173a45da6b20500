/*
 * Supplies a malloc-backed local heap and the message text of system codes. The text is taken from
 * the shared result table, gets "\r\n" appended and is converted to wide text for the W form. It
 * is written either into the caller's buffer or into a block allocated for it.
 */
#include "platform/win/format_message.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/text.h"

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for zero bytes allocates one, so success always returns a block that LocalFree can
  // release.
  HLOCAL p = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

namespace {

template <class Char>
DWORD Format(DWORD flags, DWORD messageId, Char* buffer, DWORD size) {
  // Only the system source is served; asking for a string or module source fails even when
  // FROM_SYSTEM is also set.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Values below 0x10000 are Win32 error numbers, all others HRESULTs.
  const char* found = messageId < 0x10000 ? Win32ErrorText(messageId) : HResultText(static_cast<HRESULT>(messageId));
  if (!found) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::basic_string<Char> text;
  if constexpr (std::is_same_v<Char, char>)
    text = std::string(found) + "\r\n";
  else
    text = Utf8ToWide(std::string(found) + "\r\n");
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // In allocating mode, size is a minimum, and the block holds whichever is larger: size or the
    // text plus its terminator.
    auto* out = static_cast<Char*>(LocalAlloc(LMEM_FIXED, std::max<size_t>(size, text.size() + 1) * sizeof(Char)));
    // LocalAlloc has already set ERROR_NOT_ENOUGH_MEMORY.
    if (!out) return 0;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    *reinterpret_cast<Char**>(buffer) = out;
    return static_cast<DWORD>(text.size());
  }
  // size counts characters including the terminator. "Invalid handle.\r\n" has 17 characters, so
  // it needs a size of 18.
  if (size < text.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

}  // namespace

// The source, language and argument parameters are ignored.
DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  return Format(flags, messageId, buffer, size);
}

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*) {
  return Format(flags, messageId, buffer, size);
}
