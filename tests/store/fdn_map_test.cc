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
#include "store/fdn_test_support.h"
#include "support/TestEngine.h"
#include "trace/TraceCapture.h"

namespace {

using fdntest::names;
using fdntest::resolve;

using Tolvfm::CFdnManager;

// Checks that CFdnManager gives each text one lasting number and finds either from the other, both
// from its process cache and from tbl_fdn_mgr. The tests ask through fdns, but read and change the
// table directly through db_, so that a cache that disagrees with the table shows up. Some of them
// close the pool, drop the table, add rows behind the manager's back or make statements and
// connections fail, then check which numbers survive and which number comes next.
class FdnMapTest : public ::testing::Test {
  protected:
    CFdnManager* fdns = CFdnManager::instance();
    // Closes and opens the pool on the same file: the process cache is read anew.
    void restart() {
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        // A failed ASSERT here leaves only restart(); the calling test runs on.
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
    }
    // Reads the table itself, not the manager's answer. A condition is required, so callers pass
    // "1 = 1" to count every row.
    long count(const std::string& where) {
        return db_.queryLong("select count(*) from tbl_fdn_mgr where " + where);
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
    // The table exists before the manager is first asked, and has no unique rule on fdnname.
    db_.exec(
        "create table tbl_fdn_mgr (fdnid INTEGER NOT NULL, fdnname VARCHAR(255) NOT NULL, "
        "primary key (fdnid))");
    db_.exec("insert into tbl_fdn_mgr values (41, 'NE=41')");
    EXPECT_EQ(fdns->GetIntFdn("NE=41"), 41);
    // Numbering goes on from the highest stored number, 41, even though the manager did not assign
    // it.
    EXPECT_EQ(fdns->GetIntFdn("NE=new"), 42);
    // 43 is unused, so the refusal shows that the index was added to the existing table.
    EXPECT_THROW(db_.exec("insert into tbl_fdn_mgr values (43, 'NE=41')"), SAException);
}

TEST_F(FdnMapTest, IdentifiersOutliveARestart) {
    const long a = fdns->GetIntFdn("NE=1"), b = fdns->GetIntFdn("NE=2,Board=3");
    restart();
    EXPECT_EQ(fdns->GetStrFdn(b), "NE=2,Board=3");
    // The next number follows the highest one in the table, so a restart does not hand out a or b
    // again.
    EXPECT_EQ(fdns->GetIntFdn("NE=3"), b + 1);
    EXPECT_EQ(fdns->GetIntFdn("NE=1"), a);
    EXPECT_EQ(count("1 = 1"), 3);
}

TEST_F(FdnMapTest, TableMadeAnewInTheProcessIsNumberedAnew) {
    const long a = fdns->GetIntFdn("NE=a");
    // Dropped behind the manager's back, while its cache still holds "NE=a".
    db_.exec("drop table tbl_fdn_mgr");
    const long b = fdns->GetIntFdn("NE=b");
    EXPECT_EQ(b, a);  // the new table numbers from the start again
    // The number is the same as before, so a cache kept from the old table would answer "NE=a".
    EXPECT_EQ(fdns->GetStrFdn(b), "NE=b");
    // The old number of "NE=a" now belongs to "NE=b", so the text must be numbered again.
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
    // Of the four numbers two have a text; -1 and 72 get no entry in the map, not even an empty
    // one.
    fdns->GetStrFdnMap({-1, 70, 71, 72}, texts);
    EXPECT_EQ(texts, (std::map<long, std::string>{{70, "NE=theirs"}, {71, "NE=theirs,Board=1"}}));
    std::set<long> ids;
    EXPECT_EQ(fdns->GetIntFdnSet({"", "NE=theirs", "NE=new"}, ids), 33000);
    // The empty text adds -1, the known text its 70, and the new one gets 72, one past the highest
    // row, 71.
    EXPECT_EQ(ids, (std::set<long>{-1, 70, 72}));
    // An identifier nobody numbered is the empty text, and stays unnumbered.
    EXPECT_EQ(fdns->GetStrFdn(500), "");
    EXPECT_EQ(count("fdnid = 500"), 0);
}

TEST_F(FdnMapTest, UnknownNamesAreReadAndNumberedInListsNotOneByOne) {
    const std::vector<std::string> known = names("known", 300);
    const std::vector<long> knownIds = resolve(known);
    restart();  // the cache is empty again: the known names are read
    // 1200 new names and the 300 known, each asked twice, in one batch.
    std::vector<std::string> batch = names("new", 1200);
    batch.insert(batch.end(), known.begin(), known.end());
    const std::vector<std::string> once = batch;
    batch.insert(batch.end(), once.begin(), once.end());
    sqlaccess::testhooks::recordStatements(true);
    const std::vector<long> ids = resolve(batch);
    // 1500 names in lists of 512: three to read them, and for the 1200 new
    // ones three to number them and nothing more (no name read again).
    EXPECT_EQ(sqlaccess::testhooks::countStatements("from tbl_fdn_mgr where fdnname in"), 3);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("insert into tbl_fdn_mgr"), 3);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("begin transaction"), 1);
    ASSERT_EQ(ids.size(), batch.size());
    for (size_t i = 0; i < 1500; ++i) EXPECT_EQ(ids[i], ids[i + 1500]) << batch[i];
    for (size_t i = 0; i < known.size(); ++i) EXPECT_EQ(ids[1200 + i], knownIds[i]);
    EXPECT_EQ(std::set<long>(ids.begin(), ids.end()).size(), 1500u);
    EXPECT_EQ(count("1 = 1"), 1500);
    for (size_t i = 0; i < 1200; i += 199) {
        EXPECT_EQ(count("fdnid = " + std::to_string(ids[i]) + " and fdnname = '" + batch[i] + "'"),
                  1);
    }
    // The texts of 1500 identifiers that the cache lacks: three reads.
    restart();
    sqlaccess::testhooks::reset();
    sqlaccess::testhooks::recordStatements(true);
    std::map<long, std::string> texts;
    EXPECT_EQ(fdns->GetStrFdnMap(std::set<long>(ids.begin(), ids.end()), texts), 33000);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("from tbl_fdn_mgr where fdnid in"), 3);
    EXPECT_EQ(texts.size(), 1500u);
    EXPECT_EQ(texts[ids[7]], batch[7]);
}

TEST_F(FdnMapTest, NumberingThatFailsHalfWayIsRolledBackAndTriedAgain) {
    fdns->GetIntFdn("NE=first");
    // The second list of the transaction fails: the first is rolled back too,
    // and the whole is tried again.
    sqlaccess::testhooks::failStatement("insert into tbl_fdn_mgr", 2, 1234, "disk I/O error");
    const std::vector<std::string> batch = names("a", 600);
    const std::vector<long> ids = resolve(batch);
    ASSERT_EQ(ids.size(), batch.size());
    for (size_t i = 0; i < batch.size(); i += 97) {
        EXPECT_EQ(count("fdnid = " + std::to_string(ids[i]) + " and fdnname = '" + batch[i] + "'"),
                  1);
        EXPECT_EQ(fdns->GetStrFdn(ids[i]), batch[i]);
    }
    EXPECT_EQ(count("1 = 1"), 601);
}

TEST_F(FdnMapTest, NumbersRolledBackAreNeverCached) {
    const long first = fdns->GetIntFdn("NE=first");
    // The try and the try again both fail in their second list.
    sqlaccess::testhooks::failStatement("insert into tbl_fdn_mgr", 2, 1234, "disk I/O error", 2);
    const std::vector<std::string> batch = names("a", 600);
    Tolvcommon::ScopedTraceCapture quiet;
    EXPECT_THROW(resolve(batch), SAException);
    EXPECT_EQ(count("1 = 1"), 1);
    // Another process takes the numbers that were rolled back.
    db_.exec("insert into tbl_fdn_mgr values (" + std::to_string(first + 1) + ", 'NE=theirs'), (" +
             std::to_string(first + 2) + ", 'NE=theirs,Board=1')");
    EXPECT_EQ(fdns->GetStrFdn(first + 1), "NE=theirs");
    const long a0 = fdns->GetIntFdn(batch[0]);
    EXPECT_GT(a0, first + 2);
    EXPECT_EQ(fdns->GetStrFdn(a0), batch[0]);
}

TEST_F(FdnMapTest, TableMadeAnewElsewhereEmptiesTheCache) {
    // Cached here, then the table is dropped and made again behind this
    // process's back, and numbered there.
    const long a = resolve({"NE=a"})[0];
    db_.exec("drop table tbl_fdn_mgr");
    db_.exec(
        "create table tbl_fdn_mgr (fdnid INTEGER NOT NULL, fdnname VARCHAR(255) NOT NULL, "
        "primary key (fdnid))");
    db_.exec("insert into tbl_fdn_mgr values (" + std::to_string(a) + ", 'NE=b')");
    const long again = resolve({"NE=a"})[0];
    EXPECT_NE(again, a);
    EXPECT_EQ(count("fdnid = " + std::to_string(again) + " and fdnname = 'NE=a'"), 1);
    std::map<long, std::string> texts;
    EXPECT_EQ(fdns->GetStrFdnMap({a}, texts), 33000);
    EXPECT_EQ(texts[a], "NE=b");
}

TEST_F(FdnMapTest, ThreadsAskingForTheSameNewTextsGetOneIdentifierEach) {
    const int THREADS = 8, TEXTS = 50;
    std::atomic<bool> go{false};
    // Sized in advance, with one inner vector for each thread, so the threads write without a
    // lock.
    std::vector<std::vector<long>> seen(THREADS, std::vector<long>(TEXTS));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < TEXTS; ++i) {
                // Half the threads ask in the opposite order.
                const int k = t % 2 ? TEXTS - 1 - i : i;
                // Stored by text, not by order of asking, so that the results can be compared:
                // thread 1 starts with k = 49 and thread 0 with k = 0.
                seen[t][k] = CFdnManager::instance()->GetIntFdn("NE=" + std::to_string(k));
            }
        });
    }
    go = true;
    for (std::thread& th : threads) th.join();
    for (int t = 1; t < THREADS; ++t) EXPECT_EQ(seen[t], seen[0]);
    // The 8 threads ask 400 times in all, but 50 rows must result.
    EXPECT_EQ(count("1 = 1"), TEXTS);
    // Equal answers in all threads would also come from one number given to every text; this rules
    // that out.
    EXPECT_EQ(std::set<long>(seen[0].begin(), seen[0].end()).size(), static_cast<size_t>(TEXTS));
}

TEST_F(FdnMapTest, UnreachableTableAnswersNoIdentifier) {
    const long known = fdns->GetIntFdn("NE=known");
    // Every statement on the table fails.
    sqlaccess::testhooks::failStatement("tbl_fdn_mgr", 1, 10, "disk I/O error", -1);
    Tolvcommon::ScopedTraceCapture traces;
    // The single look-up answers from the cache; a new text cannot be numbered.
    EXPECT_EQ(fdns->GetIntFdn("NE=known"), known);
    EXPECT_EQ(fdns->GetIntFdn("NE=unknown"), CFdnManager::FDN_ID_UNRESOLVED);
    EXPECT_EQ(fdns->GetStrFdn(known + 100), "");
    // The others cannot tell the cache belongs to the table: they fail.
    long id = 5;
    EXPECT_EQ(fdns->ResolveIntFdn("NE=known", id), 33002);
    EXPECT_EQ(id, CFdnManager::FDN_ID_UNRESOLVED);
    std::set<long> ids;
    EXPECT_EQ(fdns->GetIntFdnSet({"NE=known", "NE=unknown"}, ids), 33002);
    EXPECT_EQ(ids, std::set<long>{known});
    std::map<long, std::string> texts;
    EXPECT_EQ(fdns->GetStrFdnMap({known}, texts), 33002);
    EXPECT_TRUE(texts.empty());
    EXPECT_THROW(resolve({"NE=known"}), SAException);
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
