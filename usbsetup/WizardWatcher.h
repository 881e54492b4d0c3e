// Finishes the Windows new-hardware wizard while the driver installation runs.
#pragma once
#include <windows.h>

// One pass over the top-level windows.
void WatchWizardWindows();

// EnumWindows callback: looks inside windows titled exactly "Found New Hardware Wizard".
BOOL CALLBACK InspectTopLevelWindow(HWND window, LPARAM ignored);

// EnumChildWindows callback: presses a descendant whose text is exactly "Finish" by sending its
// command to its parent, as a click would.
BOOL CALLBACK PressFinishButton(HWND window, LPARAM ignored);
