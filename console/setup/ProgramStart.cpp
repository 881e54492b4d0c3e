#include "ProgramStart.h"

#include <windows.h>
// after windows.h, which it needs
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
const DWORD kPollMs = 20;

}  // namespace

// Wine answers WaitForInputIdle at once for a program without a message queue, and regsvr32 /s
// never gets one; so the end of the program, or the window of a program that waits for the user,
// is what tells that it has come up. Without this, the unregistration and the registration of a
// control would run at the same time and could end in either order.
void StartAndLetComeUp(const std::wstring& commandLine, const std::wstring& windowTitle) {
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
    if (!process.get()) return;  // not a Windows program: nothing to wait on
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(process.get(), kPollMs) == WAIT_TIMEOUT) {
        if (FindWindowW(nullptr, windowTitle.c_str())) return;
        if (GetTickCount() - start >= kComeUpMs) return;
    }
}

void OpenWithShell(const std::wstring& path) {
    ShellExecuteW(nullptr, L"OPEN", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CloseWindowTitled(const std::wstring& title) {
    if (HWND window = FindWindowW(nullptr, title.c_str())) SendMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace component_setup
