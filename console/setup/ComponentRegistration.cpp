// TLockUtil's part in the component setup: registering the two controls with the Windows
// registration tool and starting the installer programs of the component folder.
#include "ComponentFiles.h"
#include "MissingFilesCheck.h"
#include "ProgramStart.h"
#include "RegsvrCommand.h"
#include "UtilUnit.h"

using namespace component_setup;

void TLockUtil::RunRegsvr(const std::wstring& commandLine) { regsvrRuns_.Add(commandLine); }

void TLockUtil::RegisterComponents() {
    if (!ComponentFilesPresent(Application(), ComponentFolder, kRegisterChecks)) return;
    RunRegsvr(RegsvrCommandLine(SystemFolder, ComponentFolder + kParallelPortControl, false));
    RunRegsvr(RegsvrCommandLine(SystemFolder, ComponentFolder + kUsbControl, false));
}

void TLockUtil::UnregisterComponents() {
    if (!ComponentFilesPresent(Application(), ComponentFolder, kUnregisterChecks)) return;
    RunRegsvr(RegsvrCommandLine(SystemFolder, ComponentFolder + kParallelPortControl, true));
    RunRegsvr(RegsvrCommandLine(SystemFolder, ComponentFolder + kUsbControl, true));
}

void TLockUtil::LaunchInstallers(int bits) {
    if (!ComponentFilesPresent(Application(), ComponentFolder, kInstallerChecks)) return;
    OpenWithShell(ComponentFolder + (bits == 32 ? kUsbInstaller32 : kUsbInstaller64));
    OpenWithShell(ComponentFolder + kPortServiceInstaller);
}
