#include "PromptText.h"

#include "SetupTexts.h"

std::wstring ComposePrompt() {
    std::wstring prompt = texts::kPromptStart;
    prompt += texts::kPromptConnect;
    prompt += texts::kPromptUsb;
    prompt += texts::kPromptPlease;
    return prompt;
}
