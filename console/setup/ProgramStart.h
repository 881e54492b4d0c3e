// Starting the programs of the component setup.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace component_setup {

struct TKernelHandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
// An owned process handle; empty when there is none.
using TProcessHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, TKernelHandleCloser>;

// Starts commandLine shown normally and answers the process's handle, empty when it did not start.
TProcessHandle StartShownNormally(const std::wstring& commandLine);

// Opens a file with the shell's "OPEN" verb: no parameters, no working folder (the program inherits
// the current directory), no owner, shown normally. Not waited for; whether it started is not reported.
void OpenWithShell(const std::wstring& path);

// Sends WM_CLOSE to the first top-level window with this title; false when there is none.
bool CloseWindowTitled(const std::wstring& title);

}  // namespace component_setup
