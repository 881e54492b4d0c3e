#include "SystemViews.h"

#include "EngineState.h"
#include "Types.h"

namespace sqlstandin {

namespace {

Column col(const char16_t* name, TypeId id, int length = 0, bool nullable = false) {
    Column c;
    c.name = name;
    c.type.id = id;
    c.type.length = length;
    c.nullable = nullable;
    return c;
}

Value integer(int64_t v) {
    Value x;
    x.isNull = false;
    x.i = v;
    return x;
}

Value text(const std::u16string& s, int padTo) {
    Value x;
    x.isNull = false;
    x.s = s.substr(0, size_t(padTo));
    x.s.resize(size_t(padTo), u' ');
    return x;
}

Value varText(const std::u16string& s) {
    Value x;
    x.isNull = false;
    x.s = s;
    return x;
}

Value zeros(int n) {
    Value x;
    x.isNull = false;
    x.bytes.assign(size_t(n), '\0');
    return x;
}

Value when(int32_t days, uint32_t ticks) {
    Value x;
    x.isNull = false;
    x.days = days;
    x.ticks = ticks;
    return x;
}

struct SystemProcess {
    const char16_t* cmd;
    const char16_t* status;
    const char16_t* waitType;
};

constexpr SystemProcess kSystem[] = {
    {u"LOG WRITER", u"background", u"LOGMGR_QUEUE"},
    {u"RECOVERY WRITER", u"background", u"DIRTY_PAGE_POLL"},
    {u"LAZY WRITER", u"background", u"LAZYWRITER_SLEEP"},
    {u"LOCK MONITOR", u"background", u"REQUEST_FOR_DEADLOCK_SEARCH"},
    {u"SIGNAL HANDLER", u"background", u"KSOURCE_WAKEUP"},
    {u"TASK MANAGER", u"sleeping", u"MISCELLANEOUS"},
    {u"CHECKPOINT", u"background", u"CHECKPOINT_QUEUE"},
    {u"BRKR TASK", u"background", u"BROKER_TRANSMITTER"},
    {u"XE TIMER", u"background", u"XE_TIMER_EVENT"},
    {u"RESOURCE MONITOR", u"background", u"RESOURCE_MONITOR"},
};

std::vector<Value> processRow(int spid, int dbid, int32_t loginDays, uint32_t loginTicks, int32_t lastDays,
                              uint32_t lastTicks, const std::u16string& status, const std::u16string& host,
                              const std::u16string& program, const std::u16string& hostProcess,
                              const std::u16string& cmd, const std::u16string& login, const std::u16string& waitType,
                              int openTran) {
    return {
        integer(spid),          integer(0),           integer(0),
        zeros(2),               integer(0),           text(waitType, 32),
        text(u"", 256),         integer(dbid),        integer(1),
        integer(0),             integer(0),           integer(spid < 51 ? 0 : 2),
        when(loginDays, loginTicks), when(lastDays, lastTicks), integer(0),
        integer(openTran),      text(status, 30),     zeros(86),
        text(host, 128),        text(program, 128),   text(hostProcess, 10),
        text(cmd, 16),          text(u"", 128),       text(u"", 128),
        text(spid < 51 ? u"" : u"0000000000000", 12), text(spid < 51 ? u"" : u"TCP/IP", 12), text(login, 128),
        zeros(128),             zeros(20),            integer(0),
        integer(0),             integer(0),
    };
}

} // namespace

int systemProcessCount() { return int(sizeof kSystem / sizeof kSystem[0]); }

const std::vector<Column>& sysprocessesColumns() {
    static const std::vector<Column> cols = {
        col(u"spid", TypeId::SmallInt),         col(u"kpid", TypeId::SmallInt),
        col(u"blocked", TypeId::SmallInt),      col(u"waittype", TypeId::Binary, 2),
        col(u"waittime", TypeId::BigInt),       col(u"lastwaittype", TypeId::NChar, 32),
        col(u"waitresource", TypeId::NChar, 256), col(u"dbid", TypeId::SmallInt),
        col(u"uid", TypeId::SmallInt, 0, true), col(u"cpu", TypeId::Int),
        col(u"physical_io", TypeId::BigInt),    col(u"memusage", TypeId::Int),
        col(u"login_time", TypeId::DateTime),   col(u"last_batch", TypeId::DateTime),
        col(u"ecid", TypeId::SmallInt),         col(u"open_tran", TypeId::SmallInt),
        col(u"status", TypeId::NChar, 30),      col(u"sid", TypeId::Binary, 86),
        col(u"hostname", TypeId::NChar, 128),   col(u"program_name", TypeId::NChar, 128),
        col(u"hostprocess", TypeId::NChar, 10), col(u"cmd", TypeId::NChar, 16),
        col(u"nt_domain", TypeId::NChar, 128),  col(u"nt_username", TypeId::NChar, 128),
        col(u"net_address", TypeId::NChar, 12), col(u"net_library", TypeId::NChar, 12),
        col(u"loginame", TypeId::NChar, 128),   col(u"context_info", TypeId::Binary, 128),
        col(u"sql_handle", TypeId::Binary, 20), col(u"stmt_start", TypeId::Int),
        col(u"stmt_end", TypeId::Int),          col(u"request_id", TypeId::Int),
    };
    return cols;
}

const std::vector<Column>& sysobjectsColumns() {
    static const std::vector<Column> cols = {
        col(u"name", TypeId::NVarChar, 128),   col(u"id", TypeId::Int),
        col(u"xtype", TypeId::Char, 2),        col(u"uid", TypeId::SmallInt, 0, true),
        col(u"info", TypeId::SmallInt, 0, true), col(u"status", TypeId::Int, 0, true),
        col(u"base_schema_ver", TypeId::Int, 0, true), col(u"replinfo", TypeId::Int, 0, true),
        col(u"parent_obj", TypeId::Int),       col(u"crdate", TypeId::DateTime),
        col(u"ftcatid", TypeId::SmallInt, 0, true), col(u"schema_ver", TypeId::Int, 0, true),
        col(u"stats_schema_ver", TypeId::Int, 0, true), col(u"type", TypeId::Char, 2, true),
        col(u"userstat", TypeId::SmallInt, 0, true), col(u"sysstat", TypeId::SmallInt, 0, true),
        col(u"indexdel", TypeId::SmallInt, 0, true), col(u"refdate", TypeId::DateTime),
        col(u"version", TypeId::Int, 0, true), col(u"deltrig", TypeId::Int, 0, true),
        col(u"instrig", TypeId::Int, 0, true), col(u"updtrig", TypeId::Int, 0, true),
        col(u"seltrig", TypeId::Int, 0, true), col(u"category", TypeId::Int, 0, true),
        col(u"cache", TypeId::SmallInt, 0, true),
    };
    return cols;
}

const std::vector<Column>& sysdatabasesColumns() {
    static const std::vector<Column> cols = {
        col(u"name", TypeId::NVarChar, 128, true), col(u"dbid", TypeId::SmallInt, 0, true),
        col(u"crdate", TypeId::DateTime), col(u"cmptlevel", TypeId::TinyInt),
    };
    return cols;
}

std::vector<std::vector<Value>> sysprocessesRows(EngineState& state, const Session& viewer) {
    std::vector<std::vector<Value>> rows;
    bool all = viewer.login.sysadmin;
    if (all) {
        int spid = 1;
        for (const auto& p : kSystem) {
            rows.push_back(processRow(spid, 1, viewer.loginDays - 1, 0, viewer.loginDays - 1, 0, p.status, u"",
                                      u"", u"", p.cmd, u"sa", p.waitType, 0));
            ++spid;
        }
    }
    for (const auto& [spid, s] : state.sessions) {
        if (!all && spid != viewer.spid) continue;
        Database* db = state.catalog.database(s->database);
        std::u16string status = s->waiting ? u"suspended" : s->running ? u"runnable" : u"sleeping";
        std::u16string cmd = s->waiting ? u"WAITFOR" : s->running ? u"SELECT" : u"AWAITING COMMAND";
        rows.push_back(processRow(spid, db ? db->id : 1, s->loginDays, s->loginTicks, s->lastBatchDays,
                                  s->lastBatchTicks, status, s->login.host, s->login.program,
                                  intText(s->login.clientPid), cmd, s->login.login, s->waiting ? u"WAITFOR" : u"MISCELLANEOUS",
                                  s->tranCount));
    }
    return rows;
}

std::vector<std::vector<Value>> sysobjectsRows(EngineState& state, int databaseId) {
    std::vector<std::vector<Value>> rows;
    Database* db = state.catalog.database(databaseId);
    if (!db) return rows;
    for (const auto& t : db->tables) {
        rows.push_back({
            varText(t->listName), integer(t->id), text(u"U", 2), integer(1), integer(0), integer(0), integer(0),
            integer(0), integer(0), when(t->createdDays, t->createdTicks), integer(0), integer(0), integer(0),
            text(u"U", 2), integer(1), integer(3), integer(0), when(t->createdDays, t->createdTicks), integer(0),
            integer(0), integer(0), integer(0), integer(0), integer(0), integer(0),
        });
    }
    return rows;
}

std::vector<std::vector<Value>> sysdatabasesRows(EngineState& state) {
    std::vector<std::vector<Value>> rows;
    int32_t days;
    uint32_t ticks;
    nowAsDateTime(days, ticks);
    for (const auto& d : state.catalog.databases()) {
        Value level = integer(150);
        rows.push_back({varText(d.name), integer(d.id), when(days, 0), level});
    }
    return rows;
}

} // namespace sqlstandin
