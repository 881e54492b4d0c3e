// Benchmarks of the installer's two periodic jobs, printing figures:
//  1. a soak of 10,000 presence scans (DeviceFinder::IsTargetPresent), with the process's handle
//     count and private bytes every 1,000 scans: both should stay flat;
//  2. the CPU share of the real UsbDriverSetup.exe over 10 s with the wizard watcher running at
//     its shortest interval (after a failed installation it runs on), beside the waiting phase.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "DeviceFinder.h"
#include "DevicePlug.h"
#include "FakeWizard.h"
#include "InstallerRun.h"

using namespace usbtest;

namespace {

// Handles of this process, from the system's handle table (Wine leaves GetProcessHandleCount at 0).
unsigned long handleCount() {
    struct Entry {
        ULONG pid;
        BYTE type, flags;
        USHORT handle;
        void* object;
        ACCESS_MASK access;
    };
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    static auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<BYTE> buf(1 << 20);
    ULONG needed = 0;
    while (query(16 /* SystemHandleInformation */, buf.data(), static_cast<ULONG>(buf.size()), &needed) ==
           static_cast<LONG>(0xC0000004))
        buf.resize(buf.size() * 2);
    ULONG count = *reinterpret_cast<ULONG*>(buf.data());
    auto* entries = reinterpret_cast<Entry*>(buf.data() + sizeof(ULONG_PTR));
    unsigned long mine = 0;
    for (ULONG i = 0; i < count; ++i)
        if (entries[i].pid == GetCurrentProcessId()) ++mine;
    return mine;
}

// Committed private memory of this process, summed over its address space.
unsigned long privateKiB() {
    MEMORY_BASIC_INFORMATION info;
    SIZE_T total = 0;
    for (BYTE* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info; at += info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        if (reinterpret_cast<ULONG_PTR>(at) + info.RegionSize < reinterpret_cast<ULONG_PTR>(at)) break;
    }
    return static_cast<unsigned long>(total / 1024);
}

void presenceSoak() {
    // A few devices that are not the target, so that every scan reads names of several devices.
    std::vector<std::unique_ptr<PluggedDevice>> devices;
    for (const wchar_t* name : {L"USB Input Device", L"Generic USB Hub", L"USB Mass Storage Device"})
        devices.push_back(
            std::make_unique<PluggedDevice>(DeviceTraits{{L"USB\\VID_1234&PID_0001"}, name, L""}));
    std::printf("presence soak: 10000 scans, %u extra devices\n", static_cast<unsigned>(devices.size()));
    std::printf("%8s %8s %14s %12s\n", "scans", "handles", "private KiB", "ms/scan");
    LARGE_INTEGER freq, start, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    LARGE_INTEGER last = start;
    int found = 0;
    for (int scan = 0; scan <= 10000; ++scan) {
        if (scan % 1000 == 0) {
            QueryPerformanceCounter(&now);
            double perScan = scan ? (now.QuadPart - last.QuadPart) * 1000.0 / freq.QuadPart / 1000.0 : 0.0;
            last = now;
            std::printf("%8d %8lu %14lu %12.3f\n", scan, handleCount(), privateKiB(), perScan);
            std::fflush(stdout);
        }
        if (scan < 10000 && DeviceFinder().IsTargetPresent()) ++found;
    }
    std::printf("target found in %d scans (expected 0)\n", found);

    // Baseline that shows the figures can see a leak: 1,000 scans that never release their set.
    const unsigned long handles0 = handleCount(), private0 = privateKiB();
    for (int scan = 0; scan < 1000; ++scan) {
        HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        (void)set;
    }
    std::printf("baseline, 1000 scans without releasing the set: handles %+ld, private KiB %+ld\n",
                static_cast<long>(handleCount() - handles0), static_cast<long>(privateKiB() - private0));
}

double cpuPercent(HANDLE process, DWORD milliseconds) {
    FILETIME c, e, k0, u0, k1, u1;
    GetProcessTimes(process, &c, &e, &k0, &u0);
    LARGE_INTEGER t0, t1, freq;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    Sleep(milliseconds);  // the measuring window itself
    QueryPerformanceCounter(&t1);
    GetProcessTimes(process, &c, &e, &k1, &u1);
    auto ticks = [](FILETIME f) {
        return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    double busy = static_cast<double>(ticks(k1) - ticks(k0) + ticks(u1) - ticks(u0)) / 1e7;
    double wall = static_cast<double>(t1.QuadPart - t0.QuadPart) / freq.QuadPart;
    return 100.0 * busy / wall;
}

void watcherCpu() {
    clearPackageFiles();
    ProgramFolder folder(L"bench-watcher");
    folder.useStrictDeviceInstaller();
    InstallerRun run;
    if (!run.start(folder)) {
        std::printf("watcher: the installer did not start\n");
        return;
    }
    std::printf("installer CPU, share of one core over 10 s:\n");
    std::printf("  waiting (presence poll, 1000 ms):      %6.2f %%\n",
                cpuPercent(run.process.handle(), 10000));

    FakeWizard wizard({{L"Found New Hardware Wizard", {{L"Finish", 0x3025}}}});
    PluggedDevice device(DeviceTraits{{L"USB\\VID_03EB&PID_0003"}, L"Zarn Dongle Version 2.0", L""});
    if (!harness::waitFor([&] { return wizard.pressCount(0) > 0; }, 20000)) {
        std::printf("watcher: never started\n");
        return;
    }
    size_t before = wizard.pressCount(0);
    double share = cpuPercent(run.process.handle(), 10000);
    size_t passes = wizard.pressCount(0) - before;
    std::printf("  watching (wizard watcher, 1 ms timer): %6.2f %%  (%u passes, %.1f per second)\n", share,
                static_cast<unsigned>(passes), passes / 10.0);
    PostMessageW(run.exitButton, BM_CLICK, 0, 0);
    run.waitForExit(10000);
    clearPackageFiles();
}

}  // namespace

int main() {
    presenceSoak();
    watcherCpu();
    return 0;
}
