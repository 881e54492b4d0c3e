#include "Label.h"

TLabel::TLabel(TWinControl* parent) : TWinControl(parent) {
    CreateSystemChild(L"STATIC", SS_RIGHT | SS_NOPREFIX, WS_EX_RTLREADING | WS_EX_RIGHT);
}
