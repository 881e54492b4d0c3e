#include "DeviceFinder.h"

#include <cstring>

#include "DeviceName.h"

wchar_t ReadDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, LocalBuffer& name,
                           DWORD& size) {
    // The buffer's capacity goes in and the required size comes out in separate variables, so
    // that a size reported by a failed call is never taken for the size of the block.
    DWORD required = 0;
    while (!SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr, name.bytes(), name.capacity(),
                                              &required)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || required <= name.capacity()) return 0;
        if (!name.reset(required)) return 0;
    }
    size = required;
    if (name.chars() == nullptr || required < sizeof(wchar_t)) return 0;
    return name.chars()[0];
}

void DeviceFinder::ReadDeviceName(HDEVINFO set, SP_DEVINFO_DATA* device, LocalBuffer& name, DWORD& size) {
    static const DWORD order[] = {SPDRP_FRIENDLYNAME, SPDRP_DEVICEDESC, SPDRP_CLASS, SPDRP_CLASSGUID};
    for (DWORD property : order)
        if (ReadDeviceProperty(set, device, property, name, size) != 0) return;
    const DWORD bytes = sizeof kUnknownDeviceName;  // 34, the terminator included
    size = 0;
    if (!name.reset(bytes)) return;
    std::memcpy(name.bytes(), kUnknownDeviceName, bytes);
    size = bytes;
}

bool DeviceFinder::IsTargetPresent() {
    DeviceInfoSet set(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
    if (!set.valid()) return false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set.get(), index, &device); ++index) {
        LocalBuffer name;
        DWORD size = 0;
        ReadDeviceName(set.get(), &device, name, size);
        if (IsTargetName(name.chars(), size / sizeof(wchar_t))) return true;
    }
    return false;
}
