// libFuzzer target over a logged-in client session with the real engine behind it: the input is
// a sequence of client messages ({type, status, USHORT length, payload}...) answered in turn, so
// parsed requests travel on into the engine and their outcomes back out as tokens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Accounts.h"
#include "ClientSession.h"
#include "Engine.h"
#include "Login7.h"

namespace {

class NoSockets : public sqlstandin::ServerControl {
public:
    void disconnect(int) override {}
    void refuseLogins(int) override {}
    void goOffline(int) override {}
};

std::string login7() {
    // The smallest record a client sends: user "fuzz", password "fuzz", database tempdb, 7.4.
    std::string rec(94, '\0');
    std::string data;
    auto field = [&](size_t at, const std::u16string& v, bool scramble) {
        size_t ib = 94 + data.size();
        rec[at] = static_cast<char>(ib);
        rec[at + 1] = static_cast<char>(ib >> 8);
        rec[at + 2] = static_cast<char>(v.size());
        std::string bytes;
        for (char16_t c : v) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        data += scramble ? tds::encodePassword(v) : bytes;
    };
    rec[4] = 0x04;
    rec[7] = 0x74;
    field(40, u"fuzz", false);
    field(44, u"fuzz", true);
    field(68, u"tempdb", false);
    rec += data;
    rec[0] = static_cast<char>(rec.size());
    return rec;
}

// Statements that wait or end the process's sessions make no findings, only slow runs.
bool worthRunning(const std::string& payload) {
    std::string ascii;
    for (size_t i = 0; i < payload.size(); ++i)
        if (payload[i] != 0) ascii += static_cast<char>(payload[i] | 0x20);
    return ascii.find("waitfor") == std::string::npos && ascii.find("standin_") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NoSockets control;
    sqlstandin::Engine engine({{u"Vestral"}, "Arabic_CI_AS"}, &control);
    tdsserver::Accounts accounts;
    accounts.add({u"fuzz", u"fuzz", true});
    tdsserver::ServerContext context{engine, accounts, [] { return false; }};
    tdsserver::ClientSession session(context);
    tds::Message login{tds::kLogin7, tds::kEndOfMessage, tds::kEndOfMessage, login7()};
    if (session.handle(login).close) return 0;
    size_t pos = 0;
    while (pos + 4 <= size) {
        tds::Message m;
        m.type = data[pos];
        m.firstStatus = m.lastStatus = data[pos + 1] & ~tds::kIgnore;
        size_t len = static_cast<size_t>(data[pos + 2] | data[pos + 3] << 8);
        pos += 4;
        len = std::min(len, size - pos);
        m.payload.assign(reinterpret_cast<const char*>(data + pos), len);
        pos += len;
        if (!worthRunning(m.payload)) continue;
        if (session.handle(m).close) break;
    }
    return 0;
}
