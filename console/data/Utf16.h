// UTF-16 as ODBC's wide functions take it, from and to the program's wide strings (UTF-16 on
// Windows, UTF-32 where wchar_t is four bytes).
#pragma once

#include <string>

std::u16string ToUtf16(const std::wstring& text);
std::wstring FromUtf16(const char16_t* text, size_t length);
std::string ToUtf8(const std::wstring& text);  // for exception texts
