// The files of the component folder and the order in which each operation checks them.
#pragma once
#include <string>
#include <vector>

namespace component_setup {

inline constexpr wchar_t kParallelPortControl[] = L"Rarevov487.ocx";
inline constexpr wchar_t kUsbControl[] = L"Zarn.ocx";
inline constexpr wchar_t kPortDriver[] = L"GwIoPm.Sys";
inline constexpr wchar_t kPortServiceInstaller[] = L"PortSvcSetup.exe";
inline constexpr wchar_t kUsbInstaller32[] = L"UsbDriverSetup_2.5(FA).exe";
inline constexpr wchar_t kUsbInstaller64[] = L"UsbDriverSetup_2.7_x64(En).exe";

// Registration needs the driver beside the two controls; unregistration does not.
inline const std::vector<std::wstring> kRegisterChecks{kParallelPortControl, kUsbControl, kPortDriver};
inline const std::vector<std::wstring> kUnregisterChecks{kParallelPortControl, kUsbControl};
// All three installers must be present whichever edition is asked for.
inline const std::vector<std::wstring> kInstallerChecks{kPortServiceInstaller, kUsbInstaller32,
                                                        kUsbInstaller64};

}  // namespace component_setup
