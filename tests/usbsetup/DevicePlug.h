// Plugs a device into the system under Wine: a root-enumerated device made present through
// SetupAPI, with the hardware ids and names a test gives it; unplugged (removed) when it goes.
#pragma once
#include <windows.h>

#include <setupapi.h>

#include <string>
#include <vector>

namespace usbtest {

struct DeviceTraits {
    std::vector<std::wstring> hardwareIds;
    std::wstring description;           // SPDRP_DEVICEDESC; empty: not set
    std::wstring friendlyName;          // SPDRP_FRIENDLYNAME; empty: not set
    bool setEmptyFriendlyName = false;  // sets SPDRP_FRIENDLYNAME to an empty string
    bool dropClass = false;             // removes the class name and GUID from the device's key
};

class PluggedDevice {
public:
    explicit PluggedDevice(const DeviceTraits& traits);
    PluggedDevice(const PluggedDevice&) = delete;
    PluggedDevice& operator=(const PluggedDevice&) = delete;
    ~PluggedDevice();

    bool ok() const { return ok_; }
    const std::wstring& error() const { return error_; }
    const std::wstring& instanceId() const { return instanceId_; }
    HDEVINFO set() const { return set_; }
    SP_DEVINFO_DATA* device() { return &device_; }
    // Removes the device now; true when it went.
    bool unplug();

private:
    bool fail(const wchar_t* what);

    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA device_{};
    bool ok_ = false;
    bool plugged_ = false;
    std::wstring instanceId_;
    std::wstring error_;
};

// The hardware id of the installer's device, and of its sibling model that it never installs for.
inline const wchar_t kZarnHardwareId[] = L"USB\\VID_03EB&PID_0004";
inline const wchar_t kZarnSiblingHardwareId[] = L"USB\\VID_03EB&PID_0003";
inline const wchar_t kZarnName[] = L"Zarn Dongle Version 2.0";

}  // namespace usbtest
