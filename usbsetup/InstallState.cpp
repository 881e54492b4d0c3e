#include "InstallState.h"

std::uint32_t PromptColour(InstallState state) {
    switch (state) {
        case Installed:
            return 0x00005A00;  // dark green
        case Failed:
            return 0x000000FF;  // red
        case Ready:
        case Detected:
        default:
            return 0x00FF0000;  // blue
    }
}
