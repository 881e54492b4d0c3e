// The local time of day as the registry's InTime holds it.
#include "RegistryStatements.h"
#include "UtilUnit.h"

std::wstring TLockUtil::CurrentTimeText() const {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return registry::FormatTimeOfDay(now.wHour, now.wMinute, now.wSecond);
}
