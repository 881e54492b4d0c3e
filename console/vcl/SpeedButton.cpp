#include "SpeedButton.h"

TSpeedButton::TSpeedButton(TWinControl* parent) : TBitBtn(parent, true) {}
