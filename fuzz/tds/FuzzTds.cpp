// libFuzzer target over the stand-in's TDS parsers: packet reassembly, PRELOGIN, LOGIN7, SQL
// batches, RPC parameters and transaction requests. Every parser must reject or accept any byte
// string without reading out of bounds; an RPC that parses must also survive being answered.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Login7.h"
#include "Packet.h"
#include "Prelogin.h"
#include "Requests.h"
#include "Tokens.h"

namespace {

void parseAll(const std::string& payload) {
    tds::PreloginRequest pre;
    tds::parsePrelogin(payload, pre);
    tds::Login7 login;
    tds::parseLogin7(payload, login);
    tds::ParamDecoding decoding{{0x01, 0x04, 0xD0, 0x00, 0x00}, 1256};
    for (uint32_t version : {tds::kTds71, tds::kTds74}) {
        std::u16string sql;
        std::string error;
        tds::parseSqlBatch(payload, version, sql, error);
        std::vector<tds::RpcCall> calls;
        if (tds::parseRpc(payload, version, decoding, calls, error)) {
            // Parameters that parsed are echoed back as a row, as a server would return them.
            for (const auto& c : calls) {
                sqlstandin::RowSet rs;
                std::vector<sqlstandin::Value> row;
                for (const auto& p : c.params) {
                    rs.columns.push_back({p.name, p.type, true});
                    row.push_back(p.value);
                }
                rs.rows.push_back(row);
                tds::TokenWriter w(version, decoding.serverCollation, 1256, u"FUZZ");
                w.rowSet(rs);
                tds::declaredParamNames(c.params.empty() ? u"" : c.params[0].value.s);
            }
        }
        tds::TmRequest tm;
        tds::parseTmRequest(payload, version, tm, error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    parseAll(bytes);
    // The same bytes as a packet stream, delivered in uneven pieces.
    tds::MessageAssembler assembler(1 << 20);
    size_t pos = 0, step = 1;
    while (pos < bytes.size()) {
        size_t n = std::min(step, bytes.size() - pos);
        assembler.feed(bytes.data() + pos, n);
        pos += n;
        step = step * 3 % 97 + 1;
        tds::Message m;
        tds::MessageAssembler::Result r;
        while ((r = assembler.next(m)) == tds::MessageAssembler::Result::Ready) parseAll(m.payload);
        if (r == tds::MessageAssembler::Result::Broken) break;
    }
    return 0;
}
