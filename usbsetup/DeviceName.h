// How the installer recognises its device by the name Windows shows for it.
#pragma once
#include <cstddef>

// The device description that the driver package gives the device.
inline constexpr wchar_t kTargetName[] = L"Zarn Dongle Version 2.0";
inline constexpr std::size_t kTargetNameLength = 23;

// Display name of a device none of whose name properties can be read.
inline constexpr wchar_t kUnknownDeviceName[] = L"<Unknown Device>";

// True when the first `chars` characters of name (it may lack a terminator) begin with the
// target name, case-sensitively; what follows the target name does not matter.
bool IsTargetName(const wchar_t* name, std::size_t chars);
