// The trace that the stand-in components leave for tests: one line per event appended to the
// file that an environment variable names. Nothing is written when the variable is not set.
#pragma once
#include <string>

namespace standin {

// Appends text and CRLF (UTF-8) to the file named by the environment variable; several processes
// may append at once, so each line is written under a named mutex in one call.
void AppendLogLine(const wchar_t* variable, const std::wstring& text);

// The part of a path after its last backslash or slash.
std::wstring FileNameOf(const std::wstring& path);

}  // namespace standin
