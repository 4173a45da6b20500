/*
 * Converts between UTF-8 and wide text for CString, mapping a null pointer to empty text.
 */
#include "platform/atl/cstring.h"

#include "platform/win/text.h"

std::string WideToUtf8(const wchar_t* text) { return text ? WideToUtf8String(text) : std::string(); }

std::wstring Utf8ToWideString(const char* text) { return text ? Utf8ToWide(std::string(text)) : std::wstring(); }
