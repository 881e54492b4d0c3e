// Colours as the forms name them: an RGB value, or a system colour with the high bit set.
#pragma once
#include <windows.h>

using TColor = DWORD;

constexpr TColor clSystemColor = 0x80000000u;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clRed = RGB(255, 0, 0);

inline COLORREF ColorToRGB(TColor c) {
    return (c & clSystemColor) ? GetSysColor(static_cast<int>(c & 0xFF)) : static_cast<COLORREF>(c);
}
