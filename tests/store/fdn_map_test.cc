// The FDN map behind its process cache: its table, what survives a restart,
// what another process wrote, threads asking at once, and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDatabase.h"
#include "fmcommon/CFdnManager.h"
#include "sqlaccess/TestHooks.h"
#include "support/TestEngine.h"
#include "trace/TraceCapture.h"

namespace {

using Tolvfm::CFdnManager;

class FdnMapTest : public ::testing::Test {
  protected:
    CFdnManager* fdns = CFdnManager::instance();
    // Closes and opens the pool on the same file: the process cache is read anew.
    void restart() {
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
    }
    // FDN rows meeting the condition (the table's mark is no FDN).
    long count(const std::string& where) {
        return db_.queryLong("select count(*) from tbl_fdn_mgr where fdnid <> 0 and (" + where +
                             ")");
    }
    TempDatabase db_;
};

TEST_F(FdnMapTest, TableIsCreatedWithItsLayoutAndUniqueNames) {
    EXPECT_EQ(fdns->GetIntFdn(""), -1);
    EXPECT_EQ(fdns->GetStrFdn(-1), "");
    const long a = fdns->GetIntFdn("NE=1");
    EXPECT_GT(a, 0);
    EXPECT_EQ(count("fdnid = " + std::to_string(a) + " and fdnname = 'NE=1'"), 1);
    // The layout as each engine's catalogue tells it: name, type, not null (and key).
    const char* columns =
        testsupport::onPostgres()
            ? "select string_agg(column_name || ':' || data_type || coalesce('(' || "
              "character_maximum_length || ')', '') || ':' || is_nullable, ' ' order by "
              "ordinal_position) from information_schema.columns where table_name = "
              "'tbl_fdn_mgr'"
            : "select group_concat(name || ':' || type || ':' || \"notnull\" || ':' || pk, ' ') "
              "from pragma_table_info('tbl_fdn_mgr')";
    SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
    SACommand cmd(conn.ptr(), columns);
    cmd.Execute();
    ASSERT_TRUE(cmd.FetchNext());
    EXPECT_EQ(std::string(cmd.Field(1).asString()),
              testsupport::onPostgres() ? "fdnid:bigint:NO fdnname:character varying(255):NO"
                                        : "fdnid:INTEGER:1:1 fdnname:VARCHAR(255):1:0");
    EXPECT_THROW(db_.exec("insert into tbl_fdn_mgr values (999, 'NE=1')"), SAException);
}

TEST_F(FdnMapTest, TableMadeByTheSchemaGetsTheUniqueIndex) {
    db_.exec(
        "create table tbl_fdn_mgr (fdnid INTEGER NOT NULL, fdnname VARCHAR(255) NOT NULL, "
        "primary key (fdnid))");
    db_.exec("insert into tbl_fdn_mgr values (41, 'NE=41')");
    EXPECT_EQ(fdns->GetIntFdn("NE=41"), 41);
    EXPECT_EQ(fdns->GetIntFdn("NE=new"), 42);
    EXPECT_THROW(db_.exec("insert into tbl_fdn_mgr values (43, 'NE=41')"), SAException);
}

TEST_F(FdnMapTest, IdentifiersOutliveARestart) {
    const long a = fdns->GetIntFdn("NE=1"), b = fdns->GetIntFdn("NE=2,Board=3");
    restart();
    EXPECT_EQ(fdns->GetStrFdn(b), "NE=2,Board=3");
    EXPECT_EQ(fdns->GetIntFdn("NE=3"), b + 1);
    EXPECT_EQ(fdns->GetIntFdn("NE=1"), a);
    EXPECT_EQ(count("1 = 1"), 3);
}

TEST_F(FdnMapTest, TableMadeAnewInTheProcessIsNumberedAnew) {
    const long a = fdns->GetIntFdn("NE=a");
    db_.exec("drop table tbl_fdn_mgr");
    const long b = fdns->GetIntFdn("NE=b");
    EXPECT_EQ(b, a);  // the new table numbers from the start again
    EXPECT_EQ(fdns->GetStrFdn(b), "NE=b");
    EXPECT_EQ(fdns->GetIntFdn("NE=a"), b + 1);
    EXPECT_EQ(count("1 = 1"), 2);
}

TEST_F(FdnMapTest, WhatTheCacheLacksIsReadFromTheTable) {
    fdns->GetIntFdn("NE=mine");
    // Numbered by another process after this one filled its cache.
    db_.exec("insert into tbl_fdn_mgr values (70, 'NE=theirs'), (71, 'NE=theirs,Board=1')");
    EXPECT_EQ(fdns->GetStrFdn(70), "NE=theirs");
    EXPECT_EQ(fdns->GetIntFdn("NE=theirs,Board=1"), 71);
    std::map<long, std::string> texts;
    fdns->GetStrFdnMap({-1, 70, 71, 72}, texts);
    EXPECT_EQ(texts, (std::map<long, std::string>{{70, "NE=theirs"}, {71, "NE=theirs,Board=1"}}));
    std::set<long> ids;
    EXPECT_EQ(fdns->GetIntFdnSet({"", "NE=theirs", "NE=new"}, ids), 33000);
    EXPECT_EQ(ids, (std::set<long>{-1, 70, 72}));
    // An identifier nobody numbered is the empty text, and stays unnumbered.
    EXPECT_EQ(fdns->GetStrFdn(500), "");
    EXPECT_EQ(count("fdnid = 500"), 0);
}

TEST_F(FdnMapTest, NumberingThatFailsHalfWayIsRolledBackAndTriedAgain) {
    fdns->GetIntFdn("NE=first");
    // The second number of the transaction fails: the first is rolled back too.
    sqlaccess::testhooks::failStatement("insert into tbl_fdn_mgr", 2, 1234, "disk I/O error");
    std::set<long> ids;
    EXPECT_EQ(fdns->GetIntFdnSet({"NE=a", "NE=b"}, ids), 33000);
    EXPECT_EQ(ids.size(), 2u);
    for (long id : ids) {
        EXPECT_EQ(
            count("fdnid = " + std::to_string(id) + " and fdnname = '" + fdns->GetStrFdn(id) + "'"),
            1);
    }
    EXPECT_EQ(count("1 = 1"), 3);
}

TEST_F(FdnMapTest, ThreadsAskingForTheSameNewTextsGetOneIdentifierEach) {
    const int THREADS = 8, TEXTS = 50;
    std::atomic<bool> go{false};
    std::vector<std::vector<long>> seen(THREADS, std::vector<long>(TEXTS));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < TEXTS; ++i) {
                // Half the threads ask in the opposite order.
                const int k = t % 2 ? TEXTS - 1 - i : i;
                seen[t][k] = CFdnManager::instance()->GetIntFdn("NE=" + std::to_string(k));
            }
        });
    }
    go = true;
    for (std::thread& th : threads) th.join();
    for (int t = 1; t < THREADS; ++t) EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(count("1 = 1"), TEXTS);
    EXPECT_EQ(std::set<long>(seen[0].begin(), seen[0].end()).size(), static_cast<size_t>(TEXTS));
}

TEST_F(FdnMapTest, UnreachableTableAnswersNoIdentifier) {
    const long known = fdns->GetIntFdn("NE=known");
    // Every statement on the table fails.
    sqlaccess::testhooks::failStatement("tbl_fdn_mgr", 1, 10, "disk I/O error", -1);
    Tolvcommon::ScopedTraceCapture traces;
    // The cache still answers; a new text cannot be numbered.
    EXPECT_EQ(fdns->GetIntFdn("NE=known"), known);
    EXPECT_EQ(fdns->GetIntFdn("NE=unknown"), CFdnManager::FDN_ID_UNRESOLVED);
    EXPECT_EQ(fdns->GetStrFdn(known + 100), "");
    std::set<long> ids;
    EXPECT_EQ(fdns->GetIntFdnSet({"NE=known", "NE=unknown"}, ids), 33002);
    EXPECT_EQ(ids, std::set<long>{known});
    EXPECT_TRUE(traces->contains("CFdnManager::GetIntFdn: database error", 5));
    sqlaccess::testhooks::reset();
    EXPECT_GT(fdns->GetIntFdn("NE=unknown"), known);
}

TEST_F(FdnMapTest, PoolWithNoFreeConnectionDoesNotStopTheMap) {
    // A pooled connection is no longer needed: the map keeps one of its own.
    fdns->GetIntFdn("NE=first");
    db_.exec("insert into tbl_fdn_mgr values (80, 'NE=theirs')");
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    EXPECT_EQ(fdns->GetStrFdn(80), "NE=theirs");
    const long fresh = fdns->GetIntFdn("NE=fresh");
    EXPECT_EQ(fresh, 81);
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::Normal);
    EXPECT_EQ(count("fdnid = 81 and fdnname = 'NE=fresh'"), 1);
}

TEST_F(FdnMapTest, PoolClosedAndOpenedWhileThreadsReadTheMap) {
    // Shutdown closes the map's connection under the pool's lock while
    // readers take the map's lock and open the pool: neither waits on the other.
    const long id = fdns->GetIntFdn("NE=shared");
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Empty while the pool is closed; never another text.
                const std::string text = CFdnManager::instance()->GetStrFdn(id);
                if (!text.empty() && text != "NE=shared")
                    ++wrong;
            }
        });
    }
    Tolvcommon::ScopedTraceCapture quiet;
    for (int i = 0; i < 20; ++i) restart();
    stop = true;
    for (std::thread& th : readers) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(fdns->GetStrFdn(id), "NE=shared");
}

}  // namespace
