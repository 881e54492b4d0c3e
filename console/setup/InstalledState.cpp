// The main window's installed state and its component-setup buttons. The installed state is
// nothing but the buttons' enabled states: Install disabled, Uninstall enabled.
#include "MainUnit.h"

void TMainForm::EnterInstalledState() {
    if (!TrayIconShown) {
        TrayIcon1.Show();
        TrayIconShown = true;
    }
    cmdLockInstall.SetEnabled(false);
    cmdUninstall.SetEnabled(true);
    cmdOk.SetEnabled(true);
    Timer1.SetEnabled(true);
}

void TMainForm::cmdLockInstallClick() {
    // A registration refused for missing files still leaves the console installed.
    if (LockUtil) LockUtil->RegisterComponents();
    LoadSettings();
    EnterInstalledState();
    imgLockInstall.SetVisible(true);
    imgLockUninstall.SetVisible(false);
}

void TMainForm::cmdUninstallClick() {
    if (LockUtil) LockUtil->UnregisterComponents();
    if (TrayIconShown) {
        TrayIcon1.Hide();
        TrayIconShown = false;
    }
    cmdLockInstall.SetEnabled(true);
    cmdUninstall.SetEnabled(false);
    // Timer1, the connection and cmdOk stay as they are.
    imgLockInstall.SetVisible(false);
    imgLockUninstall.SetVisible(true);
}

void TMainForm::spLock32Click() {
    if (LockUtil) LockUtil->LaunchInstallers(32);
}

void TMainForm::spLock64Click() {
    if (LockUtil) LockUtil->LaunchInstallers(64);
}
