#include "WizardTexts.h"

#include <cwchar>

bool IsWizardTitle(const wchar_t* title) { return title != nullptr && std::wcscmp(title, kWizardTitle) == 0; }

bool IsFinishButtonText(const wchar_t* text) {
    return text != nullptr && std::wcscmp(text, kFinishText) == 0;
}
