// The (max) string and binary types hold values of any size, and date, time and datetime2 are
// types of their own with datetime's conversions.
#include "EngineFixture.h"

namespace sqlstandin {
namespace {

class MaxAndDateTypesTest : public EngineTest {};

// 100,000 characters that are not all alike, so that a cut or a shift shows.
std::u16string longText() {
    std::u16string s;
    for (int i = 0; i < 100000; ++i) s.push_back(char16_t(i % 7 == 0 ? u'\u0633' : u'a' + i % 26));
    return s;
}

Param longParam(const std::u16string& name, const std::u16string& value) {
    Param p;
    p.name = name;
    p.type = {TypeId::NVarChar, kMaxLength};
    p.value.isNull = false;
    p.value.s = value;
    return p;
}

TEST_F(MaxAndDateTypesTest, LongValuesStayWholeThroughParametersTablesAndSelectInto) {
    int spid = open();
    const std::u16string value = longText();
    Outcome o =
        engine.executeWithParams(spid,
                                 u"CREATE TABLE ##m (id int, v nvarchar(max) NULL, b varbinary(max) NULL);"
                                 u"INSERT INTO ##m VALUES (1, @v, CAST(@v AS varbinary(max)));"
                                 u"SELECT v INTO ##copy FROM ##m;"
                                 u"SELECT v, LEN(v), DATALENGTH(b), (SELECT v FROM ##copy) FROM ##m",
                                 u"@v nvarchar(max)", {longParam(u"@v", value)});
    for (const auto& m : messages(o)) ADD_FAILURE() << m.number << " " << utf8(m.text);
    auto sets = results(o);
    ASSERT_EQ(sets.size(), 1u);
    const RowSet& r = sets[0];
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.columns[0].type.id, TypeId::NVarChar);
    EXPECT_EQ(r.columns[0].type.length, kMaxLength);
    EXPECT_TRUE(r.rows[0][0].s == value) << "got " << r.rows[0][0].s.size() << " characters";
    EXPECT_EQ(r.rows[0][1].i, 100000);
    EXPECT_EQ(r.rows[0][2].i, 200000);
    EXPECT_TRUE(r.rows[0][3].s == value);
    // SELECT INTO made the column (max) too.
    auto copy = results(ok(spid, "SELECT v FROM ##copy"))[0];
    EXPECT_EQ(copy.columns[0].type.length, kMaxLength);
    EXPECT_EQ(copy.rows[0][0].s.size(), 100000u);
    ok(spid, "DROP TABLE ##m, ##copy");
}

TEST_F(MaxAndDateTypesTest, MaxInVariablesCastsAndFunctions) {
    struct Case {
        const char* batch;  // its last statement selects one value
        const char* value;
    } cases[] = {
        {"DECLARE @v varchar(max) = REPLICATE(CAST('x' AS varchar(max)), 9000); SELECT LEN(@v)", "9000"},
        // REPLICATE of a string that is not (max) stops at 8000 bytes, as in SQL Server.
        {"SELECT LEN(CAST(REPLICATE('x', 9000) AS varchar(max)))", "8000"},
        {"DECLARE @v varchar(max) = REPLICATE('x', 8000); SET @v = @v + @v + 'y'; SELECT LEN(@v)", "16001"},
        {"DECLARE @v nvarchar(max) = REPLICATE(CAST(N'ab' AS nvarchar(max)), 3000);"
         "SELECT LEN(REPLACE(@v, N'a', N'aa'))",
         "9000"},
        {"DECLARE @v nvarchar(max) = REPLICATE(CAST(N'z' AS nvarchar(max)), 5000);"
         "SELECT DATALENGTH(CONVERT(varbinary(max), @v))",
         "10000"},
        {"DECLARE @v nvarchar(max) = REPLICATE(CAST(N'q' AS nvarchar(max)), 5000);"
         "SELECT LEN(CAST(@v AS nvarchar(10)))",
         "10"},  // to a sized type: cut, as any cast
        {"DECLARE @v nvarchar(max) = REPLICATE(CAST(N'q' AS nvarchar(max)), 5000);"
         "SELECT LEN(SUBSTRING(@v, 4000, 2000))",
         "1001"},
        {"SELECT CAST(12345678 AS varchar(max))", "12345678"},
    };
    int spid = open();
    for (const auto& c : cases) EXPECT_EQ(scalar(ok(spid, c.batch)), c.value) << c.batch;
    EXPECT_EQ(
        scalar(ok(spid, "DECLARE @n ntext = REPLICATE(CAST(N'n' AS nvarchar(max)), 9000); SELECT LEN(@n)")),
        "9000");
    auto cols =
        results(ok(spid,
                   "CREATE TABLE #t (a varchar(max), b nvarchar(max), c varbinary(max), d varchar(50));"
                   "SELECT * FROM #t"))[0]
            .columns;
    ASSERT_EQ(cols.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cols[size_t(i)].type.length, kMaxLength) << i;
    EXPECT_EQ(cols[3].type.length, 50);
}

TEST_F(MaxAndDateTypesTest, TooLongForASizedColumnIsStill8152) {
    int spid = open();
    ok(spid, "CREATE TABLE ##s (v varchar(50) NULL, m varchar(max) NULL)");
    Outcome o = engine.executeWithParams(spid, u"INSERT INTO ##s (v) VALUES (@v)", u"@v nvarchar(max)",
                                         {longParam(u"@v", longText())});
    auto m = messages(o);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].number, 8152);
    EXPECT_EQ(
        messages(run(spid, "INSERT INTO ##s (v) SELECT REPLICATE(CAST('x' AS varchar(max)), 51)"))[0].number,
        8152);
    ok(spid, "INSERT INTO ##s (m) SELECT REPLICATE(CAST('x' AS varchar(max)), 20000)");
    EXPECT_EQ(scalar(ok(spid, "SELECT COUNT(*) FROM ##s")), "1");
    EXPECT_EQ(scalar(ok(spid, "SELECT LEN(m) FROM ##s")), "20000");
    ok(spid, "DROP TABLE ##s");
}

TEST_F(MaxAndDateTypesTest, DateTypesConvertToTextAndBetweenEachOther) {
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        {"CAST(CAST('2026-12-18 09:05:07.1234567' AS datetime2) AS varchar(40))",
         "2026-12-18 09:05:07.1234567"},
        {"CAST(CAST('2026-12-18 09:05:07.1234567' AS datetime2(3)) AS varchar(40))",
         "2026-12-18 09:05:07.123"},
        {"CAST(CAST('2026-12-18 09:05:07.5' AS datetime2(0)) AS varchar(40))", "2026-12-18 09:05:08"},
        {"CAST(CAST('2026-12-18 23:59:59.9999999' AS datetime2(2)) AS varchar(40))",
         "2026-12-19 00:00:00.00"},
        {"CAST(CAST('0001-01-01' AS date) AS varchar(20))", "0001-01-01"},
        {"CAST(CAST('2026-12-18 09:05:07' AS date) AS varchar(20))", "2026-12-18"},
        {"CAST(CAST('09:05:07.25' AS time) AS varchar(20))", "09:05:07.2500000"},
        {"CAST(CAST('2026-12-18 09:05:07' AS time(0)) AS varchar(20))", "09:05:07"},
        {"CONVERT(varchar(10), CAST('2026-12-18' AS date), 103)", "18/12/2026"},
        {"CONVERT(varchar(8), CAST('2026-12-18 13:45:10.5' AS datetime2), 108)", "13:45:10"},
        {"CONVERT(varchar(30), CAST('2026-12-18 13:45:10.5' AS datetime2), 0)", "Dec 18 2026  1:45PM"},
        {"CONVERT(varchar(30), CAST('2026-12-18' AS date), 100)", "Dec 18 2026"},
        {"CONVERT(varchar(30), CAST('09:05' AS time), 0)", " 9:05AM"},
        {"CONVERT(varchar(30), CAST('2026-12-18 13:45 -05:00' AS datetimeoffset), 0)",
         "Dec 18 2026  1:45PM -05:00"},
        {"CONVERT(varchar(30), CAST('2026-12-18 13:45:10' AS datetime2(1)), 126)", "2026-12-18T13:45:10.0"},
        // datetime's 1/300 s, written to 7 digits.
        {"CAST(CAST(CAST('2026-12-18 09:05:07.123' AS datetime) AS datetime2) AS varchar(40))",
         "2026-12-18 09:05:07.1233333"},
        {"CAST(CAST(CAST('2026-12-18 09:05:07.1234567' AS datetime2) AS datetime) AS varchar(40))",
         "Dec 18 2026  9:05AM"},
        {"CONVERT(varchar(30), CAST(CAST('2026-12-18 23:59:59.9991' AS datetime2) AS datetime), 121)",
         "2026-12-19 00:00:00.000"},
        {"CAST(CAST(CAST('2026-12-18 09:05:07' AS date) AS datetime) AS varchar(30))", "Dec 18 2026 12:00AM"},
        {"CAST(CAST(CAST('09:05:07' AS time) AS datetime2(0)) AS varchar(30))", "1900-01-01 09:05:07"},
        {"CASE WHEN CAST('2026-12-18' AS date) = CAST('2026-12-18 00:00' AS datetime) THEN 'y' ELSE 'n' END",
         "y"},
        {"CASE WHEN CAST('2026-12-18 10:00' AS datetime2) > CAST('2026-12-18 09:59:59.9999999' AS datetime2) "
         "THEN 'y' ELSE 'n' END",
         "y"},
        {"CASE WHEN CAST('12:00' AS time) < '12:00:00.0000001' THEN 'y' ELSE 'n' END", "y"},
        {"CASE WHEN CAST('1600-05-01' AS date) < CAST('1753-01-01' AS datetime) THEN 'y' ELSE 'n' END", "y"},
        {"DATALENGTH(CAST('2026-12-18' AS datetime2(2)))", "6"},
        {"DATALENGTH(CAST('2026-12-18' AS date))", "3"},
        {"CAST(CAST('2026-12-18 09:05:07.5 +03:30' AS datetimeoffset) AS varchar(40))",
         "2026-12-18 09:05:07.5000000 +03:30"},
        {"CAST(CAST(CAST('2026-12-18 09:05:07 -05:00' AS datetimeoffset(0)) AS datetime2(0)) AS varchar(30))",
         "2026-12-18 09:05:07"},
        {"CAST(CAST(CAST('2026-12-18 09:05' AS datetime2) AS datetimeoffset(0)) AS varchar(40))",
         "2026-12-18 09:05:00 +00:00"},
        {"CAST(CAST('2026-12-18T09:05:00Z' AS datetimeoffset(0)) AS varchar(40))",
         "2026-12-18 09:05:00 +00:00"},
        {"CASE WHEN CAST('2026-12-18 09:00 +03:30' AS datetimeoffset) = CAST('2026-12-18 05:30 +00:00' AS "
         "datetimeoffset) THEN 'y' ELSE 'n' END",
         "y"},
        {"DATALENGTH(CAST('2026-12-18 09:00 +03:30' AS datetimeoffset))", "10"},
    };
    int spid = open();
    for (const auto& c : cases)
        EXPECT_EQ(scalar(ok(spid, std::string("SELECT ") + c.expression)), c.value) << c.expression;
}

TEST_F(MaxAndDateTypesTest, DateTypesInDeclarationsColumnsAndParameters) {
    int spid = open();
    ok(spid,
       "CREATE TABLE #d (a datetime2 NULL, b date NULL, c time(3) NULL, d datetime NULL);"
       "DECLARE @a datetime2(7) = '2026-12-18 09:05:07.1234567', @b date = '2026-12-18', @c time = "
       "'23:01:02';"
       "INSERT INTO #d VALUES (@a, @b, @c, @a)");
    auto set = results(
        ok(spid, "SELECT a, b, c, d, CAST(a AS nvarchar(40)) + N'|' + CAST(c AS nvarchar(20)) FROM #d"))[0];
    ASSERT_EQ(set.columns.size(), 5u);
    EXPECT_EQ(set.columns[0].type.id, TypeId::DateTime2);
    EXPECT_EQ(set.columns[0].type.length, 7);
    EXPECT_EQ(set.columns[1].type.id, TypeId::Date);
    EXPECT_EQ(set.columns[2].type.id, TypeId::Time);
    EXPECT_EQ(set.columns[2].type.length, 3);
    ASSERT_EQ(set.rows.size(), 1u);
    EXPECT_EQ(utf8(set.rows[0][4].s), "2026-12-18 09:05:07.1234567|23:01:02.000");
    EXPECT_EQ(set.rows[0][1].days, set.rows[0][0].days);

    // A datetime2 parameter, as FreeTDS declares a timestamp from TDS 7.3 on, into a datetime column.
    Param p;
    p.name = u"@P1";
    p.type = {TypeId::DateTime2, 7};
    p.value.isNull = false;
    p.value.days = 46007;      // 2025-12-18
    p.value.i = 327075000000;  // 09:05:07.5 in 100 ns
    Outcome o = engine.executeWithParams(
        spid, u"INSERT INTO #d (d) VALUES (@P1); SELECT CONVERT(varchar(30), d, 121) FROM #d WHERE a IS NULL",
        u"@P1 DATETIME2", {p});
    for (const auto& m : messages(o)) ADD_FAILURE() << m.number << " " << utf8(m.text);
    EXPECT_EQ(scalar(o), "2025-12-18 09:05:07.500");
}

TEST_F(MaxAndDateTypesTest, DateTypeErrors) {
    struct Case {
        const char* statement;
        int number;
    } cases[] = {
        {"SELECT CAST('2026-02-30' AS date)", 241},
        {"SELECT CAST('1600-01-01' AS datetime)", 241},
        {"SELECT CAST(CAST('1600-01-01' AS date) AS datetime)", 242},
        {"SELECT CAST(5 AS date)", 529},
        {"SELECT CAST(2147483647 AS datetime)", 8115},
        {"SELECT CAST('9999-12-31' AS datetime) + 1", 517},
        {"SELECT CAST('2026-12-18' AS datetime) - CAST(4000000000 AS bigint)", 517},
        {"SELECT CAST(CAST('2026-12-18' AS date) AS int)", 529},
        {"SELECT CAST(CAST('2026-12-18' AS date) AS time)", 529},
        {"SELECT CAST(CAST('10:00' AS time) AS date)", 529},
        {"SELECT CAST('2026-12-18' AS date) + 1", 8117},
        {"SELECT CAST('2026-12-18 09:00 +15:00' AS datetimeoffset)", 241},
        {"DECLARE @t time(8)", 102},
        {"DECLARE @d datetimeish", 2715},
    };
    int spid = open();
    for (const auto& c : cases) {
        auto m = messages(run(spid, c.statement));
        ASSERT_FALSE(m.empty()) << c.statement;
        EXPECT_EQ(m[0].number, c.number) << c.statement << ": " << utf8(m[0].text);
    }
}

}  // namespace
}  // namespace sqlstandin
