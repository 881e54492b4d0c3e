// The installer's application object.
#pragma once
#include "WinApp.h"

class CSetupApp : public CWinApp {
public:
    // Runs the setup dialog and returns FALSE, so that the program ends when the dialog does.
    BOOL InitInstance() override;
    // The standard Help command goes to the help handler; nothing else is handled here.
    bool OnCommand(WORD id) override;
};
