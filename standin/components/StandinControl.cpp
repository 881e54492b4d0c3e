// Stand-in for the site's two ActiveX controls (Rarevov487.ocx, Zarn.ocx). It carries no control at
// all: registering only leaves a trace that tests can read.
//   HKLM\Software\Norvane\StandinControls, value <file name> = the full path it was registered from;
//   unregistering deletes that value.
//   When SITE_COMPONENT_LOG names a file, each call appends one UTF-8 line to it:
//   "register<TAB><file name><TAB><full path><TAB><host program><TAB><host's parent process id>"
//   or the same with "unregister".
//   When SITE_COMPONENT_HOLD names an event, registering sets the event of that name followed by
//   "Reached" and waits for the named one (at most a minute) before it does anything, so a test can
//   see what its starter does while a registration runs.
// The same source builds both files; each takes its name from its own module path.
#include <windows.h>
// after windows.h, which it needs
#include <olectl.h>

#include <string>

#include "StandinLog.h"

namespace {

const wchar_t kRegistryKey[] = L"Software\\Norvane\\StandinControls";

HMODULE g_module = nullptr;  // set by DllMain; the loader gives the module only there

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(g_module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

class RegKey {
public:
    explicit RegKey(HKEY key) : key_(key) {}
    ~RegKey() {
        if (key_) RegCloseKey(key_);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

void WaitForRelease() {
    wchar_t hold[256] = {};
    if (GetEnvironmentVariableW(L"SITE_COMPONENT_HOLD", hold, 255) == 0) return;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold);
    if (!event) return;
    // Tells the test that a registration is waiting now.
    if (HANDLE reached = OpenEventW(EVENT_MODIFY_STATE, FALSE, (std::wstring(hold) + L"Reached").c_str())) {
        SetEvent(reached);
        CloseHandle(reached);
    }
    WaitForSingleObject(event, 60000);
    CloseHandle(event);
}

HRESULT Record(bool registering) {
    if (registering) WaitForRelease();
    const std::wstring path = ModulePath();
    if (path.empty()) return E_FAIL;
    const std::wstring name = standin::FileNameOf(path);

    HKEY raw = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegistryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw,
                        nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    RegKey key(raw);
    LONG rc;
    if (registering) {
        rc = RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    } else {
        rc = RegDeleteValueW(key.get(), name.c_str());
        if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;  // unregistering twice is not an error
    }
    standin::AppendLogLine(L"SITE_COMPONENT_LOG", std::wstring(registering ? L"register" : L"unregister") +
                                                      L"\t" + name + L"\t" + path + L"\t" +
                                                      standin::ProgramPath() + L"\t" +
                                                      std::to_wstring(standin::ParentProcessId()));
    return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllRegisterServer() { return Record(true); }
extern "C" HRESULT WINAPI DllUnregisterServer() { return Record(false); }
