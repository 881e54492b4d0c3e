#include "StatusBar.h"

#include <commctrl.h>

TStatusBar::TStatusBar(TWinControl* parent) : TWinControl(parent) {
    // Placed by SetBounds, not by the control's own docking.
    CreateSystemChild(STATUSCLASSNAMEW, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 0);
}

void TStatusBar::SetPanelWidths(const std::vector<int>& widths) {
    widths_ = widths;
    std::vector<int> edges;
    int edge = 0;
    for (int width : widths) edges.push_back(edge += width);
    SendMessageW(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void TStatusBar::SetPanelText(int index, const std::wstring& text) {
    SendMessageW(Handle(), SB_SETTEXTW, static_cast<WPARAM>(index) | SBT_RTLREADING,
                 reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring TStatusBar::PanelText(int index) const {
    LRESULT length = SendMessageW(Handle(), SB_GETTEXTLENGTHW, static_cast<WPARAM>(index), 0);
    std::wstring text(static_cast<size_t>(LOWORD(length)) + 1, L'\0');
    SendMessageW(Handle(), SB_GETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(LOWORD(length));
    return text;
}
