// Looks through the devices present in the system for the installer's device.
#pragma once
#include <windows.h>

#include <setupapi.h>

#include "Handles.h"

// Reads one registry property of a device into name, growing the block as SetupAPI asks.
// size receives the property's length in bytes. Returns the property's first character, so that
// 0 means the property is missing, unreadable or empty.
wchar_t ReadDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, LocalBuffer& name,
                           DWORD& size);

// Holds no state; made afresh for each presence tick.
class DeviceFinder {
public:
    // One scan of the present devices of all classes; true when one of them has the target name.
    bool IsTargetPresent();

    // The display name of a device: its friendly name, description, class name or class GUID,
    // the first that can be read and is not empty; "<Unknown Device>" when there is none.
    static void ReadDeviceName(HDEVINFO set, SP_DEVINFO_DATA* device, LocalBuffer& name, DWORD& size);
};
