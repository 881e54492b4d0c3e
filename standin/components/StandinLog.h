// The trace that the stand-in components leave for tests: one line per event appended to the
// file that an environment variable names. Nothing is written when the variable is not set.
#pragma once
#include <string>

namespace standin {

// Appends text and CRLF (UTF-8) to the file named by the environment variable; several processes
// may append at once, so each line is written under a named mutex in one call.
void AppendLogLine(const wchar_t* variable, const std::wstring& text);

// The id of the process that started this one, 0 when unknown.
unsigned long ParentProcessId();
// This process's creation time in 100 ns units, which orders processes started one after another.
unsigned long long ProcessCreationTime();
// The full path of this process's program.
std::wstring ProgramPath();

// The part of a path after its last backslash or slash.
std::wstring FileNameOf(const std::wstring& path);

}  // namespace standin
