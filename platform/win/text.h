// Conversions between UTF-8 and wide text. Invalid UTF-8 becomes U+FFFD, never a failure.
#pragma once

#include <string>

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8String(const std::wstring& wide);
