// The About box, opened from the main dialog's system menu.
#pragma once
#include "Dialog.h"
#include "resource.h"

class CAboutDialog : public CDialog {
public:
    explicit CAboutDialog(CWinApp& app) : CDialog(app, IDD_ABOUT) {}
};
