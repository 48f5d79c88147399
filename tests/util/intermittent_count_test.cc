// Intermittent repeat counts: insert then update, first counts stored at once
// by many threads, deletes by log table and by serial numbers, the count.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "CFMDBInit.h"
#include "CIntermittentCountOperator.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"

namespace {

using Tolvfmdb::CIntermittentCountOperator;

// Stores, counts and deletes repeat counts through the static operator and checks them with direct
// queries. The fixture makes the count table, keyed in these tests by preLogId, and a small log
// table that links each Csn to a preLogId. Both delete calls go through that link, so a count
// without a log row is out of their reach.
class IntermittentCountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CFMDBInit::createIntermittentCountTable();
        db_.exec("create table tbl_alm_log_1 (Csn INTEGER PRIMARY KEY, preLogId INTEGER)");
    }
    long count(long csn) {
        return db_.queryLong("select RepeatCount from tbl_intermittent_count where preLogId = " +
                             std::to_string(csn));
    }

    TempDatabase db_;
};

TEST_F(IntermittentCountTest, StoreInsertsThenUpdates) {
    EXPECT_EQ(CIntermittentCountOperator::getIntermitCnt(), 0);
    // The serial number is above the 32-bit range, so it must be kept whole on insert, update and
    // lookup.
    EXPECT_EQ(CIntermittentCountOperator::storeIntermittentCountToDB(5000000000L, 1), FMDB_SUCCESS);
    EXPECT_EQ(CIntermittentCountOperator::storeIntermittentCountToDB(5000000000L, 7), FMDB_SUCCESS);
    EXPECT_EQ(count(5000000000L), 7);
    EXPECT_EQ(CIntermittentCountOperator::getIntermitCnt(), 1);
    sqlaccess::testhooks::failStatement("count(*)", 1, 1, "injected");
    // A failing query also answers 0, although one row is stored, so 0 alone does not prove the
    // table empty.
    EXPECT_EQ(CIntermittentCountOperator::getIntermitCnt(), 0);
}

TEST_F(IntermittentCountTest, ManyThreadsStoringTheFirstCountLeaveOneRow) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // Threads that find the row already inserted by another must still report success, not
            // a duplicate key.
            if (CIntermittentCountOperator::storeIntermittentCountToDB(42, 3) == FMDB_SUCCESS)
                ++ok;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(CIntermittentCountOperator::getIntermitCnt(), 1);
    EXPECT_EQ(count(42), 3);
}

TEST_F(IntermittentCountTest, DeletesByLogTableAndBySerialNumbers) {
    for (long i = 1; i <= 500; ++i) {
        CIntermittentCountOperator::storeIntermittentCountToDB(1000 + i, i);
        // Counts exist for 1001 to 1500 but log rows only for 1001 to 1460, so the last forty
        // counts have no log row.
        if (i <= 460)
            db_.exec("insert into tbl_alm_log_1 values (" + std::to_string(i) + ", " +
                     std::to_string(1000 + i) + ")");
    }
    std::set<long> csns;
    for (long i = 1; i <= 450; ++i) csns.insert(i);
    sqlaccess::testhooks::recordStatements(true);
    long deleted = -1;
    // The set holds Csn values of the log table, not preLogId values: Csn 1 removes the count of
    // 1001.
    EXPECT_EQ(
        CIntermittentCountOperator::deleteIntermittentCountByCsnSeq(csns, "tbl_alm_log_1", deleted),
        FMDB_SUCCESS);
    EXPECT_EQ(deleted, 450);
    // 450 serial numbers go in chunks of 200, 200 and 50.
    EXPECT_EQ(sqlaccess::testhooks::countStatements("delete from  tbl_intermittent_count"), 3);
    EXPECT_EQ(CIntermittentCountOperator::getIntermitCnt(), 50);

    // The other ten rows of the log table take their counts; the forty
    // counts of no row stay.
    EXPECT_EQ(CIntermittentCountOperator::delIntermittentCountByLogTableName("tbl_alm_log_1"),
              FMDB_SUCCESS);
    EXPECT_EQ(CIntermittentCountOperator::getIntermitCnt(), 40);
    EXPECT_EQ(CIntermittentCountOperator::delIntermittentCountByLogTableName("tbl_missing"),
              FMDB_DB_FAIL);
    EXPECT_EQ(
        CIntermittentCountOperator::deleteIntermittentCountByCsnSeq({}, "tbl_alm_log_1", deleted),
        FMDB_SUCCESS);
    // An empty set succeeds and overwrites the 450 left from the earlier call.
    EXPECT_EQ(deleted, 0);
}

}  // namespace
