// A status bar of panels with fixed widths, laid out from the left.
#pragma once
#include "Control.h"

#include <vector>

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TWinControl* parent);
    explicit TStatusBar(TWinControl& parent) : TStatusBar(&parent) {}
    void SetPanelWidths(const std::vector<int>& widths);
    const std::vector<int>& PanelWidths() const { return widths_; }
    void SetPanelText(int index, const std::wstring& text);
    std::wstring PanelText(int index) const;

private:
    std::vector<int> widths_;
};
