// TMainForm: showing, closing, hiding to the notification area and the periodic run.
#include "MainUnit.h"

namespace {
const wchar_t kCloseButton[] = L"CLOSE_BUTTON";
}

void TMainForm::FormShow() { Timer1.SetEnabled(true); }

void TMainForm::FormClose(TCloseAction& Action) {
    if (CloseReason == kCloseButton) {
        if (TrayIconShown) {
            TrayIcon1.Hide();
            TrayIconShown = false;
        }
        return;
    }
    if (!cmdLockInstall.Enabled()) {
        // Installed: a close only hides the console to the notification area.
        ShowWindow(Application->Handle(), SW_HIDE);
        Hide();
        Action = TCloseAction::caNone;
        AppMinimize();
        return;
    }
}

void TMainForm::AppMinimize() {
    cmdUninstall.SetEnabled(true);
    cmdOk.SetEnabled(true);
    cmdLockInstall.SetEnabled(false);
    if (!LoadSettings()) {
        imgLockInstall.SetVisible(false);
        imgLockUninstall.SetVisible(true);
        SetWindowState(TWindowState::wsNormal);
        Show();
        txtServer.SetFocus();
        return;
    }
    EnterInstalledState();
    if (ConnectAndPublish()) {
        ShowWindow(Application->Handle(), SW_HIDE);
        Hide();
    } else {
        SetWindowState(TWindowState::wsNormal);
        Show();
        txtServer.SetFocus();
    }
}

void TMainForm::AppException(std::exception_ptr) {
    // Discarded: the console says nothing and goes on with the next event.
}

void TMainForm::ShowItemClick() {
    Show();
    ShowWindow(Application->Handle(), SW_SHOW);
    SetWindowState(TWindowState::wsNormal);
    txtServer.SetFocus();
}

void TMainForm::TrayIcon1Restore() { ShowItemClick(); }

void TMainForm::TrayIcon1Click() {}

void TMainForm::CloseItemClick() { cmdCancelClick(); }

void TMainForm::pmTrayPopup() {
    ShowItem.SetEnabled(!Showing());
    CloseItem.SetEnabled(true);
}

void TMainForm::Timer1Timer() {
    if (MainADOConnection.Connected()) ConnectAndPublish();
}
