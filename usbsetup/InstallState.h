// The installer's phase and the prompt-line colour that goes with it.
#pragma once
#include <cstdint>

enum InstallState : std::int32_t {
    Ready = 0,
    Detected = 1,
    Installed = 2,
    Failed = 3,
};

// Text colour of the prompt line in a phase, as a COLORREF (0x00BBGGRR).
std::uint32_t PromptColour(InstallState state);
