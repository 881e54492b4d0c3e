// Start-up benchmark: time from the process start to its first visible window, and its memory
// once it is idle, for SiteConsole.exe (first start in an empty site folder) and for a minimal
// Win32 program measured in the same run. Prints figures and ratios; never fails.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t buffer[4096];
    DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

// A Unix path from the environment as a path on drive Z:.
std::wstring WindowsPath(const std::wstring& unix) {
    std::wstring p = L"Z:" + unix;
    std::replace(p.begin(), p.end(), L'/', L'\\');
    return p;
}

struct FindData {
    DWORD pid;
    bool found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM data) {
    auto* d = reinterpret_cast<FindData*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT r{};
    GetWindowRect(window, &r);
    if (pid == d->pid && IsWindowVisible(window) && r.right - r.left > 0) {
        d->found = true;
        return FALSE;
    }
    return TRUE;
}

struct Sample {
    double ms = -1;
    double workingSetKb = 0;
    double privateKb = 0;
};

Sample Measure(const std::wstring& exe, const std::wstring& folder) {
    Sample s;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + exe + L"\"";
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return s;
    FindData find{pi.dwProcessId, false};
    for (int i = 0; i < 30000 && !find.found; ++i) {
        EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&find));
        if (!find.found) Sleep(1);
    }
    QueryPerformanceCounter(&t1);
    if (find.found) {
        s.ms = 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
        WaitForInputIdle(pi.hProcess, 5000);
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof(counters);
        if (GetProcessMemoryInfo(pi.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof(counters))) {
            s.workingSetKb = static_cast<double>(counters.WorkingSetSize) / 1024.0;
            // Wine leaves PrivateUsage at zero; the commit charge is the same figure on Windows.
            s.privateKb =
                static_cast<double>(counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage) /
                1024.0;
        }
    }
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return s;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A fresh site folder: Rarevov\ with the components copied from the built site folder.
std::wstring SiteFolder(const std::wstring& base, int n, const std::wstring& components) {
    std::wstring folder = base + L"\\site" + std::to_wstring(n);
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\Rarevov").c_str(), nullptr);
    if (components.empty()) return folder;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((components + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                CopyFileW((components + L"\\" + fd.cFileName).c_str(),
                          (folder + L"\\Rarevov\\" + fd.cFileName).c_str(), FALSE);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    return folder;
}

void Report(const char* what, const std::vector<Sample>& console, const std::vector<Sample>& yardstick) {
    std::vector<double> cms, yms, cws, yws, cpr, ypr;
    for (const Sample& x : console)
        cms.push_back(x.ms), cws.push_back(x.workingSetKb), cpr.push_back(x.privateKb);
    for (const Sample& x : yardstick)
        yms.push_back(x.ms), yws.push_back(x.workingSetKb), ypr.push_back(x.privateKb);
    const double cm = Median(cms), ym = Median(yms), cw = Median(cws), yw = Median(yws), cp = Median(cpr),
                 yp = Median(ypr);
    std::printf("against %s:\n", what);
    std::printf("  start-up to first window: console %.1f ms, %s %.1f ms, ratio %.2f (aim < 1.5)\n", cm, what,
                ym, ym > 0 ? cm / ym : 0.0);
    std::printf(
        "  working set after start: console %.0f KB, %s %.0f KB, %+.0f KB, ratio %.2f (aim < 2048 KB "
        "above)\n",
        cw, what, yw, cw - yw, yw > 0 ? cw / yw : 0.0);
    std::printf("  private bytes after start: console %.0f KB, %s %.0f KB, %+.0f KB, ratio %.2f\n", cp, what,
                yp, cp - yp, yp > 0 ? cp / yp : 0.0);
}

}  // namespace

int main() {
    const std::wstring build = WindowsPath(Env(L"SITE_WIN32_BUILD"));
    const std::wstring run = WindowsPath(Env(L"SITE_RUN_DIR"));
    const std::wstring console = build + L"\\console\\SiteConsole.exe";
    const std::wstring minimal = build + L"\\bench\\startup\\startup_minimal.exe";
    const std::wstring minimalDlls = build + L"\\bench\\startup\\startup_minimal_dlls.exe";
    const std::wstring components = build + L"\\site\\Rarevov";
    const int repetitions = 7;

    std::vector<Sample> consoleRuns, bareConsoleRuns, minimalRuns, dllRuns;
    Measure(minimal, run);  // warms the loader and the wineserver, uncounted
    for (int i = 0; i < repetitions; ++i) {
        Sample m = Measure(minimal, run);
        Sample d = Measure(minimalDlls, run);
        Sample c = Measure(console, SiteFolder(run, i, components));
        // Without components the first window is the missing-files message of the first
        // unregistration: the shell's own start, before the registration tool runs.
        Sample b = Measure(console, SiteFolder(run, 100 + i, L""));
        std::printf(
            "run %d: minimal %.1f ms, minimal with DLLs %.1f ms, console %.1f ms, console to first message "
            "%.1f ms\n",
            i + 1, m.ms, d.ms, c.ms, b.ms);
        if (m.ms >= 0) minimalRuns.push_back(m);
        if (d.ms >= 0) dllRuns.push_back(d);
        if (c.ms >= 0) consoleRuns.push_back(c);
        if (b.ms >= 0) bareConsoleRuns.push_back(b);
    }
    std::printf("medians of %d runs; console: first start in a site folder, up to its main window\n",
                repetitions);
    Report("minimal", consoleRuns, minimalRuns);
    Report("minimal-with-dlls", consoleRuns, dllRuns);
    std::printf(
        "console without components, to its first message box (before the registration tool runs):\n");
    Report("minimal", bareConsoleRuns, minimalRuns);
    return 0;
}
