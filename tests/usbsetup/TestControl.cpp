// A stand-in for the device's ActiveX control (built as Zarn.ocx). Its DllRegisterServer leaves
// a trace line naming the file it was loaded from, in the file that ZARN_TEST_TRACE names.
// When ZARN_TEST_HOLD names an event, it then waits (up to 30 s) until the event is set, serving
// only messages sent from other threads, so that a test can look at the installer mid-way.
#include <windows.h>

#include <string>

namespace {

HMODULE selfModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&selfModule), &module);
    return module;
}

std::wstring envVar(const wchar_t* name) {
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return (n > 0 && n < 1024) ? std::wstring(buf, n) : std::wstring();
}

void appendTrace(const std::wstring& line) {
    const std::wstring path = envVar(L"ZARN_TEST_TRACE");
    if (path.empty()) return;
    HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], n, nullptr,
                        nullptr);
    bytes += "\r\n";
    DWORD written;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

void holdIfAsked() {
    const std::wstring name = envVar(L"ZARN_TEST_HOLD");
    if (name.empty()) return;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (!event) return;
    appendTrace(L"holding");
    const DWORD until = GetTickCount() + 30000;
    for (;;) {
        DWORD left = until - GetTickCount();
        if (static_cast<LONG>(left) <= 0) break;
        DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, left, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(event);
    appendTrace(L"released");
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(selfModule(), path, MAX_PATH);
    appendTrace(std::wstring(L"registered ") + path);
    holdIfAsked();
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
    appendTrace(L"unregistered");
    return S_OK;
}
