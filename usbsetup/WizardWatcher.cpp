#include "WizardWatcher.h"

#include "WizardTexts.h"

namespace {

// The window's text, at most 254 characters; an unreadable text reads as empty.
struct WindowText {
    explicit WindowText(HWND window) { GetWindowTextW(window, text, 255); }
    wchar_t text[255] = {};
};

}  // namespace

void WatchWizardWindows() { EnumWindows(InspectTopLevelWindow, 0); }

BOOL CALLBACK InspectTopLevelWindow(HWND window, LPARAM) {
    if (!window) return FALSE;
    if (IsWizardTitle(WindowText(window).text)) EnumChildWindows(window, PressFinishButton, 0);
    return TRUE;
}

BOOL CALLBACK PressFinishButton(HWND window, LPARAM) {
    if (!window) return FALSE;
    if (IsFinishButtonText(WindowText(window).text)) {
        const WORD id = LOWORD(GetDlgCtrlID(window));
        SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    return TRUE;
}
