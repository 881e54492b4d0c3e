// Installation of the device driver through the Windows device installer.
#pragma once
#include <string>

inline constexpr wchar_t kDeviceHardwareId[] = L"USB\\VID_03EB&PID_0004";

// Installs the driver from infPath for the present devices with the device's hardware id,
// forcing it over any driver they have; blocks until Windows has finished. True on success.
bool InstallDriverFrom(const std::wstring& infPath);

// The INF shipped beside the program, used when the package on drive C: cannot be installed.
std::wstring FallbackInfPath();
