// libFuzzer target: arbitrary text as a batch, as an sp_executesql statement and for describe, on a
// fresh engine holding the session registry. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine.h"

namespace {

// Lenient UTF-8: bytes that do not form a sequence stand for themselves.
std::u16string decode(const uint8_t* data, size_t size) {
    std::u16string out;
    for (size_t i = 0; i < size;) {
        uint8_t b = data[i];
        if (b >= 0xC0 && b < 0xE0 && i + 1 < size && (data[i + 1] & 0xC0) == 0x80) {
            out.push_back(char16_t(((b & 0x1F) << 6) | (data[i + 1] & 0x3F)));
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < size && (data[i + 1] & 0xC0) == 0x80 &&
                   (data[i + 2] & 0xC0) == 0x80) {
            out.push_back(char16_t(((b & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F)));
            i += 3;
        } else {
            out.push_back(char16_t(b));
            ++i;
        }
    }
    return out;
}

class NoServer : public sqlstandin::ServerControl {
public:
    void disconnect(int) override {}
    void refuseLogins(int) override {}
    void goOffline(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sqlstandin;
    NoServer server;
    EngineOptions options;
    options.databases = {u"Vestral"};
    options.waitForLimitMs = 0;
    Engine engine(options, &server);
    LoginInfo admin;
    admin.login = u"sa";
    admin.host = u"CONSOLE-PC";
    admin.database = u"tempdb";
    admin.sysadmin = true;
    int console = engine.openSession(admin);
    LoginInfo clerk = admin;
    clerk.login = u"clerk";
    clerk.host = u"WS1";
    clerk.database = u"Vestral";
    clerk.sysadmin = false;
    int client = engine.openSession(clerk);
    engine.executeBatch(
        console,
        u"Select CAST('CONSOLE-PC' As Varchar(50)) As ComputerName, CAST('admin' As Varchar(50)) As "
        u"LoginName, CAST('x' As Varchar(50)) As UserName, CAST('LOCK' As Varchar(20)) As DBName, "
        u"CAST('9:05:07' As Varchar(20)) As InTime, CAST('' As Varchar(64)) As User_Pass, "
        u"CAST('' As Varchar(10)) As SPID Into ##VESTRAL_ACTIVE_USER "
        u"Insert Into ##VESTRAL_ACTIVE_USER Values ('WS1', 'u', 'n', 'Vestral', '1:00:00', '', '52')");
    std::u16string text = decode(data, size);
    engine.executeBatch(console, text);
    engine.executeBatch(client, text);
    Param p;
    p.type.id = TypeId::VarChar;
    p.type.length = 20;
    p.value.isNull = false;
    p.value.s = u"x'y";
    engine.executeWithParams(client, text, u"@P1 VARCHAR(20)", {p});
    engine.describe(client, text, text);
    engine.closeSession(client);
    engine.executeBatch(console, u"SELECT * FROM ##VESTRAL_ACTIVE_USER");
    return 0;
}
