// Many sessions at once, each on its own connection and thread, against shared global tables:
// every statement of every session is answered and none is lost or mixed up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "OdbcClient.h"
#include "StandinProcess.h"

using namespace standintest;

TEST(Concurrency, ParallelSessionsEachGetTheirOwnAnswers) {
    StandinProcess server;
    ASSERT_TRUE(server.started()) << server.startError();
    const int kSessions = 40, kRows = 25;
    OdbcConnection setup;
    ASSERT_TRUE(setup.connect(
        odbcConnectionString(server.port(), server.admin, server.adminPassword, "tempdb", "7.4")));
    {
        OdbcStatement st(setup);
        SQLRETURN rc = st.execDirect("CREATE TABLE ##shared (spid int, n int)");
        ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << describe(st.diagnostics());
    }
    std::atomic<int> failures{0}, wrongSpid{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSessions; ++t) {
        threads.emplace_back([&, t] {
            OdbcConnection con;
            if (!con.connect(odbcConnectionString(server.port(), server.clerk, server.clerkPassword, "tempdb",
                                                  t % 2 ? "7.4" : "7.1", "PAR" + std::to_string(t)))) {
                ++failures;
                return;
            }
            int spid = 0;
            for (int i = 0; i < kRows; ++i) {
                OdbcStatement st(con);
                if (!SQL_SUCCEEDED(st.execDirect("INSERT INTO ##shared VALUES (@@SPID, " + std::to_string(i) +
                                                 ") SELECT @@SPID"))) {
                    ++failures;
                    return;
                }
                if (!SQL_SUCCEEDED(st.moreResults())) {
                    ++failures;
                    return;
                }
                auto rows = st.fetchAll();
                if (rows.size() != 1 || !rows[0][0]) {
                    ++failures;
                    return;
                }
                int now = std::stoi(*rows[0][0]);
                if (spid == 0) spid = now;
                if (now != spid) ++wrongSpid;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrongSpid.load(), 0);
    OdbcStatement st(setup);
    ASSERT_TRUE(SQL_SUCCEEDED(st.execDirect("SELECT COUNT(*) FROM ##shared")));
    auto rows = st.fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].value_or(""), std::to_string(kSessions * kRows));
    EXPECT_TRUE(server.running());
}
