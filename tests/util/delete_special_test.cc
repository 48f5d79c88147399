// Key-set delete: 200 keys a statement, each under the table guard, exact rows left.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "CFMDBUtil.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"

namespace {

// Runs the delete of a set of serial numbers against a throw-away table and compares the reported
// count with the rows really left. Each test stores rows through the fixture, calls the delete and
// reads the table back with separate queries. The statement hooks and the guard counter show how
// the work was split, and they can also make a statement or the connection fail. The last test
// runs the same call from several threads.
const char* kTable = "tbl_keyset";
// The doubled spaces belong to the text: the hooks find the statements by it, and the failure test
// expects the same text in the trace.
const char* kDelete = "delete from  tbl_keyset  where ";

class KeySetDeleteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.exec("create table tbl_keyset (Csn INTEGER NOT NULL PRIMARY KEY, Other INTEGER)");
    }
    // Stores rows base, base+1, ... base+count-1.
    void store(long base, long count) {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        // One transaction holds the whole batch, so the rows are not committed one by one.
        conn->BeginTransaction();
        SACommand cmd(conn.ptr(), "insert into tbl_keyset (Csn, Other) values (:c, 0)");
        for (long i = 0; i < count; ++i) {
            cmd.Param("c").setAsLong(base + i);
            cmd.Execute();
        }
        conn->Commit();
    }
    long rows() { return db_.queryLong("select count(*) from tbl_keyset"); }
    // Csn is the primary key, so the count is 1 or 0 and false means the row is gone.
    bool stored(long csn) {
        return db_.queryLong("select count(*) from tbl_keyset where Csn = " +
                             std::to_string(csn)) == 1;
    }

    TempDatabase db_;
};

TEST_F(KeySetDeleteTest, ChunksOfTwoHundredKeysEachUnderTheTableGuard) {
    const struct {
        long keys;
        // Keys divided by 200, rounded up: 450 keys go as 200, 200 and 50, and an empty set sends
        // no statement.
        int statements;
    } cases[] = {{0, 0}, {1, 1}, {200, 1}, {201, 2}, {450, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        db_.exec("delete from tbl_keyset");
        // Rows 1 to 1000 cover the highest stored key a case asks for, 449, and stay below the
        // lowest missing one, 5001.
        store(1, 1000);
        std::set<long> keys;
        // Every other stored key, plus as many keys that are not stored.
        for (long i = 0; i < c.keys; ++i) keys.insert(i % 2 == 0 ? 1 + i : 5000 + i);
        // Even values of i hit a stored row, so the half is rounded up: 201 keys delete 101 rows.
        long stored = (c.keys + 1) / 2;

        sqlaccess::testhooks::reset();
        // Recording starts after the table was cleared and refilled, so only the statements of the
        // call under test are counted.
        sqlaccess::testhooks::recordStatements(true);
        // The counter is compared by difference, as earlier cases have already taken guards on
        // this table.
        long guardsBefore = QNFMTableOperationGuard::takenCount(kTable);
        // A start value no delete can report, so the case with no keys also proves that the count
        // is written.
        long deleted = -7;
        EXPECT_EQ(Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq(keys, kTable, deleted, "Csn"),
                  FMDB_SUCCESS);
        EXPECT_EQ(deleted, stored);
        EXPECT_EQ(rows(), 1000 - stored);
        EXPECT_EQ(sqlaccess::testhooks::countStatements(kDelete), c.statements);
        EXPECT_EQ(QNFMTableOperationGuard::takenCount(kTable) - guardsBefore, c.statements);
        sqlaccess::testhooks::reset();
    }
}

TEST_F(KeySetDeleteTest, KeysAtAndAboveTwoToTheThirtyFirst) {
    const long big = 2147483648L;  // 2^31
    store(big - 2, 5);             // 2^31-2 .. 2^31+2
    store(9000000000000L, 1);
    long deleted = 0;
    // 2147483647 is the last value a signed 32-bit integer holds and 2147483648 the first it
    // doesn't, so the set straddles the limit.
    std::set<long> keys = {big - 1, big, 9000000000000L};
    EXPECT_EQ(Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq(keys, kTable, deleted, "Csn"),
              FMDB_SUCCESS);
    EXPECT_EQ(deleted, 3);
    EXPECT_TRUE(stored(big - 2));
    EXPECT_FALSE(stored(big - 1));
    EXPECT_FALSE(stored(big));
    EXPECT_TRUE(stored(big + 1));
    EXPECT_TRUE(stored(big + 2));
    EXPECT_FALSE(stored(9000000000000L));
    // A key that differs from a stored one only above 32 bits deletes nothing.
    keys = {big + 1 + (1L << 32)};
    // The key is 2147483649 + 4294967296 = 6442450945. Cut to 32 bits it would equal the stored
    // 2147483649 and delete that row.
    EXPECT_EQ(Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq(keys, kTable, deleted, "Csn"),
              FMDB_SUCCESS);
    // The count is set anew by each call, not added to the 3 of the call before.
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(rows(), 3);
}

TEST_F(KeySetDeleteTest, FailingStatementKeepsEarlierChunksAndReportsTheLastStatement) {
    store(1, 450);
    std::set<long> keys;
    for (long i = 1; i <= 450; ++i) keys.insert(i);
    Tolvcommon::ScopedTraceCapture cap({5});
    // The second delete statement fails with code 1205, after the first chunk has gone through.
    sqlaccess::testhooks::failStatement(kDelete, 2, 1205, "deadlock");
    long deleted = 0;
    EXPECT_EQ(Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq(keys, kTable, deleted, "Csn"),
              FMDB_DB_FAIL);
    // The set is ordered, so the first chunk is keys 1 to 200. Its rows stay deleted and counted,
    // while 201 to 400 fail and 401 to 450 are not tried, which leaves 250.
    EXPECT_EQ(deleted, 200);
    EXPECT_EQ(rows(), 250);
    EXPECT_FALSE(stored(200));
    EXPECT_TRUE(stored(201));
    auto lines = cap->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.rfind("CFMDBUtil::deleteSpecialRecordByCsnSeq fail! sql: "
                                  "delete from  tbl_keyset  where ",
                                  0),
              0u);
    // 201 is the first key of the failing chunk, so the traced statement is the second one.
    EXPECT_NE(lines[0].text.find("201"), std::string::npos);
    EXPECT_EQ(lines[1].text,
              "CFMDBUtil::deleteSpecialRecordByCsnSeq: database error 1205: deadlock");
    // The error path must give back both the table guard and the connection, or later work on this
    // table or pool would be blocked.
    EXPECT_FALSE(QNFMTableOperationGuard::isHeld(kTable));
    EXPECT_EQ(db_.pool()->idle(), db_.pool()->size());
}

TEST_F(KeySetDeleteTest, NoConnectionDeletesNothing) {
    store(1, 3);
    Tolvcommon::ScopedTraceCapture cap({5});
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    long deleted = -1;
    EXPECT_EQ(Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq({1, 2}, kTable, deleted, "Csn"),
              FMDB_DB_FAIL);
    sqlaccess::testhooks::reset();
    // The count is set to 0 even when no statement could run, replacing the caller's -1.
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(cap->hasExact("Get database connection fail!", 5));
}

TEST_F(KeySetDeleteTest, ConcurrentDeletesOfOneTableRemoveEachKeyOnce) {
    store(1, 2000);
    std::vector<std::thread> threads;
    std::vector<long> counts(4, 0);
    std::vector<long> results(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it; the vectors are shared, but each
        // thread writes only its own element.
        threads.emplace_back([&, t] {
            std::set<long> keys;
            for (long k = 1; k <= 2000; ++k) {
                // Each thread asks for 800 keys: 500 of its own remainder plus 400 multiples of
                // five, less the 100 in both.
                if (k % 4 == t || k % 5 == 0)
                    keys.insert(k);  // the fifths overlap
            }
            results[t] =
                Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq(keys, kTable, counts[t], "Csn");
        });
    }
    for (auto& th : threads) th.join();
    long total = 0;
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(results[t], FMDB_SUCCESS);
        total += counts[t];
    }
    // The threads ask for 3200 keys in all, but a row deleted by one thread must not be counted by
    // another.
    EXPECT_EQ(total, 2000);
    EXPECT_EQ(rows(), 0);
}

}  // namespace
