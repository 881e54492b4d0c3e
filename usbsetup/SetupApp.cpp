#include "SetupApp.h"

#include <commctrl.h>

#include <memory>

#include "SetupDialog.h"
#include "resource.h"

// The program's one application object.
CSetupApp theApp;

BOOL CSetupApp::InitInstance() {
    InitCommonControls();  // registers the progress bar's window class
    // The dialog layer's own start-up (the instance handle) has run before InitInstance.
    auto dialog = std::make_unique<CSetupDialog>(*this);
    SetMainWindow(dialog.get());
    dialog->DoModal();
    SetMainWindow(nullptr);
    return FALSE;
}

bool CSetupApp::OnCommand(WORD id) {
    if (id != ID_HELP) return false;
    OnHelp();
    return true;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return theApp.Run(instance); }
