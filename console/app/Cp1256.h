// Conversion between the console's UTF-16 texts and the Arabic code page of its settings file.
#pragma once
#include <string>

std::string ToCp1256(const std::wstring& text);
std::wstring FromCp1256(const std::string& bytes);
