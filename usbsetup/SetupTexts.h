// The installer's Persian user-interface texts (UTF-16).
#pragma once

namespace texts {

// Window title of the main dialog.
inline constexpr wchar_t kWindowTitle[] = L"نصب کننده درايور قفل نسخه 2.5";

// The pieces of the waiting prompt, in the order they are joined (see ComposePrompt).
inline constexpr wchar_t kPromptStart[] = L". . .";
inline constexpr wchar_t kPromptConnect[] = L"متصل نماييد";
inline constexpr wchar_t kPromptUsb[] = L" USB ";
inline constexpr wchar_t kPromptPlease[] = L"لطفآ قفل خود را به پورت";

// Upper status line.
inline constexpr wchar_t kHeadlineReady[] = L"آماده براي نصب درايور قفل";
inline constexpr wchar_t kHeadlineProgress[] = L". . . در حال پيشرفت";
inline constexpr wchar_t kHeadlineDone[] = L"پايان عمليات نصب";
inline constexpr wchar_t kHeadlineError[] = L"!خطا";

// Prompt line after detection and after the installation.
inline constexpr wchar_t kPromptDetected[] = L". . . قفل شما شناسايي شد لطفآ صبر کنيد";
inline constexpr wchar_t kPromptInstalled[] =
    L"عمليات نصب درايور قفل با موفقيت انجام شد. اکنون قفل قابل استفاده مي باشد";
inline constexpr wchar_t kPromptFailed[] =
    L"در حين عمليات نصب خطا رخ داده است ممکن است قفل به درستي کار نکند";

}  // namespace texts
