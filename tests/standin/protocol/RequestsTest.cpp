// The request parsers as pure functions: RPC parameters of every type the clients send, PLP
// chunks, and the damaged forms that must be refused rather than guessed at.
#include <gtest/gtest.h>

#include "Login7.h"
#include "Requests.h"

namespace {

std::string le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }
std::string le64(uint64_t v) { return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32)); }
std::string ucs2(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += le16(static_cast<uint16_t>(c));
    return out;
}
const std::string kArabic("\x01\x04\xD0\x00\x00", 5);
const std::string kLatin("\x09\x04\xD0\x00\x34", 5);

std::string headers() { return le32(22) + le32(18) + le16(2) + std::string(8, '\0') + le32(1); }
// sp_executesql by id with the given parameter bytes.
std::string call(const std::string& params) { return headers() + le16(0xFFFF) + le16(10) + le16(0) + params; }
std::string unnamed(uint8_t type, const std::string& rest) {
    return std::string{0, 0, static_cast<char>(type)} + rest;
}

struct ParamCase {
    const char* name;
    std::string bytes;
    sqlstandin::TypeId type;
    bool isNull;
    int64_t i;
    std::u16string s;
};

TEST(Requests, ParametersDecodeByType) {
    using sqlstandin::TypeId;
    const ParamCase cases[] = {
        {"int4", unnamed(0x26, std::string{4, 4} + le32(static_cast<uint32_t>(-5))), TypeId::Int, false, -5,
         u""},
        {"int2", unnamed(0x26, std::string{2, 2} + le16(0x8000)), TypeId::SmallInt, false, -32768, u""},
        {"tinyint is unsigned", unnamed(0x26, std::string{1, 1, static_cast<char>(0xFF)}), TypeId::TinyInt,
         false, 255, u""},
        {"bigint", unnamed(0x26, std::string{8, 8} + le64(1ull << 40)), TypeId::BigInt, false, 1ll << 40,
         u""},
        {"int null", unnamed(0x26, std::string{4, 0}), TypeId::Int, true, 0, u""},
        {"bit", unnamed(0x68, std::string{1, 1, 1}), TypeId::Bit, false, 1, u""},
        {"fixed int4", unnamed(0x38, le32(7)), TypeId::Int, false, 7, u""},
        {"varchar in 1256", unnamed(0xA7, le16(20) + kArabic + le16(4) + "\xD3\xE1\xC7\xE3"), TypeId::VarChar,
         false, 0, u"\u0633\u0644\u0627\u0645"},
        {"varchar in 1252", unnamed(0xA7, le16(20) + kLatin + le16(1) + "\xE9"), TypeId::VarChar, false, 0,
         u"\u00E9"},
        {"varchar null", unnamed(0xA7, le16(20) + kArabic + le16(0xFFFF)), TypeId::VarChar, true, 0, u""},
        {"nvarchar", unnamed(0xE7, le16(8) + kArabic + le16(4) + ucs2(u"\u0633\u0644")), TypeId::NVarChar,
         false, 0, u"\u0633\u0644"},
        {"ntext", unnamed(0x63, le32(0x7FFFFFFF) + kArabic + le32(4) + ucs2(u"ab")), TypeId::NVarChar, false,
         0, u"ab"},
        {"ntext null", unnamed(0x63, le32(0x7FFFFFFF) + kArabic + le32(0xFFFFFFFF)), TypeId::NVarChar, true,
         0, u""},
        {"plp in two chunks",
         unnamed(0xE7,
                 le16(0xFFFF) + kArabic + le64(6) + le32(2) + ucs2(u"a") + le32(4) + ucs2(u"bc") + le32(0)),
         TypeId::NVarChar, false, 0, u"abc"},
        {"plp of unknown length",
         unnamed(0xE7, le16(0xFFFF) + kArabic + le64(~1ull) + le32(2) + ucs2(u"z") + le32(0)),
         TypeId::NVarChar, false, 0, u"z"},
        {"plp null", unnamed(0xA7, le16(0xFFFF) + kArabic + le64(~0ull)), TypeId::VarChar, true, 0, u""},
        {"datetime2 null", unnamed(0x2A, std::string{7, 0}), TypeId::DateTime2, true, 0, u""},
        {"date null", unnamed(0x28, std::string{0}), TypeId::Date, true, 0, u""},
    };
    tds::ParamDecoding decoding{{0x01, 0x04, 0xD0, 0x00, 0x00}, 1256};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tds::RpcCall> calls;
        std::string error;
        ASSERT_TRUE(tds::parseRpc(call(c.bytes), tds::kTds74, decoding, calls, error)) << error;
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].procId, tds::kSpExecuteSql);
        ASSERT_EQ(calls[0].params.size(), 1u);
        const auto& p = calls[0].params[0];
        EXPECT_EQ(p.type.id, c.type);
        EXPECT_EQ(p.value.isNull, c.isNull);
        if (!c.isNull) {
            EXPECT_EQ(p.value.i, c.i);
            EXPECT_TRUE(p.value.s == c.s);
        }
    }
}

// Dates as FreeTDS sends them from 7.3 on: days since 1900; the time of day of datetime in 1/300 s,
// of time and datetime2 in 100 ns; each with its own type and scale.
TEST(Requests, DateAndTimeParameters) {
    using sqlstandin::TypeId;
    struct {
        const char* name;
        std::string bytes;
        int32_t days;
        int64_t time;
        TypeId type;
        int scale;
    } cases[] = {
        {"datetimn", unnamed(0x6F, std::string{8, 8} + le32(46007) + le32(300 * 3600)), 46007, 300 * 3600,
         TypeId::DateTime, 0},
        {"date", unnamed(0x28, std::string{3} + std::string("\x12\x49\x0B", 3)), 46007, 0, TypeId::Date, 0},
        {"date 0001-01-01", unnamed(0x28, std::string{3} + std::string(3, '\0')), -693595, 0, TypeId::Date,
         0},
        {"datetime2 scale 7",
         unnamed(0x2A,
                 std::string{7, 8} + std::string("\x00\xE4\x0B\x54\x02", 5) + std::string("\x12\x49\x0B", 3)),
         46007, 10000000000, TypeId::DateTime2, 7},
        {"datetime2 scale 3, 12:00:00.123",
         unnamed(0x2A, std::string{3, 7} + le32(43200123) + std::string("\x12\x49\x0B", 3)), 46007,
         432001230000, TypeId::DateTime2, 3},
        // 05:30 UTC at +03:30 is 09:00 local; -05:00 takes 02:00 UTC back into the day before.
        {"datetimeoffset +03:30",
         unnamed(0x2B, std::string{7, 10} + std::string("\x00\x3C\xB8\x19\x2E", 5) +
                           std::string("\x12\x49\x0B", 3) + le16(210)),
         46007, 324000000000, TypeId::DateTimeOffset, 7},
        {"datetimeoffset -05:00 across midnight",
         unnamed(0x2B, std::string{0, 8} + std::string("\x20\x1C\x00", 3) + std::string("\x12\x49\x0B", 3) +
                           le16(static_cast<uint16_t>(-300))),
         46006, 756000000000, TypeId::DateTimeOffset, 0},
        {"time scale 0", unnamed(0x29, std::string{0, 3} + std::string("\x10\x0E\x00", 3)), 0, 36000000000,
         TypeId::Time, 0},
    };
    tds::ParamDecoding decoding;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tds::RpcCall> calls;
        std::string error;
        ASSERT_TRUE(tds::parseRpc(call(c.bytes), tds::kTds74, decoding, calls, error)) << error;
        const auto& v = calls[0].params[0].value;
        EXPECT_FALSE(v.isNull);
        EXPECT_EQ(v.days, c.days);
        EXPECT_EQ(c.type == TypeId::DateTime ? int64_t(v.ticks) : v.i, c.time);
        EXPECT_EQ(calls[0].params[0].type.id, c.type);
        EXPECT_EQ(calls[0].params[0].type.length, c.scale);
    }
}

// A value sent in PLP chunks is of a (max) type, whatever its size; others keep the declared length.
TEST(Requests, ParameterLengths) {
    const std::pair<const char*, std::pair<std::string, int>> cases[] = {
        {"varchar(20)", {unnamed(0xA7, le16(20) + kArabic + le16(2) + "ab"), 20}},
        {"nvarchar(4)", {unnamed(0xE7, le16(8) + kArabic + le16(2) + ucs2(u"a")), 4}},
        {"nvarchar(max)",
         {unnamed(0xE7, le16(0xFFFF) + kArabic + le64(2) + le32(2) + ucs2(u"a") + le32(0)),
          sqlstandin::kMaxLength}},
        {"nvarchar(max) null", {unnamed(0xE7, le16(0xFFFF) + kArabic + le64(~0ull)), sqlstandin::kMaxLength}},
        {"varbinary(max)",
         {unnamed(0xA5, le16(0xFFFF) + le64(1) + le32(1) + "x" + le32(0)), sqlstandin::kMaxLength}},
        {"varbinary(16)", {unnamed(0xA5, le16(16) + le16(1) + "x"), 16}},
    };
    tds::ParamDecoding decoding{{0x01, 0x04, 0xD0, 0x00, 0x00}, 1256};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<tds::RpcCall> calls;
        std::string error;
        ASSERT_TRUE(tds::parseRpc(call(c.second.first), tds::kTds74, decoding, calls, error)) << error;
        EXPECT_EQ(calls[0].params[0].type.length, c.second.second);
    }
}

TEST(Requests, DamagedParametersAreRefused) {
    const std::pair<const char*, std::string> cases[] = {
        {"intn of size 3", unnamed(0x26, std::string{3, 3, 1, 2, 3})},
        {"intn value longer than its size", unnamed(0x26, std::string{2, 4, 1, 2, 3, 4})},
        {"varchar longer than its type", unnamed(0xA7, le16(2) + kArabic + le16(3) + "abc")},
        {"varchar past the end", unnamed(0xA7, le16(20) + kArabic + le16(10) + "abc")},
        {"nvarchar of odd length", unnamed(0xE7, le16(20) + kArabic + le16(3) + "abc")},
        {"plp chunk past the end", unnamed(0xE7, le16(0xFFFF) + kArabic + le64(~1ull) + le32(100) + "ab")},
        {"plp total disagrees", unnamed(0xE7, le16(0xFFFF) + kArabic + le64(4) + le32(2) + "ab" + le32(0))},
        {"plp without terminator", unnamed(0xE7, le16(0xFFFF) + kArabic + le64(2) + le32(2) + "ab")},
        {"unknown type", unnamed(0x99, "")},
        {"collation cut", unnamed(0xA7, le16(20) + "\x01\x04")},
        {"datetime2 of scale 9", unnamed(0x2A, std::string{9, 8} + std::string(8, '\0'))},
        {"datetime2 of the wrong length", unnamed(0x2A, std::string{7, 6} + std::string(6, '\0'))},
        {"time past midnight", unnamed(0x29, std::string{0, 3} + le16(0x5180) + std::string{1})},
    };
    tds::ParamDecoding decoding{{0x01, 0x04, 0xD0, 0x00, 0x00}, 1256};
    for (const auto& c : cases) {
        std::vector<tds::RpcCall> calls;
        std::string error;
        EXPECT_FALSE(tds::parseRpc(call(c.second), tds::kTds74, decoding, calls, error)) << c.first;
        EXPECT_FALSE(error.empty()) << c.first;
    }
}

TEST(Requests, SeveralCallsByNameAndIdAndBatchHeaders) {
    tds::ParamDecoding decoding;
    std::string two = headers() + le16(10) + ucs2(u"sp_execute") + le16(0) +
                      unnamed(0x26, std::string{4, 4} + le32(3)) + "\x80" + le16(0xFFFF) + le16(15) +
                      le16(0) + unnamed(0x26, std::string{4, 4} + le32(3));
    std::vector<tds::RpcCall> calls;
    std::string error;
    ASSERT_TRUE(tds::parseRpc(two, tds::kTds74, decoding, calls, error)) << error;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(tds::procIdOfName(calls[0].procName), tds::kSpExecute);
    EXPECT_EQ(calls[1].procId, tds::kSpUnprepare);
    // At 7.1 there are no headers; the same call without them parses there.
    calls.clear();
    ASSERT_TRUE(tds::parseRpc(two.substr(22), tds::kTds71, decoding, calls, error)) << error;
    EXPECT_EQ(calls.size(), 2u);

    std::u16string sql;
    EXPECT_TRUE(tds::parseSqlBatch(headers() + ucs2(u"SELECT 1"), tds::kTds72, sql, error));
    EXPECT_TRUE(sql == u"SELECT 1");
    EXPECT_FALSE(tds::parseSqlBatch(le32(400) + ucs2(u"SELECT 1"), tds::kTds72, sql, error));
    EXPECT_FALSE(tds::parseSqlBatch(le32(3) + ucs2(u"SELECT 1"), tds::kTds72, sql, error));

    struct {
        const char16_t* name;
        uint16_t id;
    } names[] = {{u"SP_EXECUTESQL", tds::kSpExecuteSql},
                 {u"sys.sp_prepexec", tds::kSpPrepExec},
                 {u"master..sp_prepare", tds::kSpPrepare},
                 {u"sp_executesqlx", 0},
                 {u"my_proc", 0}};
    for (const auto& n : names) EXPECT_EQ(tds::procIdOfName(n.name), n.id);
}

TEST(Requests, DeclarationNamesInOrder) {
    const std::pair<std::u16string, std::vector<std::u16string>> cases[] = {
        {u"@P1 INT,@P2 VARCHAR(20)", {u"@P1", u"@P2"}},
        {u"@a int, @b nvarchar(5) OUTPUT", {u"@a", u"@b"}},
        {u"@d decimal(10,2),@e int", {u"@d", u"@e"}},
        {u"", {}},
    };
    for (const auto& c : cases) EXPECT_TRUE(tds::declaredParamNames(c.first) == c.second);
}

TEST(Requests, PasswordScramblingAndVersions) {
    EXPECT_EQ(tds::encodePassword(u"a"), std::string("\xB3\xA5", 2));
    EXPECT_TRUE(tds::decodePassword(tds::encodePassword(u"p\u00E4ss:w0rd")) == u"p\u00E4ss:w0rd");
    const std::pair<uint32_t, uint32_t> versions[] = {
        {0x71000001, tds::kTds71},
        {0x72090002, tds::kTds72},
        {0x730A0003, tds::kTds73A},
        {0x730B0003, tds::kTds73B},
        {0x74000004, tds::kTds74},
        {0x75000000, tds::kTds74},
        {0x72000001, tds::kTds71},
        {0x71000000, tds::kTds71},
        {0x70000000, 0},
        {0x08000000, 0},
    };
    for (const auto& v : versions) EXPECT_EQ(tds::negotiateVersion(v.first), v.second) << std::hex << v.first;
}

}  // namespace
