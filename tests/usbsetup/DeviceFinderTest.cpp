// DeviceFinder against Wine's real SetupAPI: devices are plugged in with the names of each case
// and the finder is asked for their display names and whether the target is present.
#include <gtest/gtest.h>

#include "DeviceFinder.h"
#include "DevicePlug.h"

using usbtest::DeviceTraits;
using usbtest::PluggedDevice;

namespace {

struct NameCase {
    const char* label;
    DeviceTraits traits;
    std::wstring displayName;
    bool target;
};

std::wstring displayNameOf(PluggedDevice& device, DWORD& size) {
    LocalBuffer name;
    size = 0;
    DeviceFinder::ReadDeviceName(device.set(), device.device(), name, size);
    return name.chars() ? std::wstring(name.chars()) : std::wstring();
}

const std::wstring kTarget = usbtest::kZarnName;

}  // namespace

TEST(DeviceFinder, NothingPluggedInIsNoTarget) { EXPECT_FALSE(DeviceFinder().IsTargetPresent()); }

TEST(DeviceFinder, DisplayNameAndMatchTable) {
    const NameCase cases[] = {
        {"exact description", {{usbtest::kZarnHardwareId}, kTarget, L""}, kTarget, true},
        {"description with a suffix",
         {{usbtest::kZarnHardwareId}, kTarget + L" (Port 3)", L""},
         kTarget + L" (Port 3)",
         true},
        {"lower case",
         {{usbtest::kZarnHardwareId}, L"zarn dongle version 2.0", L""},
         L"zarn dongle version 2.0",
         false},
        {"cut by two characters",
         {{usbtest::kZarnHardwareId}, L"Zarn Dongle Version 2", L""},
         L"Zarn Dongle Version 2",
         false},
        {"friendly name decides alone",
         {{usbtest::kZarnHardwareId}, kTarget, L"USB Input Device"},
         L"USB Input Device",
         false},
        {"matching friendly name", {{usbtest::kZarnHardwareId}, L"Generic USB", kTarget}, kTarget, true},
        {"empty friendly name falls through",
         {{usbtest::kZarnHardwareId}, kTarget, L"", true},
         kTarget,
         true},
        {"a long name grows the buffer",
         {{L"USB\\VID_1234&PID_0001"}, std::wstring(300, L'x'), L""},
         std::wstring(300, L'x'),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PluggedDevice device(c.traits);
        ASSERT_TRUE(device.ok()) << device.error().c_str();
        DWORD size = 0;
        EXPECT_EQ(displayNameOf(device, size), c.displayName);
        EXPECT_EQ(size, (c.displayName.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(DeviceFinder().IsTargetPresent(), c.target);
        ASSERT_TRUE(device.unplug());
        EXPECT_FALSE(DeviceFinder().IsTargetPresent());
    }
}

TEST(DeviceFinder, DeviceWithoutNamesIsUnknownDevice) {
    DeviceTraits traits{{usbtest::kZarnHardwareId}, L"", L""};
    traits.dropClass = true;
    PluggedDevice device(traits);
    ASSERT_TRUE(device.ok()) << device.error().c_str();
    DWORD size = 0;
    EXPECT_EQ(displayNameOf(device, size), L"<Unknown Device>");
    EXPECT_EQ(size, 34u);
    EXPECT_FALSE(DeviceFinder().IsTargetPresent());
}

TEST(DeviceFinder, ClassNameIsTheNameWhenNothingElseIsSet) {
    PluggedDevice device(DeviceTraits{{usbtest::kZarnHardwareId}, L"", L""});
    ASSERT_TRUE(device.ok()) << device.error().c_str();
    DWORD size = 0;
    const std::wstring name = displayNameOf(device, size);
    // Class name "USB" where SetupAPI records it, else the class GUID.
    EXPECT_TRUE(name == L"USB" || name == L"{36fc9e60-c465-11cf-8056-444553540000}" ||
                name == L"{36FC9E60-C465-11CF-8056-444553540000}")
        << name.c_str();
}

TEST(ReadDeviceProperty, MissingPropertyLeavesZeroAndBufferUsable) {
    PluggedDevice device(DeviceTraits{{usbtest::kZarnHardwareId}, kTarget, L""});
    ASSERT_TRUE(device.ok()) << device.error().c_str();
    LocalBuffer name;
    DWORD size = 0;
    EXPECT_EQ(ReadDeviceProperty(device.set(), device.device(), SPDRP_FRIENDLYNAME, name, size), L'\0');
    EXPECT_EQ(ReadDeviceProperty(device.set(), device.device(), SPDRP_DEVICEDESC, name, size), L'Z');
    EXPECT_EQ(size, (kTarget.size() + 1) * sizeof(wchar_t));
    EXPECT_GE(name.capacity(), size);
}
