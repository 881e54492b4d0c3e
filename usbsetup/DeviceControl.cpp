#include "DeviceControl.h"

#include <windows.h>

#include <string>

#include "Handles.h"
#include "PackageFiles.h"

void RegisterDeviceControl() {
    // 8-bit paths: the control's location is handled in the system's ANSI code page.
    const std::string source = ProgramFolderA() + "\\Zarn.ocx";
    char windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const std::string destination = std::string(windows) + "\\Zarn.ocx";

    if (GetFileAttributesA(destination.c_str()) != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    CopyFileA(source.c_str(), destination.c_str(), FALSE);

    Library control(LoadLibraryA(destination.c_str()));
    if (!control.get()) return;
    using RegisterServer = HRESULT(STDAPICALLTYPE*)();
    auto registerServer =
        reinterpret_cast<RegisterServer>(GetProcAddress(control.get(), "DllRegisterServer"));
    if (registerServer) registerServer();
}
