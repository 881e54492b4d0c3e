// The waiting prompt, joined from its phrases.
#pragma once
#include <string>

// The phrases are joined in stored order; a left-to-right static control then shows them
// right to left as the Persian sentence reads.
std::wstring ComposePrompt();
