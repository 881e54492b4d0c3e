#include "ProgramStart.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace component_setup {
namespace {

class KernelHandle {
public:
    explicit KernelHandle(HANDLE h) : h_(h) {}
    ~KernelHandle() {
        if (h_) CloseHandle(h_);
    }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// How long WinExec lets a started program come up.
const DWORD kComeUpMs = 30000;

}  // namespace

void StartShownLikeWinExec(const std::wstring& commandLine) {
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return;
    KernelHandle process(info.hProcess);
    KernelHandle thread(info.hThread);
    // A handle may be missing when the program is not a Windows one; then there is nothing to wait on.
    if (process.get()) WaitForInputIdle(process.get(), kComeUpMs);
}

void OpenWithShell(const std::wstring& path) {
    ShellExecuteW(nullptr, L"OPEN", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CloseWindowTitled(const std::wstring& title) {
    if (HWND window = FindWindowW(nullptr, title.c_str())) SendMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace component_setup
