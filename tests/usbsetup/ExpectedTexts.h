// Texts the installer must show, as the users of the installer read them.
#pragma once

namespace expected {

inline constexpr wchar_t kWindowTitle[] = L"نصب کننده درايور قفل نسخه 2.5";
inline constexpr wchar_t kPromptComposed[] = L". . .متصل نماييد USB لطفآ قفل خود را به پورت";
inline constexpr wchar_t kHeadlineReady[] = L"آماده براي نصب درايور قفل";
inline constexpr wchar_t kPromptDetected[] = L". . . قفل شما شناسايي شد لطفآ صبر کنيد";
inline constexpr wchar_t kHeadlineProgress[] = L". . . در حال پيشرفت";
inline constexpr wchar_t kHeadlineDone[] = L"پايان عمليات نصب";
inline constexpr wchar_t kPromptInstalled[] =
    L"عمليات نصب درايور قفل با موفقيت انجام شد. اکنون قفل قابل استفاده مي باشد";
inline constexpr wchar_t kHeadlineError[] = L"!خطا";
inline constexpr wchar_t kPromptFailed[] =
    L"در حين عمليات نصب خطا رخ داده است ممکن است قفل به درستي کار نکند";
inline constexpr wchar_t kExitButton[] = L"خروج";

}  // namespace expected
