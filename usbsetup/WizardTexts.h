// The window texts of the Windows new-hardware wizard that the watcher acts on.
#pragma once

inline constexpr wchar_t kWizardTitle[] = L"Found New Hardware Wizard";
inline constexpr wchar_t kFinishText[] = L"Finish";

// Whole-string, case-sensitive comparisons; a null text never matches.
bool IsWizardTitle(const wchar_t* title);
bool IsFinishButtonText(const wchar_t* text);
