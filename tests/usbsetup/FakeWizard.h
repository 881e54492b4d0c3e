// Windows that look like those Windows shows while it installs a device (hidden: the watcher
// does not look at visibility, and Wine is slow to destroy shown windows): each a top-level window
// with a title and buttons, on a thread of their own, recording every command their buttons'
// parents receive.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace usbtest {

struct FakeButton {
    std::wstring text;
    WORD id;
    bool nested = false;  // inside a child panel instead of directly in the window
};

struct FakeWindowSpec {
    std::wstring title;
    std::vector<FakeButton> buttons;
};

// One WM_COMMAND that reached a button's parent.
struct FakeCommand {
    WPARAM wParam;
    LPARAM lParam;
};

class FakeWizard {
public:
    // Calls back on the windows' thread for each command received, before it is recorded.
    using OnCommand = void (*)(void* context, const FakeCommand& command);

    explicit FakeWizard(std::vector<FakeWindowSpec> windows, OnCommand hook = nullptr,
                        void* context = nullptr);
    FakeWizard(const FakeWizard&) = delete;
    FakeWizard& operator=(const FakeWizard&) = delete;
    ~FakeWizard();

    bool ready() const { return ready_; }
    // Commands received by the window of index `window` (both its own and its panels').
    std::vector<FakeCommand> commands(size_t window) const;
    size_t pressCount(size_t window) const { return commands(window).size(); }
    HWND window(size_t index) const { return windows_[index]; }

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void run();

    std::vector<FakeWindowSpec> specs_;
    std::vector<HWND> windows_;
    OnCommand hook_;
    void* context_;
    mutable CRITICAL_SECTION lock_;
    std::vector<std::vector<FakeCommand>> received_;
    std::atomic<bool> ready_{false};
    std::atomic<DWORD> threadId_{0};
    HANDLE started_;
    std::thread thread_;
};

}  // namespace usbtest
