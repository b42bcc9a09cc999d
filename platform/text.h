#pragma once

// Text helpers every desktop backend needs: Windows-side names are wide strings, while files,
// X properties and command lines are UTF-8.

#include <string>

namespace platform {

// Malformed input never fails: a bad byte or an invalid code point becomes U+FFFD.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

// Case folding as Windows compares class names, registry names and paths: ASCII first, then
// the C library's upper case.
wchar_t foldChar(wchar_t c);
bool equalsNoCase(const std::wstring& a, const std::wstring& b);

} // namespace platform
