// A second yardstick: the minimal program, but loading the system DLLs that the console imports
// (common controls, shell, data protection, ODBC, version information), so that the figures can
// tell the console's own cost from what those DLLs cost by being loaded.
#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <shellapi.h>
#include <sql.h>
#include <wincrypt.h>

static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, msg, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Never true: the calls only make the imports real.
    if (GetTickCount() == 1) {
        SQLHANDLE env;
        SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env);
        CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        NOTIFYICONDATAW data{};
        Shell_NotifyIconW(NIM_DELETE, &data);
        GetFileVersionInfoSizeW(L"", nullptr);
    }
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"MinimalWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"MinimalWindow", L"Minimal", WS_OVERLAPPEDWINDOW, 100, 100, 418, 226,
                                  nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
