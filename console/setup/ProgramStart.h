// Starting the programs of the component setup. None is waited for longer than it takes to come up.
#pragma once
#include <string>

namespace component_setup {

// Starts commandLine shown normally and returns once the program has ended, or a top-level window
// titled windowTitle exists (the program waits for the user), or 30 s have passed; WinExec lets a
// program come up as long as that. Whether it started is not reported.
void StartAndLetComeUp(const std::wstring& commandLine, const std::wstring& windowTitle);

// Opens a file with the shell's "OPEN" verb: no parameters, no working folder (the program inherits
// the current directory), no owner, shown normally. Not waited for; whether it started is not reported.
void OpenWithShell(const std::wstring& path);

// Sends WM_CLOSE to the first top-level window with this title, if there is one.
void CloseWindowTitled(const std::wstring& title);

}  // namespace component_setup
