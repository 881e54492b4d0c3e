#include "Types.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "CodePage.h"

namespace sqlstandin {

bool isStringType(TypeId t) {
    return t == TypeId::VarChar || t == TypeId::NVarChar || t == TypeId::Char || t == TypeId::NChar;
}
bool isUnicodeType(TypeId t) { return t == TypeId::NVarChar || t == TypeId::NChar; }
bool isFixedType(TypeId t) { return t == TypeId::Char || t == TypeId::NChar || t == TypeId::Binary; }
bool isIntegerType(TypeId t) {
    return t == TypeId::Int || t == TypeId::SmallInt || t == TypeId::TinyInt || t == TypeId::BigInt ||
           t == TypeId::Bit;
}
bool isBinaryType(TypeId t) { return t == TypeId::Binary || t == TypeId::VarBinary; }
bool isDateType(TypeId t) {
    return t == TypeId::DateTime || t == TypeId::DateTime2 || t == TypeId::Date || t == TypeId::Time ||
           t == TypeId::DateTimeOffset;
}

std::u16string typeName(TypeId t) {
    switch (t) {
        case TypeId::Int:
            return u"int";
        case TypeId::SmallInt:
            return u"smallint";
        case TypeId::TinyInt:
            return u"tinyint";
        case TypeId::BigInt:
            return u"bigint";
        case TypeId::Bit:
            return u"bit";
        case TypeId::VarChar:
            return u"varchar";
        case TypeId::NVarChar:
            return u"nvarchar";
        case TypeId::Char:
            return u"char";
        case TypeId::NChar:
            return u"nchar";
        case TypeId::DateTime:
            return u"datetime";
        case TypeId::Binary:
            return u"binary";
        case TypeId::VarBinary:
            return u"varbinary";
        case TypeId::DateTime2:
            return u"datetime2";
        case TypeId::Date:
            return u"date";
        case TypeId::Time:
            return u"time";
        case TypeId::DateTimeOffset:
            return u"datetimeoffset";
    }
    return u"int";
}

std::u16string typeDeclaration(SqlType t) {
    std::u16string n = typeName(t.id);
    if (isStringType(t.id) || isBinaryType(t.id))
        n += t.isMax() ? std::u16string(u"(max)") : u"(" + intText(t.length) + u")";
    else if (t.id == TypeId::DateTime2 || t.id == TypeId::Time || t.id == TypeId::DateTimeOffset)
        n += u"(" + intText(t.length) + u")";
    return n;
}

int typePrecedence(TypeId t) {
    switch (t) {
        case TypeId::DateTimeOffset:
            return 16;
        case TypeId::DateTime2:
            return 15;
        case TypeId::DateTime:
            return 14;
        case TypeId::Date:
            return 13;
        case TypeId::Time:
            return 12;
        case TypeId::BigInt:
            return 11;
        case TypeId::Int:
            return 10;
        case TypeId::SmallInt:
            return 9;
        case TypeId::TinyInt:
            return 8;
        case TypeId::Bit:
            return 7;
        case TypeId::NVarChar:
            return 6;
        case TypeId::NChar:
            return 5;
        case TypeId::VarChar:
            return 4;
        case TypeId::Char:
            return 3;
        case TypeId::VarBinary:
            return 2;
        case TypeId::Binary:
            return 1;
    }
    return 0;
}

SqlType dominantType(SqlType a, SqlType b) {
    SqlType r = typePrecedence(a.id) >= typePrecedence(b.id) ? a : b;
    if (isStringType(r.id) || isBinaryType(r.id)) {
        int la = (isStringType(a.id) || isBinaryType(a.id)) ? a.length : 0;
        int lb = (isStringType(b.id) || isBinaryType(b.id)) ? b.length : 0;
        if (la == kMaxLength || lb == kMaxLength) {
            r.length = kMaxLength;
            return r;
        }
        r.length = la > lb ? la : lb;
        if (r.length < 1) r.length = 1;
    }
    return r;
}

std::u16string intText(int64_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

std::u16string toCodePageText(const std::u16string& s, int codePage) {
    std::u16string out(s);
    for (auto& c : out)
        if (c >= 0x80 && !codePageHas(codePage, c)) c = u'?';
    return out;
}

namespace {

bool intFits(TypeId t, int64_t v) {
    switch (t) {
        case TypeId::TinyInt:
            return v >= 0 && v <= 255;
        case TypeId::SmallInt:
            return v >= -32768 && v <= 32767;
        case TypeId::Int:
            return v >= INT32_MIN && v <= INT32_MAX;
        default:
            return true;
    }
}

std::u16string trimBlanks(const std::u16string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r' || s[b] == u'\n')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r' || s[e - 1] == u'\n')) --e;
    return s.substr(b, e - b);
}

// Days from 1900-01-01 of a civil date (proleptic Gregorian).
int32_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int(doe) - 719468 + 25567;  // 1970-01-01 is day 25567
}

void civilFromDays(int32_t days, int& y, int& m, int& d) {
    int z = days - 25567 + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

std::u16string ascii(const char* s) {
    std::u16string out;
    while (*s) out.push_back(char16_t(*s++));
    return out;
}

}  // namespace

int64_t stringToInt(const std::u16string& s, TypeId from, TypeId to) {
    std::u16string t = trimBlanks(s);
    auto fail = [&]() { return makeError(245, {typeName(from), s, typeName(to)}); };
    if (t.empty()) return 0;
    size_t i = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        ++i;
    }
    if (i >= t.size()) throw fail();
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') throw fail();
        if (v > (INT64_MAX - 9) / 10) throw makeError(248, {typeName(from), s});
        v = v * 10 + (t[i] - u'0');
    }
    if (negative) v = -v;
    if (!intFits(to == TypeId::Bit ? TypeId::BigInt : to, v)) throw makeError(248, {typeName(from), s});
    return v;
}

void nowAsDateTime(int32_t& days, uint32_t& ticks) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t tt = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&tt, &local);
    days = daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    uint64_t msOfDay = (uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + ms;
    ticks = uint32_t((msOfDay * 300 + 500) / 1000);
}

std::u16string dateTimeText(int32_t days, uint32_t ticks, int style) {
    int y, mo, d;
    civilFromDays(days, y, mo, d);
    uint64_t ms = (uint64_t(ticks) * 1000 + 150) / 300;
    int h = int(ms / 3600000), mi = int(ms / 60000 % 60), sec = int(ms / 1000 % 60), milli = int(ms % 1000);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    switch (style) {
        case 101:
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", mo, d, y);
            break;
        case 103:
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, mo, y);
            break;
        case 108:
        case 8:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, sec);
            break;
        case 112:
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, mo, d);
            break;
        case 114:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", h, mi, sec, milli);
            break;
        case 120:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
            break;
        case 121:
        case 126:
            std::snprintf(
                buf, sizeof buf,
                style == 126 ? "%04d-%02d-%02dT%02d:%02d:%02d.%03d" : "%04d-%02d-%02d %02d:%02d:%02d.%03d", y,
                mo, d, h, mi, sec, milli);
            break;
        default: {
            // Style 0: "mon dd yyyy hh:miAM"
            int h12 = h % 12 == 0 ? 12 : h % 12;
            std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", months[(mo - 1) % 12], d, y, h12, mi,
                          h < 12 ? "AM" : "PM");
        }
    }
    return ascii(buf);
}

int64_t timeOfDay(const Value& v, TypeId t) {
    switch (t) {
        case TypeId::DateTime:
            return (int64_t(v.ticks) * 100000 + 1) / 3;  // 1/300 s in 100 ns, rounded
        case TypeId::DateTime2:
        case TypeId::Time:
        case TypeId::DateTimeOffset:
            return v.i;
        default:
            return 0;
    }
}

namespace {

int64_t pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

uint32_t ticksOf(int64_t units) { return uint32_t((units * 3 + 50000) / 100000); }

// Takes a time zone ("+03:30", "-05:00", "Z") off the end of a datetimeoffset's text.
bool splitOffset(std::u16string& s, int16_t& minutes) {
    s = trimBlanks(s);
    minutes = 0;
    if (!s.empty() && (s.back() == u'Z' || s.back() == u'z')) {
        s.pop_back();
        return true;
    }
    if (s.size() < 7) return true;
    size_t p = s.size() - 6;
    char16_t sign = s[p];
    // After the time ("yyyy-mm-dd" has dashes of its own) and shaped [+-]hh:mm.
    if ((sign != u'+' && sign != u'-') || s.find(u':') >= p || s[p + 3] != u':') return true;
    for (size_t k : {p + 1, p + 2, p + 4, p + 5})
        if (s[k] < u'0' || s[k] > u'9') return false;
    int h = (s[p + 1] - u'0') * 10 + (s[p + 2] - u'0');
    int m = (s[p + 4] - u'0') * 10 + (s[p + 5] - u'0');
    if (h > 14 || m > 59 || (h == 14 && m > 0)) return false;
    minutes = int16_t((sign == u'-' ? -1 : 1) * (h * 60 + m));
    s.resize(p);
    return true;
}

}  // namespace

std::u16string temporalText(SqlType t, const Value& v, int style) {
    if (t.id == TypeId::DateTime) return dateTimeText(v.days, v.ticks, style);
    auto zone = [&]() {
        if (t.id != TypeId::DateTimeOffset) return std::u16string();
        int off = v.offset < 0 ? -v.offset : v.offset;
        char z[16];
        std::snprintf(z, sizeof z, " %c%02d:%02d", v.offset < 0 ? '-' : '+', off / 60 % 100, off % 60);
        return ascii(z);
    };
    int64_t units = timeOfDay(v, t.id);
    int32_t days = t.id == TypeId::Time ? 0 : v.days;
    // The styles of fixed width have no fraction digits: datetime's text serves.
    bool dateStyle = style == 101 || style == 103 || style == 112;
    bool timeStyle = style == 8 || style == 108;
    if ((t.id == TypeId::Date && dateStyle) || (t.id != TypeId::Date && timeStyle) ||
        ((t.id == TypeId::DateTime2 || t.id == TypeId::DateTimeOffset) && dateStyle))
        return dateTimeText(days, std::min(ticksOf(units), 300u * 86400 - 1), style);
    if (style == 0 || style == 100) {
        // "Dec 18 2026  9:05AM": a date keeps the date of it, a time the time.
        std::u16string t0 = dateTimeText(days, std::min(ticksOf(units), 300u * 86400 - 1), 0);
        if (t.id == TypeId::Date) return t0.substr(0, 11);
        if (t.id == TypeId::Time) return t0.substr(12);
        return t0 + zone();
    }
    int scale = t.id == TypeId::Date ? 0 : std::clamp(t.length, 0, 7);
    int64_t perSecond = pow10(scale);
    int64_t scaled = units / pow10(7 - scale);
    int64_t second = scaled / perSecond, fraction = scaled % perSecond;
    char timeBuf[32];
    int n = std::snprintf(timeBuf, sizeof timeBuf, "%02d:%02d:%02d", int(second / 3600 % 24),
                          int(second / 60 % 60), int(second % 60));
    if (scale > 0) std::snprintf(timeBuf + n, 10, ".%0*u", scale, unsigned(fraction % 10000000));
    int y, mo, d;
    civilFromDays(days, y, mo, d);
    char buf[64];
    if (t.id == TypeId::Date)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
    else if (t.id == TypeId::Time)
        std::snprintf(buf, sizeof buf, "%s", timeBuf);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%s", y, mo, d, style == 126 ? 'T' : ' ', timeBuf);
    return ascii(buf) + zone();
}

bool parseDateTime(const std::u16string& text, int32_t& days, uint32_t& ticks, int minYear, int64_t* units) {
    std::string s;
    for (char16_t c : trimBlanks(text)) {
        if (c > 0x7F) return false;
        s.push_back(char(c));
    }
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, sec = 0, ms = 0, fraction7 = 0;
    size_t pos = 0;
    auto number = [&](int maxDigits, int& out) {
        size_t start = pos;
        int v = 0;
        while (pos < s.size() && pos - start < size_t(maxDigits) && s[pos] >= '0' && s[pos] <= '9')
            v = v * 10 + (s[pos++] - '0');
        out = v;
        return pos - start;
    };
    auto timePart = [&]() {
        if (number(2, h) == 0 || pos >= s.size() || s[pos] != ':') return false;
        ++pos;
        if (number(2, mi) != 2) return false;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (number(2, sec) != 2) return false;
            if (pos < s.size() && (s[pos] == '.' || s[pos] == ':')) {
                ++pos;
                int frac = 0;
                size_t n = number(7, frac);
                if (n == 0) return false;
                while (n < 7) {
                    frac *= 10;
                    ++n;
                }
                fraction7 = frac;
                ms = frac / 10000;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
            }
        }
        while (pos < s.size() && s[pos] == ' ') ++pos;
        if (pos + 2 <= s.size() && (s.compare(pos, 2, "AM") == 0 || s.compare(pos, 2, "am") == 0 ||
                                    s.compare(pos, 2, "PM") == 0 || s.compare(pos, 2, "pm") == 0)) {
            bool pm = s[pos] == 'P' || s[pos] == 'p';
            if (h < 1 || h > 12) return false;
            h = h % 12 + (pm ? 12 : 0);
            pos += 2;
        }
        return pos == s.size();
    };
    bool dateOnlyTime = s.find(':') != std::string::npos && s.find_first_of("-/") == std::string::npos &&
                        (s.size() < 9 || s[2] == ':' || s[1] == ':');
    if (dateOnlyTime) {
        if (!timePart()) return false;
    } else {
        int a = 0;
        size_t n = number(8, a);
        if (n == 8 && (pos == s.size() || s[pos] == ' ' || s[pos] == 'T')) {
            y = a / 10000;
            mo = a / 100 % 100;
            d = a % 100;
        } else if (n == 4 && pos < s.size() && (s[pos] == '-' || s[pos] == '/')) {
            y = a;
            ++pos;
            if (number(2, mo) == 0 || pos >= s.size() || (s[pos] != '-' && s[pos] != '/')) return false;
            ++pos;
            if (number(2, d) == 0) return false;
        } else if ((n == 1 || n == 2) && pos < s.size() && s[pos] == '/') {
            mo = a;  // mdy, the us_english date format
            ++pos;
            if (number(2, d) == 0 || pos >= s.size() || s[pos] != '/') return false;
            ++pos;
            if (number(4, y) != 4) return false;
        } else {
            return false;
        }
        if (pos < s.size()) {
            if (s[pos] != ' ' && s[pos] != 'T') return false;
            while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) ++pos;
            if (pos < s.size() && !timePart()) return false;
        }
    }
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < minYear || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 ||
        sec > 59)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    days = daysFromCivil(y, mo, d);
    uint64_t msOfDay = (uint64_t(h) * 3600 + mi * 60 + sec) * 1000 + ms;
    ticks = uint32_t((msOfDay * 300 + 500) / 1000);
    if (units) *units = (int64_t(h) * 3600 + mi * 60 + sec) * 10000000 + fraction7;
    return true;
}

Value castValue(const Value& v, SqlType from, SqlType to, CastMode mode, const CastContext& cx) {
    if (v.isNull) {
        Value n;
        return n;
    }
    Value out;
    out.isNull = false;
    if (isIntegerType(to.id)) {
        int64_t x = 0;
        if (isIntegerType(from.id)) {
            x = v.i;
        } else if (isStringType(from.id)) {
            if (to.id == TypeId::Bit) {
                std::u16string t = trimBlanks(v.s);
                if (t.size() == 4 && (t == u"TRUE" || t == u"true" || t == u"True"))
                    x = 1;
                else if (t.size() == 5 && (t == u"FALSE" || t == u"false" || t == u"False"))
                    x = 0;
                else
                    x = stringToInt(v.s, from.id, to.id);
            } else {
                x = stringToInt(v.s, from.id, to.id);
            }
        } else if (from.id == TypeId::DateTime) {
            x = v.days + (v.ticks >= 300u * 43200 ? 1 : 0);
        } else {
            throw makeError(529, {typeName(from.id), typeName(to.id)});
        }
        if (to.id == TypeId::Bit) {
            out.i = x != 0 ? 1 : 0;
        } else if (!intFits(to.id, x)) {
            if (mode == CastMode::Assign) throw makeError(220, {typeName(to.id), intText(x)});
            throw makeError(8115, {u"expression", typeName(to.id)});
        } else {
            out.i = x;
        }
        return out;
    }
    if (isStringType(to.id)) {
        std::u16string s;
        if (isStringType(from.id)) {
            s = v.s;
        } else if (isIntegerType(from.id)) {
            s = intText(v.i);
            if (!to.isMax() && int(s.size()) > to.length) {
                // Too long a number: '*' for varchar, an error for nvarchar.
                if (isUnicodeType(to.id)) throw makeError(8115, {u"expression", typeName(to.id)});
                s = u"*";
            }
        } else if (isDateType(from.id)) {
            s = temporalText(from, v, cx.style);
        } else if (isBinaryType(from.id)) {
            for (unsigned char b : v.bytes) s.push_back(char16_t(b));
        }
        if (!isUnicodeType(to.id)) s = toCodePageText(s, cx.codePage);
        if (!to.isMax() && int(s.size()) > to.length) {
            bool onlyBlanks = true;
            for (size_t k = size_t(to.length); k < s.size(); ++k)
                if (s[k] != u' ') onlyBlanks = false;
            if (mode == CastMode::Assign && cx.ansiWarnings && !onlyBlanks) throw makeError(8152);
            s.resize(size_t(to.length));
        }
        if (isFixedType(to.id) && int(s.size()) < to.length) s.resize(size_t(to.length), u' ');
        out.s = std::move(s);
        return out;
    }
    if (isDateType(to.id)) {
        int64_t units = 0;  // time of day in 100 ns
        if (isDateType(from.id)) {
            // A date has no time of day and a time no date: neither converts to the other.
            if ((from.id == TypeId::Date && to.id == TypeId::Time) ||
                (from.id == TypeId::Time && to.id == TypeId::Date))
                throw makeError(529, {typeName(from.id), typeName(to.id)});
            if (from.id == TypeId::DateTime && to.id == TypeId::DateTime) return v;
            out.days = from.id == TypeId::Time ? 0 : v.days;
            units = timeOfDay(v, from.id);
            if (from.id == TypeId::DateTimeOffset && to.id == TypeId::DateTimeOffset) out.offset = v.offset;
        } else if (isStringType(from.id)) {
            std::u16string text = v.s;
            if (to.id == TypeId::DateTimeOffset && !splitOffset(text, out.offset)) throw makeError(241);
            if (!parseDateTime(text, out.days, out.ticks, to.id == TypeId::DateTime ? 1753 : 1, &units))
                throw makeError(241);
            if (to.id == TypeId::DateTime) return out;
        } else if (isIntegerType(from.id) && to.id == TypeId::DateTime) {
            // Only datetime counts days from an integer.
            if (v.i < kFirstDateTime || v.i > kLastDate) throw makeError(8115, {u"expression", u"datetime"});
            out.days = int32_t(v.i);
            return out;
        } else {
            throw makeError(529, {typeName(from.id), typeName(to.id)});
        }
        if (to.id == TypeId::DateTime) {
            if (out.days < kFirstDateTime) throw makeError(242, {typeName(from.id)});
            out.ticks = ticksOf(units);
            if (out.ticks >= 300u * 86400) {  // 23:59:59.999 rounds into the next day
                out.ticks = 0;
                ++out.days;
            }
            return out;
        }
        if (to.id == TypeId::Date) return out;
        int64_t step = pow10(7 - std::clamp(to.length, 0, 7));
        units = (units + step / 2) / step * step;
        if (units >= kUnitsPerDay) {
            units -= kUnitsPerDay;
            if (to.id != TypeId::Time) ++out.days;
        }
        if (to.id == TypeId::Time) out.days = 0;
        out.i = units;
        return out;
    }
    // binary / varbinary
    std::string b;
    if (isBinaryType(from.id))
        b = v.bytes;
    else if (isStringType(from.id))
        b = isUnicodeType(from.id) ? std::string() : encodeCodePage(cx.codePage, v.s);
    else if (isIntegerType(from.id)) {
        int width = from.id == TypeId::BigInt     ? 8
                    : from.id == TypeId::SmallInt ? 2
                    : from.id == TypeId::Int      ? 4
                                                  : 1;
        for (int k = width - 1; k >= 0; --k) b.push_back(char((uint64_t(v.i) >> (8 * k)) & 0xFF));
    }
    if (isStringType(from.id) && isUnicodeType(from.id)) {
        for (char16_t c : v.s) {
            b.push_back(char(c & 0xFF));
            b.push_back(char(c >> 8));
        }
    }
    if (isDateType(from.id)) throw makeError(529, {typeName(from.id), typeName(to.id)});
    if (!to.isMax() && int(b.size()) > to.length) {
        if (mode == CastMode::Assign && cx.ansiWarnings) throw makeError(8152);
        b.resize(size_t(to.length));
    }
    if (to.id == TypeId::Binary && int(b.size()) < to.length) b.resize(size_t(to.length), '\0');
    out.bytes = std::move(b);
    return out;
}

}  // namespace sqlstandin
