// newdev.dll with Windows' failure reporting, for the tests of the installer's failure paths.
// Wine's own UpdateDriverForPlugAndPlayDevicesW returns TRUE even when no present device has
// the hardware id or the INF cannot be opened; Windows returns FALSE then. This one installs
// through the same SetupAPI steps as Wine's and reports those failures as Windows does. Tests
// put it beside the installer and let Wine prefer it (a per-program DLL override). Each call is
// recorded as one line in the file that ZARN_TEST_NEWDEV_TRACE names:
//   update <hardware id> <INF path> <flags> parent=<0|1> reboot=<0|1>
#include <windows.h>

#include <setupapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

void traceCall(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath, DWORD flags, PBOOL reboot) {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ZARN_TEST_NEWDEV_TRACE", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring line = std::wstring(L"update ") + (hardwareId ? hardwareId : L"(null)") + L" " +
                        (infPath ? infPath : L"(null)") + L" " + std::to_wstring(flags) + L" parent=" +
                        (parent ? L"1" : L"0") + L" reboot=" + (reboot ? L"1" : L"0") + L"\r\n";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.pop_back();  // the terminator
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(f, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(f);
}

bool hasHardwareId(HDEVINFO set, SP_DEVINFO_DATA* device, const wchar_t* wanted) {
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<wchar_t> ids(size / sizeof(wchar_t) + 2, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_HARDWAREID, nullptr,
                                           reinterpret_cast<BYTE*>(ids.data()), size, nullptr))
        return false;
    for (const wchar_t* id = ids.data(); *id; id += wcslen(id) + 1)
        if (_wcsicmp(id, wanted) == 0) return true;
    return false;
}

bool installOn(HDEVINFO set, SP_DEVINFO_DATA* device, const wchar_t* infPath) {
    SP_DEVINSTALL_PARAMS_W params{};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsW(set, device, &params)) return false;
    lstrcpynW(params.DriverPath, infPath, MAX_PATH);
    params.Flags |= DI_ENUMSINGLEINF;
    if (!SetupDiSetDeviceInstallParamsW(set, device, &params)) return false;
    if (!SetupDiBuildDriverInfoList(set, device, SPDIT_COMPATDRIVER)) return false;
    static const DI_FUNCTION steps[] = {
        DIF_SELECTBESTCOMPATDRV,          DIF_ALLOW_INSTALL,     DIF_INSTALLDEVICEFILES,
        DIF_REGISTER_COINSTALLERS,        DIF_INSTALLINTERFACES, DIF_INSTALLDEVICE,
        DIF_NEWDEVICEWIZARD_FINISHINSTALL};
    for (DI_FUNCTION step : steps)
        if (!SetupDiCallClassInstaller(step, set, device) && GetLastError() != ERROR_DI_DO_DEFAULT)
            return false;
    return true;
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI
    UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath, DWORD flags,
                                       PBOOL reboot) {
    traceCall(parent, hardwareId, infPath, flags, reboot);
    if (reboot) *reboot = FALSE;
    if (!hardwareId || !infPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HINF inf = SetupOpenInfFileW(infPath, nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    SetupCloseInfFile(inf);
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return FALSE;
    bool matched = false, installed = false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        if (!hasHardwareId(set, &device, hardwareId)) continue;
        matched = true;
        if (installOn(set, &device, infPath)) installed = true;
    }
    SetupDiDestroyDeviceInfoList(set);
    if (!matched) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    if (!installed) SetLastError(ERROR_NO_COMPAT_DRIVERS);
    return installed ? TRUE : FALSE;
}
