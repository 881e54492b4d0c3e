// The single-byte code pages behind varchar: what the server puts on the wire and reads back.
#include <gtest/gtest.h>

#include "CodePage.h"
#include "EngineFixture.h"

namespace sqlstandin {
namespace {

TEST(CodePageTest, BytesOfKnownCharacters) {
    struct Case {
        int codePage;
        char16_t c;
        unsigned char byte;
    } cases[] = {
        {1256, u'A', 0x41},   {1256, 0x067E, 0x81},  // پ
        {1256, 0x06A9, 0x98}, {1256, 0x06AF, 0x90},  // ک گ
        {1256, 0x064A, 0xED}, {1256, 0x0627, 0xC7},  // ي ا
        {1256, 0x200F, 0xFE}, {1256, 0x20AC, 0x80},  // right-to-left mark, euro
        {1252, 0x00E9, 0xE9}, {1252, 0x20AC, 0x80},
        {1252, 0x0081, 0x81},  // undefined in 1252: the C1 control, as Windows maps it
    };
    for (const auto& c : cases) {
        std::string bytes = encodeCodePage(c.codePage, std::u16string(1, c.c));
        ASSERT_EQ(bytes.size(), 1u);
        EXPECT_EQ((unsigned char)bytes[0], c.byte) << c.codePage << " U+" << std::hex << int(c.c);
        EXPECT_EQ(decodeCodePage(c.codePage, bytes), std::u16string(1, c.c));
        EXPECT_TRUE(codePageHas(c.codePage, c.c));
    }
}

TEST(CodePageTest, UnmappableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(encodeCodePage(1256, u"a\u06CCb\u4E2D"), "a?b?");  // Persian yeh and a CJK letter
    EXPECT_EQ(encodeCodePage(1252, u"\u067E"), "?");
    EXPECT_FALSE(codePageHas(1256, 0x06CC));
}

TEST(CodePageTest, EveryByteRoundTrips) {
    for (int cp : {1252, 1256}) {
        std::string all;
        for (int b = 0; b < 256; ++b) all.push_back(char(b));
        EXPECT_EQ(encodeCodePage(cp, decodeCodePage(cp, all)), all) << cp;
    }
}

TEST(CodePageTest, PersianTextSurvivesVarcharColumns) {
    RecordingControl control;
    Engine engine(EngineOptions{{u"Vestral"}, "Arabic_CI_AS"}, &control);
    LoginInfo l;
    l.login = u"sa";
    l.database = u"tempdb";
    l.sysadmin = true;
    int spid = engine.openSession(l);
    const std::string persian = "کاربران فعال پژوهشگر";
    engine.executeBatch(
        spid, u16("CREATE TABLE #p (a varchar(40) NULL); INSERT INTO #p VALUES (N'" + persian + "')"));
    Outcome o = engine.executeBatch(spid, u"SELECT a FROM #p");
    EXPECT_EQ(scalar(o), persian);
    EXPECT_EQ(encodeCodePage(engine.codePage(), u16(persian)).size(), u16(persian).size());
}

}  // namespace
}  // namespace sqlstandin
