// Conversions between UTF-8 and wide text, lossless for any bytes: a byte that is not part of
// valid UTF-8 (a name made on another system, say) becomes the lone surrogate U+DC80..U+DCFF
// that carries it, and turns back into the same byte, so a file name survives the wide
// interfaces byte for byte. Other lone surrogates in wide text, which no byte string gives, become
// U+FFFD.
#pragma once

#include <string>

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8String(const std::wstring& wide);
