// Load figures of the SQL Server stand-in, through FreeTDS's ODBC driver: sessions held at once
// with their memory, and the session registry's purge and snapshot statements over 1,000 rows
// with 200 sessions, against a trivial statement as the baseline of the same run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OdbcClient.h"
#include "StandinProcess.h"

using namespace standintest;
using Clock = std::chrono::steady_clock;

namespace {

long rssKiB(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool run(OdbcConnection& c, const std::string& sql) {
    OdbcStatement st(c);
    SQLRETURN rc = st.execDirect(sql);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        std::fprintf(stderr, "statement failed: %s\n%s", sql.c_str(), describe(st.diagnostics()).c_str());
        return false;
    }
    while (SQL_SUCCEEDED(st.moreResults())) {
    }
    return true;
}

// Runs the statement repeatedly for about `seconds`; statements per second and the mean time.
void measure(const char* label, OdbcConnection& c, const std::string& sql, const std::string& after,
             double seconds, double baselinePerSecond, double* perSecondOut = nullptr) {
    int n = 0;
    Clock::duration spent{};
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        auto t0 = Clock::now();
        if (!run(c, sql)) return;
        spent += Clock::now() - t0;
        ++n;
        if (!after.empty() && !run(c, after)) return;
    }
    double perSecond = n / std::chrono::duration<double>(spent).count();
    std::printf("  %-44s %8.0f statements/s  %7.3f ms each", label, perSecond, ms(spent) / n);
    if (baselinePerSecond > 0) std::printf("  (%.2f x the baseline's time)", baselinePerSecond / perSecond);
    std::printf("\n");
    if (perSecondOut) *perSecondOut = perSecond;
}

const char* kCreate =
    "Select CAST('BENCHCONSOLE' As Varchar(50)) As ComputerName, CAST('admin' As Varchar(50)) As LoginName, "
    "CAST('console' As Varchar(50)) As UserName, CAST('LOCK' As Varchar(20)) As DBName, "
    "CAST('9:00:00' As Varchar(20)) As InTime, CAST('' As Varchar(64)) As User_Pass, "
    "CAST('' As Varchar(10)) As SPID Into ##VESTRAL_ACTIVE_USER ";
const char* kPurge =
    "Delete From ##Vestral_Active_User Where Upper(DBName) <> 'LOCK' And "
    "Upper(DBName)+Cast(SPID As Varchar(10)) Not In "
    "(Select Upper(DB_Name(dbid))+Cast(SPID As Varchar(10)) From Master..SysProcesses) ";
const char* kSnapshot =
    "Select * Into SysActiveUser From ##VESTRAL_ACTIVE_USER Where Upper(DBName) = 'LOCK' Or "
    " Upper(computername) In (Select Upper(hostname) From Master..SysProcesses) ";
const char* kDropSnapshot =
    "If Exists(Select [Name] From Tempdb..SysObjects Where [Name] = 'SysActiveUser') Drop Table "
    "SysActiveUser";

}  // namespace

int main() {
    StandinProcess server;
    if (!server.started()) {
        std::fprintf(stderr, "stand-in did not start: %s\n", server.startError().c_str());
        return 1;
    }
    int pid = server.pid();
    auto connect = [&](OdbcConnection& c, const std::string& host) {
        return c.connect(odbcConnectionString(server.port(), server.clerk, server.clerkPassword, "tempdb",
                                              "7.4", host, "bench"));
    };

    // 1. Sessions held at once.
    const int kHeld = 500;
    long rssBefore = rssKiB(pid);
    std::vector<std::unique_ptr<OdbcConnection>> sessions;
    auto t0 = Clock::now();
    for (int i = 0; i < kHeld; ++i) {
        auto c = std::make_unique<OdbcConnection>();
        char host[16];
        std::snprintf(host, sizeof host, "BENCH%03d", i % 200);
        if (!connect(*c, host)) {
            std::fprintf(stderr, "session %d could not log in: %s", i, describe(c->diagnostics()).c_str());
            return 1;
        }
        sessions.push_back(std::move(c));
    }
    auto opened = Clock::now() - t0;
    long rssAfter = rssKiB(pid);
    OdbcConnection admin;
    if (!admin.connect(odbcConnectionString(server.port(), server.admin, server.adminPassword, "tempdb",
                                            "7.4", "BENCHCONSOLE", "bench-console"))) {
        std::fprintf(stderr, "admin login failed: %s", describe(admin.diagnostics()).c_str());
        return 1;
    }
    long listed = -1;
    {
        OdbcStatement st(admin);
        if (SQL_SUCCEEDED(
                st.execDirect("SELECT COUNT(*) FROM master..sysprocesses WHERE program_name = 'bench'"))) {
            auto rows = st.fetchAll();
            if (!rows.empty() && rows[0][0]) listed = std::stol(*rows[0][0]);
        }
    }
    std::printf("stand-in sessions\n");
    std::printf("  %d concurrent sessions held (%ld listed in sysprocesses)\n", kHeld, listed);
    std::printf("  time to open them: %.0f ms in all, %.2f ms per login\n", ms(opened), ms(opened) / kHeld);
    std::printf("  server memory: %ld KiB before, %ld KiB with them: %.1f KiB per session\n", rssBefore,
                rssAfter, (rssAfter - rssBefore) / static_cast<double>(kHeld));

    // 2. Registry statements with 200 sessions and 1,000 rows.
    sessions.resize(200);
    std::vector<int> spids;
    for (auto& c : sessions) {
        OdbcStatement st(*c);
        st.execDirect("SELECT @@SPID");
        auto rows = st.fetchAll();
        spids.push_back(rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]));
    }
    // Five rows for each live session, so every row survives the purge and each run scans 1,000.
    auto fill = [&](int staleEvery) {
        run(admin,
            "If Exists(Select [Name] From Tempdb..SysObjects Where [Name] Like '%VESTRAL_ACTIVE_USER%') "
            "Drop Table ##VESTRAL_ACTIVE_USER");
        run(admin, kCreate);
        int row = 0;
        for (int k = 0; k < 5; ++k) {
            std::string insert;
            for (size_t i = 0; i < spids.size(); ++i, ++row) {
                char host[16];
                std::snprintf(host, sizeof host, "BENCH%03zu", i);
                bool stale = staleEvery > 0 && row % staleEvery != 0;
                insert += "INSERT INTO ##VESTRAL_ACTIVE_USER VALUES ('" + std::string(host) +
                          "', 'user', 'name', '" + std::string(stale ? "Accounts" : "tempdb") +
                          "', '9:00:00', '', '" + std::to_string(spids[i]) + "')\n";
            }
            run(admin, insert);
        }
    };
    fill(0);
    double baseline = 0;
    std::printf("registry statements, 200 sessions, 1,000 client rows (ODBC round trips included)\n");
    measure("baseline: SELECT 1", admin, "SELECT 1", "", 2.0, 0, &baseline);
    measure("purge (all 1,000 rows live, none deleted)", admin, kPurge, "", 3.0, baseline);
    measure("snapshot (select-into of 1,001 rows)", admin, kSnapshot, kDropSnapshot, 3.0, baseline);

    // 3. One purge that finds 800 of the 1,000 rows stale.
    double total = 0;
    const int kRounds = 20;
    for (int r = 0; r < kRounds; ++r) {
        fill(5);
        auto s = Clock::now();
        run(admin, kPurge);
        total += ms(Clock::now() - s);
    }
    long left = -1;
    {
        OdbcStatement st(admin);
        if (SQL_SUCCEEDED(st.execDirect("SELECT COUNT(*) FROM ##VESTRAL_ACTIVE_USER"))) {
            auto rows = st.fetchAll();
            if (!rows.empty() && rows[0][0]) left = std::stol(*rows[0][0]);
        }
    }
    std::printf("  one purge over 1,000 rows deleting 800: %.3f ms (mean of %d; %ld rows left, aim < 5 ms)\n",
                total / kRounds, kRounds, left);
    return 0;
}
