#include "DeviceName.h"

bool IsTargetName(const wchar_t* name, std::size_t chars) {
    if (name == nullptr || chars < kTargetNameLength) return false;
    for (std::size_t i = 0; i < kTargetNameLength; ++i)
        if (name[i] != kTargetName[i]) return false;
    return true;
}
