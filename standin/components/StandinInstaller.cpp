// Stand-in for the installer programs that come from outside the site (PortSvcSetup.exe,
// UsbDriverSetup_2.7_x64(En).exe, and UsbDriverSetup_2.5(FA).exe in tests): it shows nothing and
// installs nothing. It appends "started<TAB><its file name><TAB><current folder><TAB><creation time>
// <TAB><parent process id>" to the file named by SITE_INSTALLER_LOG, and "ended<TAB><its file name>"
// when it ends. When SITE_INSTALLER_HOLD names an event, it keeps running until that
// event is set (at most a minute), so a test can see that its starter did not wait for it.
#include <windows.h>

#include <string>

#include "StandinLog.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring self = standin::FileNameOf(standin::ProgramPath());
    wchar_t cwd[MAX_PATH * 2] = {};
    GetCurrentDirectoryW(MAX_PATH * 2 - 1, cwd);
    standin::AppendLogLine(L"SITE_INSTALLER_LOG", L"started\t" + self + L"\t" + cwd + L"\t" +
                                                      std::to_wstring(standin::ProcessCreationTime()) +
                                                      L"\t" + std::to_wstring(standin::ParentProcessId()));

    wchar_t hold[256] = {};
    if (GetEnvironmentVariableW(L"SITE_INSTALLER_HOLD", hold, 255) > 0) {
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold);
        if (event) {
            WaitForSingleObject(event, 60000);
            CloseHandle(event);
        }
    }
    standin::AppendLogLine(L"SITE_INSTALLER_LOG", L"ended\t" + self);
    return 0;
}
