#include "WinApp.h"

#include <shlwapi.h>

#include "Dialog.h"

int CWinApp::Run(HINSTANCE instance) {
    instance_ = instance;
    if (!InitInstance()) return 0;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void CWinApp::OnHelp() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(instance_, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    PathRenameExtensionW(path, L".hlp");
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
    HWND owner = mainWnd_ ? mainWnd_->GetSafeHwnd() : nullptr;
    WinHelpW(owner, path, HELP_FINDER, 0);
}
