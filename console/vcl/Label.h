// A static text, right-aligned and read right to left.
#pragma once
#include "Control.h"

class TLabel : public TWinControl {
public:
    explicit TLabel(TWinControl* parent);
    explicit TLabel(TWinControl& parent) : TLabel(&parent) {}
};
