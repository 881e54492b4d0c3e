// Starting the programs of the component setup; none of them is waited for to the end.
#pragma once
#include <string>

namespace component_setup {

// Starts commandLine shown normally, like WinExec: returns once the program waits for input or has
// ended, at most after 30 s, so that a window it shows at once can be found right afterwards.
// Whether it started is not reported.
void StartShownLikeWinExec(const std::wstring& commandLine);

// Opens a file with the shell's "OPEN" verb: no parameters, no working folder (the program inherits
// the current directory), no owner, shown normally. Whether it started is not reported.
void OpenWithShell(const std::wstring& path);

// Sends WM_CLOSE to the first top-level window with this exact title, if there is one.
void CloseWindowTitled(const std::wstring& title);

}  // namespace component_setup
