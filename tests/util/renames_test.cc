// Renames and identifier updates: every column of every row of the tables
// involved is compared before and after with exactly the expected changes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CFMDBUtil.h"
#include "CFMTempTableNames.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "dbcommon/TestHooks.h"
#include "support/ChildProcess.h"
#include "trace/TraceCapture.h"

namespace {

using Tolvfmdb::CFMDBUtil;

// The rows of a table by serial number, every column as text.
typedef std::map<long, std::map<std::string, std::string>> Snapshot;
// Must name the same columns as the create table statement in createAlarmTable. A snapshot reads
// only what is listed here, so a column added there alone would change without any test noticing.
const char* kColumns[] = {"Csn", "FDNId", "NEFDNId", "NEType", "LinkFDN", "LinkType", "para8"};

// A database with three alarm-like tables and their snapshots.
class AlarmTables {
  public:
    // No test here passes tbl_unlisted to the code under test. It exists so that a write straying
    // beyond the named tables shows up when whole snapshots are compared.
    AlarmTables() {
        for (const char* t : {"tbl_a", "tbl_b", "tbl_unlisted"}) createAlarmTable(t);
    }
    void createAlarmTable(const std::string& t) {
        db_.exec("create table " + t +
                 " (Csn INTEGER NOT NULL PRIMARY KEY, FDNId INTEGER, NEFDNId INTEGER, NEType "
                 "INTEGER, LinkFDN VARCHAR(255), LinkType INTEGER, para8 INTEGER)");
    }
    // The insert has no column list, so its values must stay in the order of createAlarmTable.
    // NEType is always 7 and LinkType always 2, which makes a changed cell easy to tell from an
    // untouched one. The link is placed between quotes as it is given, so it must not contain a
    // quote itself.
    void add(const std::string& t, long csn, long fdnId, long neId = 100, long para8 = 0,
             const std::string& link = "Link=1") {
        SAString sql;
        sql.Format("insert into %s values (%ld, %ld, %ld, 7, '%s', 2, %ld)", t.c_str(), csn, fdnId,
                   neId, link.c_str(), para8);
        db_.exec(sql);
    }
    // Csn is the primary key, so each row gets its own map entry. SQL nulls become the text
    // "NULL", which lets a test write an expected null as an ordinary string. Indexing a result
    // with a missing Csn yields an empty string, which differs from "NULL".
    Snapshot snapshot(const std::string& t) {
        Snapshot s;
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        SACommand cmd(conn.ptr(), "select * from " + t);
        cmd.Execute();
        while (cmd.FetchNext()) {
            auto& row = s[cmd.Field("Csn").asLong()];
            for (const char* c : kColumns)
                row[c] = cmd.Field(c).isNull() ? "NULL" : std::string(cmd.Field(c).asString());
        }
        return s;
    }
    // The FDN-update work table's rows, old identifier to new.
    std::map<long, long> workRows(const std::string& work) {
        // Keyed by the old identifier, so the result has the same type as the map handed to the
        // rewrite and the two can be compared directly.
        std::map<long, long> rows;
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        SACommand cmd(conn.ptr(), "select OldFDNID, NewFDNID from " + work);
        cmd.Execute();
        while (cmd.FetchNext()) rows[cmd.Field(1).asLong()] = cmd.Field(2).asLong();
        return rows;
    }
    // Covers the three tables made by the constructor. A table that a test creates for itself,
    // such as tbl_c, has to be read with snapshot.
    std::map<std::string, Snapshot> snapshotAll() {
        std::map<std::string, Snapshot> all;
        for (const char* t : {"tbl_a", "tbl_b", "tbl_unlisted"}) all[t] = snapshot(t);
        return all;
    }

    TempDatabase db_;
};

// GoogleTest builds a new fixture object for each test, so each one starts with newly created
// tables and may reuse the same serial numbers.
class RenameTest : public ::testing::Test, public AlarmTables {};

TEST_F(RenameTest, LinkResetTouchesOnlyTheListedRows) {
    for (long csn = 1; csn <= 500; ++csn) add("tbl_a", csn, csn);
    add("tbl_b", 1, 1);
    auto before = snapshotAll();
    std::list<long> csns;
    for (long csn = 1; csn <= 450; ++csn) csns.push_back(csn);
    sqlaccess::testhooks::recordStatements(true);
    // Starts at a value no count can have, so a call that never writes its output is caught. The
    // later call with an empty list finds 450 here and has to bring it to 0.
    long updated = -1;
    EXPECT_EQ(CFMDBUtil::updateLinkAlarmToNull("tbl_a", csns, updated), FMDB_SUCCESS);
    EXPECT_EQ(updated, 450);
    // 450 serial numbers take three statements when a statement holds 200 of them: 200, 200 and
    // 50.
    EXPECT_EQ(sqlaccess::testhooks::countStatements("update tbl_a set LinkFDN = :1"), 3);
    // Alarms 451 to 500 keep their links, and so does alarm 1 of tbl_b, which shares its serial
    // number with a row that is reset.
    for (long csn = 1; csn <= 450; ++csn) {
        before["tbl_a"][csn]["LinkFDN"] = "NULL";
        before["tbl_a"][csn]["LinkType"] = "NULL";
    }
    EXPECT_EQ(snapshotAll(), before);
    EXPECT_EQ(CFMDBUtil::updateLinkAlarmToNull("tbl_a", {}, updated), FMDB_SUCCESS);
    EXPECT_EQ(updated, 0);
}

TEST_F(RenameTest, DeleteLinkDetachesTheLinksAlarms) {
    // The link name contains the LIKE wildcards % and _. It must be matched literally: escaping it
    // and then comparing with plain equality would no longer find this row.
    add("tbl_a", 1, 1, 100, 0, "Link=x%_");
    add("tbl_a", 2, 2, 100, 0, "Link=2");
    Tolvcommon::ScopedTraceCapture trace;
    EXPECT_EQ(CFMDBUtil::deleteLink("tbl_a", "Link=x%_"), FMDB_SUCCESS);
    EXPECT_EQ(snapshot("tbl_a")[1]["LinkFDN"], "NULL");
    EXPECT_EQ(snapshot("tbl_a")[2]["LinkFDN"], "Link=2");
    EXPECT_TRUE(trace->hasExact("CFMDBUtil::DeleteLink, found record is: 1", 2));
    trace->clear();
    // A link that no alarm refers to is a success, not an error; only the trace tells that there
    // was nothing to reset.
    EXPECT_EQ(CFMDBUtil::deleteLink("tbl_a", "Link=none"), FMDB_SUCCESS);
    EXPECT_TRUE(trace->hasExact("CFMDBUtil::DeleteLink, found record is: 0", 2));
    EXPECT_TRUE(trace->hasExact("CFMDBUtil::DeleteLink,updateLinkAlarmToNull null", 5));

    // A reset failing at its second statement detaches nothing.
    for (long csn = 3; csn <= 203; ++csn) add("tbl_a", csn, csn, 100, 0, "Link=3");
    // Serial numbers 3 to 203 are 201 alarms, one more than a chunk of 200, so the reset needs the
    // second statement that is made to fail here. With fewer alarms the failure would never be
    // reached.
    sqlaccess::testhooks::failStatement("set LinkFDN = :1", 2, 1, "injected");
    EXPECT_EQ(CFMDBUtil::deleteLink("tbl_a", "Link=3"), FMDB_DB_FAIL);
    EXPECT_TRUE(trace->hasExact("CFMDBUtil::updateLinkAlarmToNull,updateLinkAlarmToNull fail", 5));
    EXPECT_EQ(snapshot("tbl_a")[3]["LinkFDN"], "Link=3");
}

TEST_F(RenameTest, OneFlagOfParaEightChangesAndNothingElse) {
    // Larger than 2147483647, so the serial number has to travel as a 64-bit value all the way
    // into the where clause.
    const long big = 3000000000L;
    add("tbl_a", big, 1, 100, 0x5);
    add("tbl_a", 2, 1, 100, 0x5);
    auto before = snapshotAll();
    // The arguments are the table, the bit number, the serial number and the bit's new value. 0x5
    // is binary 0101; setting bit 3 gives 1101, or 13, and clearing bit 0 then gives 1100, or 12.
    // Alarm 2 starts with the same word and must keep it.
    EXPECT_EQ(CFMDBUtil::modifyAlarmIdentifier("tbl_a", 3, big, 1), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::modifyAlarmIdentifier("tbl_a", 0, big, 0), FMDB_SUCCESS);
    before["tbl_a"][big]["para8"] = "12";  // 0x5, bit 3 set, bit 0 cleared
    EXPECT_EQ(snapshotAll(), before);
    // Bit 63 keeps the word a signed 64-bit integer.
    EXPECT_EQ(CFMDBUtil::modifyAlarmIdentifier("tbl_a", 63, 2, 1), FMDB_SUCCESS);
    // 0x5 with bit 63 set is 0x8000000000000005, which reads as -9223372036854775803 in a signed
    // 64-bit integer.
    EXPECT_EQ(db_.queryLong("select para8 from tbl_a where Csn = 2"),
              static_cast<long>(0x8000000000000005UL));
    if (!testsupport::onPostgres()) {  // a bigint column holds nothing else
        // typeof gives the storage type of each value, so this shows that neither row was turned
        // into a floating-point number, which could not hold all 64 bits exactly.
        EXPECT_EQ(db_.queryLong("select count(*) from tbl_a where typeof(para8) = 'integer'"), 2);
    }
    EXPECT_EQ(CFMDBUtil::modifyAlarmIdentifier("tbl_a", 1, 99, 1), FMDB_RECORD_NOT_FOUND);
}

// Every thread sets a different bit of the same word. If two of them read the old word and each
// wrote back its own result, the later write would erase the other's bit. All sixteen bits
// together make 0xffff.
TEST_F(RenameTest, ConcurrentFlagsOnOneRowAreNeverLost) {
    add("tbl_a", 1, 1, 100, 0);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int flag = 0; flag < 16; ++flag) {
        // The flag is captured by value because the loop goes on changing it while the threads
        // run. The counter is shared by reference and read only after the joins.
        threads.emplace_back([flag, &ok] {
            if (CFMDBUtil::modifyAlarmIdentifier("tbl_a", flag, 1, 1) == FMDB_SUCCESS)
                ++ok;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 16);
    EXPECT_EQ(db_.queryLong("select para8 from tbl_a where Csn = 1"), 0xffff);
}

TEST_F(RenameTest, ParaEightOfManyRowsAndGroupingByNetworkElement) {
    add("tbl_a", 1, 1, 100);
    add("tbl_a", 2, 1, 200);
    add("tbl_a", 3, 1, 100);
    auto before = snapshotAll();
    // Serial number 9 has no row, and the batch still succeeds. 5000000000 checks that a value
    // beyond 32 bits is stored whole.
    EXPECT_EQ(CFMDBUtil::batchModifyAlarmIdentifier("tbl_a", {{1, 11}, {3, 5000000000L}, {9, 1}}),
              FMDB_SUCCESS);
    before["tbl_a"][1]["para8"] = "11";
    before["tbl_a"][3]["para8"] = "5000000000";
    EXPECT_EQ(snapshotAll(), before);

    // A failing entry leaves the whole batch unwritten.
    sqlaccess::testhooks::failStatement("set para8 = :v1", 2, 1, "injected");
    {
        Tolvcommon::ScopedTraceCapture trace;
        EXPECT_EQ(CFMDBUtil::batchModifyAlarmIdentifier("tbl_a", {{1, 12}, {3, 13}}), FMDB_DB_FAIL);
        EXPECT_TRUE(
            trace->hasExact("CFMDBUtil::batchModifyAlarmIdentifier, update failed, csn: 3", 5));
    }
    EXPECT_EQ(snapshotAll(), before);

    std::list<long> csns;
    // Gives 402 different numbers: 1, 2, 3, then 1001, 1002, 1003, and so on up to 133003. Only
    // the first three exist as alarms; the rest are there to fill three statements.
    for (long i = 0; i < 402; ++i) csns.push_back(i % 3 + 1 + (i / 3) * 1000);
    // Repeats 3 and 1 at the head of the list. Each must still appear once in its group, which is
    // why element 100 is expected to have two alarms and not four.
    csns.push_front(3);
    csns.push_front(1);
    sqlaccess::testhooks::recordStatements(true);
    // The entry for 7 is left over from before the call and must be gone afterwards, so the size
    // of 2 also proves that the output map is cleared.
    std::map<long, std::list<long>> byNe = {{7, {7}}};
    EXPECT_EQ(CFMDBUtil::getNefdnIDByLogIdList("tbl_a", csns, byNe), FMDB_SUCCESS);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("select Csn,NEFDNId from tbl_a"), 3);
    ASSERT_EQ(byNe.size(), 2u);
    EXPECT_EQ(byNe[200], std::list<long>({2}));
    EXPECT_EQ(byNe[100].size(), 2u);
}

TEST_F(RenameTest, NetworkElementMoveChangesOnlyItsAlarms) {
    add("tbl_a", 1, 10, 100);  // moves
    add("tbl_a", 2, 11, 100);  // another FDN of the old element: stays
    add("tbl_a", 3, 10, 300);  // the FDN under another element: stays
    add("tbl_b", 4, 4000000000L, 100);
    // Matches both the FDN and the old element, and stays only because its table is not named in
    // the call.
    add("tbl_unlisted", 5, 10, 100);
    auto before = snapshotAll();
    std::set<long> ids = {10, 4000000000L};
    // Brings the set to 450 identifiers, hence three statements for each of the two tables and six
    // in all.
    for (long i = 0; i < 448; ++i) ids.insert(20000 + i);
    sqlaccess::testhooks::recordStatements(true);
    // The numbers are the new element 500, the old element 100 and the new element type 9. A row
    // moves only if its FDNId is in the set and its NEFDNId is 100.
    EXPECT_EQ(CFMDBUtil::updateAlmByNefdnChange({"tbl_a", "tbl_b"}, ids, 500, 100, 9),
              FMDB_SUCCESS);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("set NEFDNId = 500,  NEType = 9"), 6);
    for (auto cell : {std::make_pair("tbl_a", 1L), std::make_pair("tbl_b", 4L)}) {
        before[cell.first][cell.second]["NEFDNId"] = "500";
        before[cell.first][cell.second]["NEType"] = "9";
    }
    EXPECT_EQ(snapshotAll(), before);

    // A failed statement is passed over and reported.
    sqlaccess::testhooks::failStatement("update tbl_a", 1, 1, "injected");
    EXPECT_EQ(CFMDBUtil::updateAlmByNefdnChange({"tbl_a", "tbl_b"}, ids, 600, 500, 9),
              FMDB_PARTLY_DONE);
    EXPECT_EQ(snapshot("tbl_b")[4]["NEFDNId"], "600");
    EXPECT_EQ(CFMDBUtil::updateAlmByNefdnChange({"tbl_a"}, {}, 1, 2, 3), FMDB_SUCCESS);
}

// The FDN rewrite in each configuration, in a process of its own (the work
// table's name is kept for the process's life).
struct RewriteCase {
    const char* name;
    long dbType;
    bool tmpDb;
};

class FdnRewriteTest : public ::testing::TestWithParam<RewriteCase> {
  protected:
    // Has to run in the child before the first rewrite, because the work table's name is settled
    // once per process and later changes to the settings would not reach it.
    static void configure(const RewriteCase& c) {
        TolvSetting::Setting* s = TolvSetting::Setting::instance();
        s->setParamValue(TolvSetting::keys::DB_TYPE, c.dbType);
        if (c.tmpDb)
            s->setParamValue(TolvSetting::keys::TMPDB_NAME, "fmtmp");
    }
};

TEST_P(FdnRewriteTest, SwapsAndChainsChangeExactlyTheMappedRows) {
    const RewriteCase c = GetParam();
    const struct {
        const char* name;
        // Both maps go wrong if the pairs are applied one after another. In the chain, 1 would
        // become 2 and then 3; in the swap, both identifiers would end up as 1. Each row has to be
        // mapped exactly once from its original value.
        std::map<long, long> map;
    } maps[] = {{"swap", {{1, 2}, {2, 1}}}, {"chain", {{1, 2}, {2, 3}}}};
    for (const auto& m : maps) {
        SCOPED_TRACE(m.name);
        testsupport::inChildProcess([&] {
            configure(c);
            AlarmTables db;
            // FDNId 1, 2, 3 and one not in any map, in listed and unlisted tables.
            long csn = 1;
            for (const char* t : {"tbl_a", "tbl_b", "tbl_unlisted"})
                for (long id : {1L, 2L, 3L, 9L}) db.add(t, csn++, id);
            auto before = db.snapshotAll();
            EXPECT_EQ(CFMDBUtil::updateAlmByFDNIDMap({"tbl_a", "tbl_b"}, m.map), FMDB_SUCCESS);
            // Builds the expectation from the identifiers as they were before. Rows 1, 2, 3, 9
            // become 2, 1, 3, 9 under the swap and 2, 3, 3, 9 under the chain.
            for (const char* t : {"tbl_a", "tbl_b"}) {
                for (auto& row : before[t]) {
                    long id = std::stol(row.second["FDNId"]);
                    auto it = m.map.find(id);
                    if (it != m.map.end())
                        row.second["FDNId"] = std::to_string(it->second);
                }
            }
            EXPECT_EQ(db.snapshotAll(), before);
            // The work table is left holding exactly the map.
            std::string work;
            Tolvfm::CFMTempTableNames::getTmpTableForFDNIDUpdate(work);
            EXPECT_EQ(db.workRows(work), m.map);
        });
    }
}

TEST_P(FdnRewriteTest, StopBeforeTheSecondTableAFailedTruncateAndAFailedTable) {
    const RewriteCase c = GetParam();
    testsupport::inChildProcess([&] {
        configure(c);
        AlarmTables db;
        db.createAlarmTable("tbl_c");
        long csn = 1;
        for (const char* t : {"tbl_a", "tbl_b", "tbl_c"}) db.add(t, csn++, 1);
        // The service counts as running for one question and as stopped after it, so the first
        // table is rewritten and the other two are not. The result is a plain failure, not
        // FMDB_PARTLY_DONE.
        Tolvfmdb::testhooks::stopServiceAfterQuestions(1);
        EXPECT_EQ(CFMDBUtil::updateAlmByFDNIDMap({"tbl_a", "tbl_b", "tbl_c"}, {{1, 5}}),
                  FMDB_DB_FAIL);
        EXPECT_EQ(db.snapshot("tbl_a")[1]["FDNId"], "5");
        EXPECT_EQ(db.snapshot("tbl_b")[2]["FDNId"], "1");
        EXPECT_EQ(db.snapshot("tbl_c")[3]["FDNId"], "1");
        Tolvfmdb::testhooks::reset();

        Tolvfmdb::testhooks::stopServiceAfterQuestions(1);
        // Both identifiers are needed: the alarm of tbl_a was just rewritten to 5, while the one
        // in tbl_b still has 1.
        std::set<long> ids = {1, 5};
        EXPECT_EQ(CFMDBUtil::updateAlmByNefdnChange({"tbl_a", "tbl_b", "tbl_c"}, ids, 9, 100, 1),
                  FMDB_DB_FAIL);
        EXPECT_EQ(db.snapshot("tbl_a")[1]["NEFDNId"], "9");
        EXPECT_EQ(db.snapshot("tbl_b")[2]["NEFDNId"], "100");
        Tolvfmdb::testhooks::reset();

        // Without a successful truncate the work table could still hold pairs of an earlier map,
        // so no alarm table may be touched and the 5 must not become 6.
        sqlaccess::testhooks::failStatement("truncate table", 1, 1, "injected");
        EXPECT_EQ(CFMDBUtil::updateAlmByFDNIDMap({"tbl_a"}, {{5, 6}}), FMDB_DB_FAIL);
        EXPECT_EQ(db.snapshot("tbl_a")[1]["FDNId"], "5");

        // A table whose statement fails is passed over and reported.
        sqlaccess::testhooks::failStatement("UPDATE tbl_a SET", 1, 1, "injected");
        EXPECT_EQ(CFMDBUtil::updateAlmByFDNIDMap({"tbl_a", "tbl_b"}, {{1, 7}, {5, 6}}),
                  FMDB_PARTLY_DONE);
        EXPECT_EQ(db.snapshot("tbl_a")[1]["FDNId"], "5");
        EXPECT_EQ(db.snapshot("tbl_b")[2]["FDNId"], "7");
    });
}

// Both rewrites go through the same work table. If one emptied or filled it while the other was
// using it, some rows would keep their old identifier or be mapped twice. FDNId starts equal to
// Csn, so each count of 100 shows that one whole half was moved by its own offset.
TEST_P(FdnRewriteTest, ConcurrentRewritesBothLandWhole) {
    const RewriteCase c = GetParam();
    testsupport::inChildProcess([&] {
        configure(c);
        AlarmTables db;
        for (long csn = 1; csn <= 200; ++csn) db.add("tbl_a", csn, csn);
        std::map<long, long> low, high;
        for (long id = 1; id <= 100; ++id) low[id] = id + 1000;
        for (long id = 101; id <= 200; ++id) high[id] = id + 2000;
        std::thread a([&] { EXPECT_EQ(CFMDBUtil::updateAlmByFDNIDMap({"tbl_a"}, low), 33000); });
        std::thread b([&] { EXPECT_EQ(CFMDBUtil::updateAlmByFDNIDMap({"tbl_a"}, high), 33000); });
        a.join();
        b.join();
        EXPECT_EQ(db.db_.queryLong("select count(*) from tbl_a where FDNId = Csn + 1000"), 100);
        EXPECT_EQ(db.db_.queryLong("select count(*) from tbl_a where FDNId = Csn + 2000"), 100);
    });
}

TEST(FdnRewriteLock, HeldByTheRewriteAndNotForAnEmptyMap) {
    testsupport::inChildProcess([] {
        AlarmTables db;
        db.add("tbl_a", 1, 1);
        ACE_Thread_Mutex& lock = CFMDBUtil::m_updateFDNIDDBMutex;
        // Held by the test itself, so a call that wants the lock must wait while one that does not
        // can finish.
        lock.acquire();
        // The async launch policy is needed here: a deferred task would not start, and wait_for
        // would report it as deferred.
        auto empty = std::async(std::launch::async,
                                [] { return CFMDBUtil::updateAlmByFDNIDMap({"tbl_a"}, {}); });
        ASSERT_EQ(empty.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(empty.get(), FMDB_SUCCESS);
        auto rewrite = std::async(std::launch::async, [] {
            return CFMDBUtil::updateAlmByFDNIDMap({"tbl_a"}, {{1, 5}});
        });
        // Still waiting after 50 milliseconds, and the row is unchanged, so the lock is taken
        // before anything is written to the alarm table.
        EXPECT_EQ(rewrite.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        EXPECT_EQ(db.snapshot("tbl_a")[1]["FDNId"], "1");
        lock.release();
        EXPECT_EQ(rewrite.get(), FMDB_SUCCESS);
        EXPECT_EQ(db.snapshot("tbl_a")[1]["FDNId"], "5");
    });
}

// Runs each of the three parameterised tests once per case, nine in all.
INSTANTIATE_TEST_SUITE_P(Dialects, FdnRewriteTest,
                         ::testing::Values(RewriteCase{"Oracle", 2, false},
                                           RewriteCase{"Second", 1, false},
                                           RewriteCase{"SecondTmpDb", 1, true}),
                         [](const ::testing::TestParamInfo<RewriteCase>& i) {
                             // The text becomes part of the test's name, so it must be unique
                             // among the cases and made of letters and digits.
                             return std::string(i.param.name);
                         });

}  // namespace
