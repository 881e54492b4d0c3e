#include "FakeWizard.h"

namespace usbtest {

namespace {

const wchar_t kWindowClass[] = L"UsbTestFakeWizard";
const wchar_t kPanelClass[] = L"UsbTestFakePanel";

struct Owner {
    FakeWizard* wizard;
    size_t index;
};

}  // namespace

FakeWizard::FakeWizard(std::vector<FakeWindowSpec> windows, OnCommand hook, void* context)
    : specs_(std::move(windows)), hook_(hook), context_(context) {
    InitializeCriticalSection(&lock_);
    received_.resize(specs_.size());
    windows_.resize(specs_.size());
    started_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] { run(); });
    WaitForSingleObject(started_, 10000);
}

FakeWizard::~FakeWizard() {
    if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    if (thread_.joinable()) thread_.join();
    CloseHandle(started_);
    DeleteCriticalSection(&lock_);
}

std::vector<FakeCommand> FakeWizard::commands(size_t window) const {
    EnterCriticalSection(&lock_);
    std::vector<FakeCommand> copy = received_[window];
    LeaveCriticalSection(&lock_);
    return copy;
}

LRESULT CALLBACK FakeWizard::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_COMMAND && owner) {
        FakeCommand command{wParam, lParam};
        FakeWizard* self = owner->wizard;
        if (self->hook_) self->hook_(self->context_, command);
        EnterCriticalSection(&self->lock_);
        self->received_[owner->index].push_back(command);
        LeaveCriticalSection(&self->lock_);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void FakeWizard::run() {
    threadId_ = GetCurrentThreadId();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
    wc.lpszClassName = kPanelClass;
    RegisterClassW(&wc);

    std::vector<std::unique_ptr<Owner>> owners;
    bool ok = true;
    for (size_t i = 0; i < specs_.size(); ++i) {
        owners.push_back(std::make_unique<Owner>(Owner{this, i}));
        HWND w = CreateWindowExW(0, kWindowClass, specs_[i].title.c_str(), WS_OVERLAPPED | WS_CAPTION,
                                 10 + 30 * static_cast<int>(i), 500 + 20 * static_cast<int>(i), 300, 160,
                                 nullptr, nullptr, instance, owners.back().get());
        windows_[i] = w;
        ok = ok && w != nullptr;
        HWND panel = nullptr;
        int x = 10;
        for (const auto& b : specs_[i].buttons) {
            HWND parent = w;
            if (b.nested) {
                if (!panel)
                    panel = CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE, 0, 60, 300, 60, w,
                                            nullptr, instance, owners.back().get());
                parent = panel;
            }
            HWND button = CreateWindowExW(
                0, L"BUTTON", b.text.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 10, 80, 24, parent,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(b.id)), instance, nullptr);
            ok = ok && button != nullptr;
            x += 90;
        }
    }
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before anyone posts
    ready_ = ok;
    SetEvent(started_);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    for (HWND w : windows_)
        if (w) DestroyWindow(w);
}

}  // namespace usbtest
