// Work-table bulk inserts: batch cutting, retries on a failed batch, the
// column maps and the key insert, in both dialects.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"
#include "utils/OSUtils.h"

namespace {

using Tolvfm::AlmRecord_t;
using Tolvfm::AlmRecordPtrList;
using Tolvfm::AlmRecordSmartPtr;
using Tolvfmdb::CFMDBUtil;

// Log ids run from 1 to count, so no two records share a key and the tests can compare the
// distinct keys with the row count. The two parameters get offset values: record 3 holds 1003 at
// index 1 and 7003 at index 7.
AlmRecordPtrList makeRecords(long count) {
    AlmRecordPtrList list;
    for (long i = 1; i <= count; ++i) {
        AlmRecord_t* r = new AlmRecord_t("tbl_alm_log");
        r->setLogId(i);
        r->setRelatedLogId(i);
        r->setPara(1, 1000 + i);
        r->setPara(7, 7000 + i);
        list.push_back(AlmRecordSmartPtr(r));
    }
    return list;
}

class WorkTableInsertTest : public ::testing::Test {
  protected:
    // Runs after db_ has been built, so the four tables are created in this test's own database.
    void SetUp() override {
        std::string t = "tbl_log_clear_tmp";
        CFMDBInit::createAlmLogTmpTableForClear(t);
        t = "tbl_log_change_tmp";
        CFMDBInit::createAlmLogTmpTableForChange(t);
        t = "tbl_log_ack_tmp";
        CFMDBInit::createAlmLogTmpTableForAck(t);
        t = "tbl_log_del_tmp";
        CFMDBInit::createAlmLogTmpTableForDel(t);
    }
    // The default condition 1=1 holds for each row, so a call without a condition counts the whole
    // table.
    long count(const std::string& table, const std::string& where = "1=1") {
        return db_.queryLong("select count(*) from " + table + " where " + where);
    }
    // Read together with count(): a batch stored twice would raise the row count but not this one.
    long distinctKeys(const std::string& table, const std::string& column) {
        return db_.queryLong("select count(distinct " + column + ") from " + table);
    }

    TempDatabase db_;
};

TEST_F(WorkTableInsertTest, RecordListsAreCutIntoBatches) {
    // The expected number is records / 1000 in whole numbers: the last batch also takes the
    // remainder instead of leaving a short batch behind. So 1999 records go in one batch, 2500 as
    // 1000 + 1500, and 3999 as 1000 + 1000 + 1999.
    const struct {
        long records;
        int batches;
    } cases[] = {{1999, 1}, {2000, 2}, {2500, 2}, {3999, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        // The key -1 is not among the record ids, so a row left behind would make the count below
        // one too high.
        db_.exec("insert into tbl_log_clear_tmp (ReleateLogId) values (-1)");  // emptied first
        sqlaccess::testhooks::reset();
        // Recording starts after the marker row is stored, so that its own insert is not counted
        // as a batch.
        sqlaccess::testhooks::recordStatements(true);
        EXPECT_EQ(
            CFMDBUtil::insertClearAlarmsTempTable("tbl_log_clear_tmp", makeRecords(c.records)),
            FMDB_SUCCESS);
        EXPECT_EQ(sqlaccess::testhooks::countStatements("insert into tbl_log_clear_tmp"),
                  c.batches);
        EXPECT_EQ(count("tbl_log_clear_tmp"), c.records);
        EXPECT_EQ(distinctKeys("tbl_log_clear_tmp", "ReleateLogId"), c.records);
        sqlaccess::testhooks::reset();
    }
}

TEST_F(WorkTableInsertTest, AFailedBatchIsRetriedWithoutDuplicates) {
    // Keeps a list of the pauses asked for between attempts, which the test reads back as numbers.
    TolvCommonUtils::ScopedRecordingSleeper sleeper;
    // The second batch fails once: one pause, every record once.
    sqlaccess::testhooks::failStatement("insert into tbl_log_ack_tmp", 2, 1, "injected");
    EXPECT_EQ(CFMDBUtil::insertAckAlmTempTable("tbl_log_ack_tmp", makeRecords(2500)), FMDB_SUCCESS);
    EXPECT_EQ(sleeper.pauses(), std::vector<unsigned long>({1000}));
    // 1000 rows of the first batch and 1500 of the repeated one. Equal row and distinct counts
    // show that the failed attempt left no rows behind.
    EXPECT_EQ(count("tbl_log_ack_tmp"), 2500);
    EXPECT_EQ(distinctKeys("tbl_log_ack_tmp", "Csn"), 2500);

    // Three failures of the second batch: 33002 after three pauses, the first kept.
    sleeper.clear();
    sqlaccess::testhooks::failStatement("insert into tbl_log_ack_tmp", 2, 1, "injected", 3);
    Tolvcommon::ScopedTraceCapture trace;
    EXPECT_EQ(CFMDBUtil::insertAckAlmTempTable("tbl_log_ack_tmp", makeRecords(2500)), FMDB_DB_FAIL);
    // Three failed attempts give three pauses, so the last failure is followed by a pause as well.
    EXPECT_EQ(sleeper.count(), 3);
    // The table held 2500 rows from the first part of the test. Exactly 1000 now shows both that
    // the call emptied it first and that the first batch stays when the second is given up.
    EXPECT_EQ(count("tbl_log_ack_tmp"), 1000);
    EXPECT_TRUE(trace->hasExact("CFMDBUtil::insertAckAlmTempTable failed.", 5));
}

TEST_F(WorkTableInsertTest, EmptyListsNullRecordsAndFailedTruncate) {
    db_.exec("insert into tbl_log_change_tmp (ReleateLogId) values (5)");
    Tolvcommon::ScopedTraceCapture trace;
    EXPECT_EQ(CFMDBUtil::insertChangeAlarmListTempTable("tbl_log_change_tmp", {}), FMDB_SUCCESS);
    EXPECT_TRUE(
        trace->hasExact("CFMDBUtil::insertChangeAlarmListTempTable, change logs is empty", 2));
    EXPECT_EQ(count("tbl_log_change_tmp"), 1);  // old rows stay

    // The null record comes last, so the unchanged row count shows that the whole list is checked
    // before the table is touched.
    AlmRecordPtrList withNull = makeRecords(2);
    withNull.push_back(AlmRecordSmartPtr());
    EXPECT_EQ(CFMDBUtil::insertChangeAlarmListTempTable("tbl_log_change_tmp", withNull),
              FMDB_PARAM_ERROR);
    EXPECT_EQ(count("tbl_log_change_tmp"), 1);  // not even truncated

    // The pattern is the bare table name, so it catches the first statement that mentions the
    // table, which is the truncate and not an insert.
    sqlaccess::testhooks::failStatement("tbl_log_change_tmp", 1, 1, "injected");
    EXPECT_EQ(CFMDBUtil::insertChangeAlarmListTempTable("tbl_log_change_tmp", makeRecords(2)),
              FMDB_DB_FAIL);
    EXPECT_TRUE(trace->contains(
        "CFMDBUtil::insertChangeAlarmListTempTable,truncate table : tbl_log_change_tmp fail"));
}

TEST_F(WorkTableInsertTest, ColumnValuesOfTheThreeMaps) {
    AlmRecord_t* r = new AlmRecord_t("tbl_alm_log");
    // This id and the next are above 2147483647, so a trip through a signed 32-bit integer would
    // change them.
    r->setLogId(3000000000L);
    r->setRelatedLogId(4000000000L);
    r->setIsCleared(static_cast<char>(200));  // arrives as -56
    r->setIsConfirmed(static_cast<char>(1));
    r->setAlmLevel(static_cast<char>(3));
    r->setPara(1, 77);
    // Parameter indexes start at 0 and the column names at 1: index 7 is checked below as para8.
    r->setPara(7, 5000000000L);
    r->setClearOperator(9);
    r->setIntExtParam(0, Tolvfm::ALM_SLOT_CLEAR_CATEGORY, 65536 + 7);  // low 16 bits: 7
    r->setExtendInfo("rack 1 'slot' 2");
    r->setAddtionalText("more");
    r->setDevRootID("root");
    r->setDevCsn(42);
    AlmRecordPtrList list = {AlmRecordSmartPtr(r)};
    ASSERT_EQ(CFMDBUtil::insertClearAlarmsTempTable("tbl_log_clear_tmp", list), FMDB_SUCCESS);
    ASSERT_EQ(CFMDBUtil::insertAckAlmTempTable("tbl_log_ack_tmp", list), FMDB_SUCCESS);
    ASSERT_EQ(CFMDBUtil::insertChangeAlarmListTempTable("tbl_log_change_tmp", list), FMDB_SUCCESS);
    // All expected values stand in one condition, so a single wrong column turns the count from 1
    // into 0.
    EXPECT_EQ(count("tbl_log_clear_tmp",
                    "ReleateLogId = 4000000000 and IsCleared = -56 and "
                    "AlarmClearedTime = 77 and ClearOperator = 9 and "
                    "AlarmClearCategory = 7"),
              1);
    EXPECT_EQ(count("tbl_log_ack_tmp", "Csn = 3000000000 and IsConfirmed = 1"), 1);
    // The doubled quotes belong to the SQL literal; the stored text must hold single ones, as set
    // on the record.
    EXPECT_EQ(count("tbl_log_change_tmp",
                    "ReleateLogId = 4000000000 and AlmLevel = 3 and para8 = 5000000000 and "
                    "ExtendInfo = 'rack 1 ''slot'' 2' and AppendInfo = 'more' and DevRootID = "
                    "'root' and DevCsn = 42"),
              1);
}

TEST_F(WorkTableInsertTest, KeySetsInBatchesOfAThousand) {
    // Here a remainder gets a batch of its own, unlike the record lists: 2500 keys need three
    // statements where 2500 records need two. An empty set sends none.
    const struct {
        long keys;
        int batches;
    } cases[] = {{0, 0}, {1000, 1}, {1001, 2}, {2500, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        db_.exec("delete from tbl_log_del_tmp");
        std::set<long> keys;
        for (long i = 0; i < c.keys; ++i) keys.insert(5000000000L + i);
        sqlaccess::testhooks::reset();
        sqlaccess::testhooks::recordStatements(true);
        EXPECT_EQ(CFMDBUtil::batchInsertListKeyToTempTable("tbl_log_del_tmp", keys), FMDB_SUCCESS);
        EXPECT_EQ(sqlaccess::testhooks::countStatements("insert into tbl_log_del_tmp"), c.batches);
        EXPECT_EQ(count("tbl_log_del_tmp"), c.keys);
        sqlaccess::testhooks::reset();
    }
    // One attempt a batch: a failure ends with 33032, earlier batches kept.
    db_.exec("delete from tbl_log_del_tmp");
    std::set<long> keys;
    for (long i = 0; i < 2500; ++i) keys.insert(i);
    sqlaccess::testhooks::failStatement("insert into tbl_log_del_tmp", 2, 1, "injected");
    EXPECT_EQ(CFMDBUtil::batchInsertListKeyToTempTable("tbl_log_del_tmp", keys), FMDB_INSERT_FAIL);
    // If the third batch were still tried after the second failed, its 500 keys would make this
    // 1500.
    EXPECT_EQ(count("tbl_log_del_tmp"), 1000);
}

TEST(WorkTableInsertTmpDb, SecondDialectWithTheTemporaryDatabase) {
    TempDatabase db;
    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    s->setParamValue(TolvSetting::keys::TMPDB_NAME, "fmtmp");
    s->setParamValue(TolvSetting::keys::DB_TYPE, 1L);
    std::string table = "fmtmp..tbl_log_clear_tmp";
    CFMDBInit::createAlmLogTmpTableForClear(table);
    TolvCommonUtils::ScopedRecordingSleeper sleeper;
    // 2500 records make two batches, so the failure hits the second one and the retry accounts for
    // the single pause.
    sqlaccess::testhooks::failStatement("insert into fmtmp..tbl_log_clear_tmp", 2, 1, "injected");
    EXPECT_EQ(CFMDBUtil::insertClearAlarmsTempTable(table, makeRecords(2500)), FMDB_SUCCESS);
    EXPECT_EQ(sleeper.count(), 1);
    EXPECT_EQ(db.queryLong("select count(distinct ReleateLogId) from fmtmp..tbl_log_clear_tmp"),
              2500);
}

}  // namespace
