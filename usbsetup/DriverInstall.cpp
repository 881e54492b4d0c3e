#include "DriverInstall.h"

#include <windows.h>

#include <newdev.h>

#include "PackageFiles.h"

bool InstallDriverFrom(const std::wstring& infPath) {
    return UpdateDriverForPlugAndPlayDevicesW(nullptr, kDeviceHardwareId, infPath.c_str(), INSTALLFLAG_FORCE,
                                              nullptr) != FALSE;
}

std::wstring FallbackInfPath() { return ProgramFolderW() + L"\\Zarn.inf"; }
