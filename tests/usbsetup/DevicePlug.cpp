#include "DevicePlug.h"

#include <devguid.h>

namespace usbtest {

namespace {

bool setString(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, const std::wstring& value) {
    return SetupDiSetDeviceRegistryPropertyW(
               set, device, property, reinterpret_cast<const BYTE*>(value.c_str()),
               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != FALSE;
}

}  // namespace

PluggedDevice::PluggedDevice(const DeviceTraits& traits) {
    device_.cbSize = sizeof device_;
    set_ = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_USB, nullptr);
    if (set_ == INVALID_HANDLE_VALUE) {
        fail(L"SetupDiCreateDeviceInfoList");
        return;
    }
    if (!SetupDiCreateDeviceInfoW(set_, L"ZarnTest", &GUID_DEVCLASS_USB, nullptr, nullptr, DICD_GENERATE_ID,
                                  &device_)) {
        fail(L"SetupDiCreateDeviceInfoW");
        return;
    }
    std::wstring multi;
    for (const auto& id : traits.hardwareIds) multi += id + L'\0';
    multi += L'\0';
    if (!traits.hardwareIds.empty() &&
        !SetupDiSetDeviceRegistryPropertyW(set_, &device_, SPDRP_HARDWAREID,
                                           reinterpret_cast<const BYTE*>(multi.data()),
                                           static_cast<DWORD>(multi.size() * sizeof(wchar_t)))) {
        fail(L"SPDRP_HARDWAREID");
        return;
    }
    if (!traits.description.empty() && !setString(set_, &device_, SPDRP_DEVICEDESC, traits.description)) {
        fail(L"SPDRP_DEVICEDESC");
        return;
    }
    if ((!traits.friendlyName.empty() || traits.setEmptyFriendlyName) &&
        !setString(set_, &device_, SPDRP_FRIENDLYNAME, traits.friendlyName)) {
        fail(L"SPDRP_FRIENDLYNAME");
        return;
    }
    if (!SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set_, &device_)) {
        fail(L"DIF_REGISTERDEVICE");
        return;
    }
    plugged_ = true;
    wchar_t id[512] = {};
    if (SetupDiGetDeviceInstanceIdW(set_, &device_, id, 512, nullptr)) instanceId_ = id;
    if (traits.dropClass) {
        HKEY key;
        std::wstring path = L"System\\CurrentControlSet\\Enum\\" + instanceId_;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
            fail(L"opening the device key");
            return;
        }
        RegDeleteValueW(key, L"ClassGUID");
        RegDeleteValueW(key, L"Class");
        RegCloseKey(key);
    }
    ok_ = true;
}

bool PluggedDevice::fail(const wchar_t* what) {
    error_ = std::wstring(what) + L" failed, error " + std::to_wstring(GetLastError());
    ok_ = false;
    return false;
}

bool PluggedDevice::unplug() {
    if (!plugged_) return true;
    plugged_ = !SetupDiCallClassInstaller(DIF_REMOVE, set_, &device_);
    return !plugged_;
}

PluggedDevice::~PluggedDevice() {
    unplug();
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
}

}  // namespace usbtest
