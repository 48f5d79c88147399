// Log-table bookkeeping: counts, bookkeeping rows, the strategy row, table
// identifiers and the retry table of the writes.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

#include <fieldprop/QNFMAlarmFieldPropManagerFactory.h>

#include "CFMDBUtil.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"
#include "utils/OSUtils.h"

namespace {

using Tolvfm::TableInfo;
using Tolvfmdb::CFMDBUtil;

// Exercises the static CFMDBUtil calls against a small schema that SetUp builds by hand. Each test
// seeds rows through db_.exec or the calls themselves, then checks both the returned code and the
// stored rows, mostly through rows(). The fixture object is made anew for each test, so each
// starts with empty tables and may rely on exact row counts.
class LogTableInfoTest : public ::testing::Test {
  protected:
    // Creates the tables without rows, which the "no row yet" checks need. The key is (LogType,
    // TableName), so one table name may stand under several log types, and PreTableName accepts
    // NULL; the bookkeeping test uses both.
    void SetUp() override {
        db_.exec(
            "create table tbl_log_table_info (LogType INTEGER NOT NULL, TableName "
            "VARCHAR(240) NOT NULL, PreTableName VARCHAR(240), TotalCount INTEGER, MinLogId "
            "INTEGER NOT NULL, MaxLogId INTEGER NOT NULL, MinOccurTime INTEGER NOT NULL, "
            "MaxOccurTime INTEGER NOT NULL, MinNEOccurTime INTEGER NOT NULL, MaxNEOccurTime "
            "INTEGER NOT NULL, UpdateFlag INTEGER NOT NULL, AutoAckFlag INTEGER NOT NULL, "
            "PRIMARY KEY (LogType, TableName))");
        db_.exec(
            "create table tbl_fm_name_value (name VARCHAR(240) NOT NULL PRIMARY KEY, value "
            "VARCHAR(240))");
        db_.exec("create table tbl_alm_log (Csn INTEGER, OccurUtc INTEGER, OccurTime INTEGER)");
    }
    // Gives each numeric member its own value, n to n + 8, so a column bound or read in the wrong
    // place shows up: info("t", "", 500) has Count 500, UpdateFlag 507 and AutoAckFlag 508. It is
    // static so that the captureless lambdas of the retry table can call it.
    static TableInfo info(const std::string& name, const std::string& pre, long n) {
        TableInfo i;
        i.tableName = name;
        i.preTableName = pre;
        i.Count = n;
        i.MinLogId = n + 1;
        i.MaxLogId = n + 2;
        i.MinOccurTime = n + 3;
        i.MaxOccurTime = n + 4;
        i.MinNEOccurTime = n + 5;
        i.MaxNEOccurTime = n + 6;
        i.UpdateFlag = n + 7;
        i.AutoAckFlag = n + 8;
        return i;
    }
    // The condition is pasted in as SQL text, so string values need their own quotes; without an
    // argument every row is counted.
    long rows(const std::string& where = "1=1") {
        return db_.queryLong("select count(*) from tbl_log_table_info where " + where);
    }

    TempDatabase db_;
};

TEST_F(LogTableInfoTest, CountsOfATable) {
    long count = 5;
    // With no connection to be had, a call that asked for one would answer FMDB_DB_FAIL.
    // FMDB_PARAM_ERROR therefore shows that the empty name is refused first, and count keeps its
    // 5.
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    EXPECT_EQ(CFMDBUtil::getCurrentCount("", count), FMDB_PARAM_ERROR);  // no connection asked
    EXPECT_EQ(count, 5);
    // The pool mode outlasts the call above, so it has to be undone before the counts that need a
    // real connection.
    sqlaccess::testhooks::reset();
    EXPECT_EQ(CFMDBUtil::getCurrentCount("tbl_alm_log", count), FMDB_SUCCESS);
    EXPECT_EQ(count, 0);
    db_.exec("insert into tbl_alm_log values (1, 10, 20), (2, 30, 5), (7, 20, 40)");
    EXPECT_EQ(CFMDBUtil::getCurrentCount("tbl_alm_log", count), FMDB_SUCCESS);
    EXPECT_EQ(count, 3);
    // The condition carries its own leading space and "where". Csn 2 and 7 pass, 1 does not.
    EXPECT_EQ(CFMDBUtil::getDBCountByCond("tbl_alm_log", " where Csn > 1", count), FMDB_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(CFMDBUtil::getCurrentCount("tbl_missing", count), FMDB_DB_FAIL);
}

// In a LIKE pattern a bare underscore stands for any one character, so "tbl1alm2log_3",
// "tbl%alm%log" and "tbl_alm-log" would be listed too if the underscores were not escaped. Text
// before or after the literal "tbl_alm_log" is still accepted.
TEST_F(LogTableInfoTest, AlarmLogNamesMatchTheirUnderscoresLiterally) {
    for (const char* name : {"tbl_alm_log_3", "tbl1alm2log_3", "tbl_alm_logx", "xtbl_alm_log",
                             "tbl%alm%log", "tbl_alm-log"}) {
        ASSERT_EQ(CFMDBUtil::addTableInfoToDB("tbl_log_table_info", 1, info(name, "", 1)),
                  FMDB_SUCCESS);
    }
    std::list<std::string> names;
    EXPECT_EQ(CFMDBUtil::getTableNameFromTableInfo(names), FMDB_SUCCESS);
    names.sort();
    EXPECT_EQ(names, (std::list<std::string>{"tbl_alm_log_3", "tbl_alm_logx", "xtbl_alm_log"}));
}

TEST_F(LogTableInfoTest, StatisticsOfATableFullOrNot) {
    // The columns are Csn, OccurUtc and OccurTime. OccurUtc runs from 10 to 30 and gives the
    // OccurTime limits, while OccurTime runs from 5 to 40 and gives the NE limits. The last Csn
    // does not fit in 32 bits, so a narrowed id would be noticed.
    db_.exec("insert into tbl_alm_log values (1, 10, 20), (2, 30, 5), (3000000000, 20, 40)");
    // Seeded from 100 so that untouched members can be recognised: MinOccurTime starts at 103,
    // MaxNEOccurTime at 106 and UpdateFlag at 107.
    TableInfo i = info("x", "y", 100);
    EXPECT_EQ(CFMDBUtil::getTableInfoByTableName("tbl_alm_log", i, false), FMDB_SUCCESS);
    EXPECT_EQ(i.Count, 3);
    EXPECT_EQ(i.MinLogId, 1);
    EXPECT_EQ(i.MaxLogId, 3000000000L);
    EXPECT_EQ(i.MinOccurTime, 103);  // left as the caller set it
    EXPECT_EQ(i.MaxNEOccurTime, 106);
    EXPECT_EQ(CFMDBUtil::getTableInfoByTableName("tbl_alm_log", i, true), FMDB_SUCCESS);
    EXPECT_EQ(i.MinOccurTime, 10);
    EXPECT_EQ(i.MaxOccurTime, 30);
    EXPECT_EQ(i.MinNEOccurTime, 5);
    EXPECT_EQ(i.MaxNEOccurTime, 40);
    EXPECT_EQ(i.UpdateFlag, 107);
    EXPECT_EQ(CFMDBUtil::getTableInfoByTableName("tbl_missing", i, true), FMDB_DB_FAIL);
    EXPECT_EQ(CFMDBUtil::getTableInfoByTableNameTrans(nullptr, "tbl_alm_log", i, true),
              FMDB_PARAM_ERROR);
}

TEST_F(LogTableInfoTest, BookkeepingRowsWrittenListedUpdatedAndDeleted) {
    ASSERT_EQ(CFMDBUtil::addTableInfoToDB("tbl_log_table_info", 1, info("tbl_alm_log", "", 10)),
              FMDB_SUCCESS);
    ASSERT_EQ(CFMDBUtil::addTableInfoToDB("tbl_log_table_info", 1,
                                          info("tbl_alm_log_1", "CurAlmTable", 20)),
              FMDB_SUCCESS);
    ASSERT_EQ(CFMDBUtil::addTableInfoToDB("tbl_log_table_info", 1, info("it's", "tbl_alm_log", 30)),
              FMDB_SUCCESS);
    // The same table name under log type 2 is the control row: updates and flags set for the other
    // log type must leave it alone.
    ASSERT_EQ(CFMDBUtil::addTableInfoToDB("tbl_log_table_info", 2, info("tbl_alm_log", "", 40)),
              FMDB_SUCCESS);
    // In SQL a comparison of NULL with 'CurAlmTable' is neither true nor false, so a plain "not
    // equal" filter would lose this row.
    db_.exec(
        "insert into tbl_log_table_info values (1, 'tbl_null_pre', NULL, 0, 0, 0, 0, 0, 0, "
        "0, 0, 0)");

    // NULL listed, "CurAlmTable" left out; the list is emptied first.
    std::list<TableInfo> infos = {info("stale", "", 0)};
    EXPECT_EQ(CFMDBUtil::getTableInfoByType("tbl_log_table_info", 1, infos), FMDB_SUCCESS);
    std::list<std::string> names;
    for (const TableInfo& i : infos) names.push_back(i.tableName);
    names.sort();
    EXPECT_EQ(names, (std::list<std::string>{"it's", "tbl_alm_log", "tbl_null_pre"}));
    for (const TableInfo& i : infos) {
        if (i.tableName == "it's") {
            EXPECT_EQ(CFMDBUtil::getTableInfoContent(i),
                      CFMDBUtil::getTableInfoContent(info("it's", "tbl_alm_log", 30)));
        }
    }
    EXPECT_EQ(CFMDBUtil::getTableInfoContent(info("a", "b", 0)),
              "tableName:a,preTableName:b,Count:0,MinLogId:1,MaxLogId:2,MinOccurTime:3,"
              "MaxOccurTime:4,MinNEOccurTime:5,MaxNEOccurTime:6,UpdateFlag:7,AutoAckFlag:8");
    // A log type without rows is a success with an emptied list, not an error.
    EXPECT_EQ(CFMDBUtil::getTableInfoByType("tbl_log_table_info", 9, infos), FMDB_SUCCESS);
    EXPECT_TRUE(infos.empty());

    // Names like the alarm log, appended each time.
    std::list<std::string> logNames;
    EXPECT_EQ(CFMDBUtil::getTableNameFromTableInfo(logNames), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::getTableNameFromTableInfo(logNames), FMDB_SUCCESS);
    // Three rows match per call: "tbl_alm_log" under log types 1 and 2, and "tbl_alm_log_1". Names
    // are neither merged across log types nor cleared between calls, so two calls give 6.
    EXPECT_EQ(logNames.size(), 6u);

    // The batched update: all, some and none of the records matching.
    EXPECT_EQ(CFMDBUtil::updateTableInfosToDB("tbl_log_table_info", 1, {}), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::updateTableInfosToDB(
                  "tbl_log_table_info", 1, {info("tbl_alm_log", "p", 500), info("it's", "q", 600)}),
              FMDB_SUCCESS);
    // The row is found by table name and log type, and the other members are written: 500 as the
    // count and 500 + 8 = 508 as AutoAckFlag.
    EXPECT_EQ(rows("TableName = 'tbl_alm_log' and LogType = 1 and TotalCount = 500 and "
                   "PreTableName = 'p' and AutoAckFlag = 508"),
              1);
    EXPECT_EQ(rows("LogType = 2 and TotalCount = 40"), 1);
    EXPECT_EQ(CFMDBUtil::updateTableInfosToDB("tbl_log_table_info", 1,
                                              {info("tbl_alm_log", "p", 700), info("nope", "", 1)}),
              FMDB_PARTLY_DONE);
    EXPECT_EQ(CFMDBUtil::updateTableInfosToDB("tbl_log_table_info", 1, {info("nope", "", 1)}),
              FMDB_DB_FAIL);

    // Flags: only the named rows of the log type; an empty list changes nothing.
    EXPECT_EQ(CFMDBUtil::setUpdatedFlagToDB("it's", "UpdateFlag", 1, 77), FMDB_SUCCESS);
    EXPECT_EQ(rows("UpdateFlag = 77"), 1);
    EXPECT_EQ(CFMDBUtil::setUpdatedFlagToDB("tbl_alm_log", "AutoAckFlag", 2, 66), FMDB_SUCCESS);
    EXPECT_EQ(rows("AutoAckFlag = 66"), 1);  // the row of log type 1 keeps its flag
    EXPECT_EQ(rows("AutoAckFlag = 66 and LogType = 2"), 1);
    // The list type is spelled out because bare braces could also stand for the single-name string
    // argument used above.
    EXPECT_EQ(CFMDBUtil::setUpdatedFlagToDB(std::list<std::string>{}, "UpdateFlag", 1, 88),
              FMDB_SUCCESS);
    EXPECT_EQ(rows("UpdateFlag = 88"), 0);

    // Deletes the named rows of every log type, quotes matched literally.
    EXPECT_EQ(CFMDBUtil::deleteTableInfoByLogType("tbl_log_table_info", 1, {}), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::deleteTableInfoByLogType("tbl_log_table_info", 1, {"tbl_alm_log", "it's"}),
              FMDB_SUCCESS);
    // Five rows were added. "tbl_alm_log" goes under both log types and "it's" goes once, which
    // leaves "tbl_alm_log_1" and "tbl_null_pre".
    EXPECT_EQ(rows(), 2);
}

TEST_F(LogTableInfoTest, StrategyRowAndTableIdentifiers) {
    long a = -1, b = -1, c = -1;
    EXPECT_EQ(CFMDBUtil::getTableMgrStrategy(a, b, c), FMDB_DB_FAIL);
    EXPECT_EQ(a + b + c, -3);
    // The strategy is read from a row of the bookkeeping table itself: LogType gives the first
    // value, TotalCount the second and MaxOccurTime the third.
    db_.exec(
        "insert into tbl_log_table_info values (3, 'Strategy', NULL, 500, 0, 0, 0, 9000, 0, "
        "0, 0, 0)");
    EXPECT_EQ(CFMDBUtil::getTableMgrStrategy(a, b, c), FMDB_SUCCESS);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 500);
    EXPECT_EQ(c, 9000);

    long id = -1;
    TolvCommonUtils::ScopedRecordingSleeper sleeper;
    EXPECT_EQ(CFMDBUtil::getNewTableIdFromDB("tbl_fm_name_value", "AlmLogId", id), FMDB_DB_FAIL);
    EXPECT_EQ(sleeper.count(), 0);  // no row is not retried
    EXPECT_EQ(id, -1);
    EXPECT_EQ(CFMDBUtil::setNewTableId("tbl_fm_name_value", "AlmLogId", 12), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::getNewTableIdFromDB("tbl_fm_name_value", "AlmLogId", id), FMDB_SUCCESS);
    EXPECT_EQ(id, 12);
    // Larger than 32 bits, so the id must stay wide both when written and when read back.
    EXPECT_EQ(CFMDBUtil::updateTableId("tbl_fm_name_value", "AlmLogId", 5000000000L), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::getNewTableIdFromDB("tbl_fm_name_value", "AlmLogId", id), FMDB_SUCCESS);
    EXPECT_EQ(id, 5000000000L);
    db_.exec("insert into tbl_fm_name_value values ('Other', 'x12')");
    EXPECT_EQ(CFMDBUtil::getNewTableIdFromDB("tbl_fm_name_value", "Other", id), FMDB_SUCCESS);
    // Text that is not a number reads as 0 with success, replacing the earlier id; callers cannot
    // tell it from a stored 0 by the result code.
    EXPECT_EQ(id, 0);
}

// Pins how often each write, and the id read, is tried, how often it pauses and what it finally
// answers. The policies differ: "add" makes 3 tries with 2 pauses between them, "setId" 3 tries
// without a pause, "flag" 4 tries with 3 pauses, and "updateInfos" a single try.
TEST_F(LogTableInfoTest, RetryTableWhenEveryTryThrows) {
    const struct {
        const char* name;
        const char* pattern;
        std::function<long()> call;
        int tries;
        long pauses;
        long result;
    } cases[] = {
        {"add", "insert into",
         [] { return CFMDBUtil::addTableInfoToDB("tbl_log_table_info", 1, info("t", "", 1)); }, 3,
         2, FMDB_DB_ERROR},
        {"delete", "delete from",
         [] { return CFMDBUtil::deleteTableInfoByLogType("tbl_log_table_info", 1, {"t"}); }, 3, 2,
         FMDB_DB_ERROR},
        {"getId", "select value",
         [] {
             long id = 0;
             return CFMDBUtil::getNewTableIdFromDB("tbl_fm_name_value", "n", id);
         },
         3, 2, FMDB_DB_ERROR},
        {"setId", "insert Into",
         [] { return CFMDBUtil::setNewTableId("tbl_fm_name_value", "n", 1); }, 3, 0, FMDB_DB_ERROR},
        {"updateId", "update tbl_fm_name_value",
         [] { return CFMDBUtil::updateTableId("tbl_fm_name_value", "n", 1); }, 3, 0, FMDB_DB_ERROR},
        {"flag", "update tbl_log_table_info",
         [] { return CFMDBUtil::setUpdatedFlagToDB("t", "UpdateFlag", 1, 1); }, 4, 3, FMDB_DB_FAIL},
        {"updateInfos", " update tbl_log_table_info",
         [] {
             return CFMDBUtil::updateTableInfosToDB("tbl_log_table_info", 1, {info("t", "", 1)});
         },
         1, 0, FMDB_DB_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase::resetHooks();
        TolvCommonUtils::ScopedRecordingSleeper sleeper;
        sqlaccess::testhooks::recordStatements(true);
        // The failure has to last through all tries of the call; if it ended early, a later try
        // could succeed and neither the result nor the count would match the table.
        sqlaccess::testhooks::failStatement(c.pattern, 1, 1, "injected", -1);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(sqlaccess::testhooks::countStatements(c.pattern), c.tries);
        EXPECT_EQ(sleeper.count(), c.pauses);
        // Checks the length of each pause; for the cases without pauses the loop has nothing to
        // check.
        for (unsigned long p : sleeper.pauses()) EXPECT_EQ(p, 1000u);

        // A guard failure answers 33002 at once, never retried.
        TempDatabase::resetHooks();
        // Set only after the injected failure is cleared, so that the answer comes from the
        // missing connection alone. The sleeper is emptied as well, or the pauses of the first
        // call would be counted again.
        sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
        sleeper.clear();
        EXPECT_EQ(c.call(), FMDB_DB_FAIL);
        EXPECT_EQ(sleeper.count(), 0);
        // Restores the pool before the fixture is taken down or the next case starts.
        TempDatabase::resetHooks();
    }
}

TEST_F(LogTableInfoTest, CreateAlarmTableFromTheCallersFieldLog) {
    EXPECT_EQ(CFMDBUtil::createAlarmTable(nullptr), FMDB_PARAM_ERROR);
    QNFMAlarmFieldPropManagerFactory factory;
    // The unique_ptr takes ownership of the field log. The factory is declared first and so
    // outlives it.
    std::unique_ptr<QNFMAlarmFieldLog> fields(
        factory.getConcreteAlarmFieldLog("tbl_alm_log", false, true));
    ASSERT_NE(fields, nullptr);
    // The field log is obtained for "tbl_alm_log" and then renamed, so the new table's name comes
    // from the object passed in. SetUp does not make "tbl_alm_log_7", so the first creation
    // succeeds and the second meets an existing table.
    fields->setTableName("tbl_alm_log_7");
    EXPECT_EQ(CFMDBUtil::createAlarmTable(fields.get()), FMDB_SUCCESS);
    EXPECT_TRUE(Tolvfmdb::CFMDBTools::IsTableExist("tbl_alm_log_7"));
    // An existing table is not replaced.
    EXPECT_EQ(CFMDBUtil::createAlarmTable(fields.get()), FMDB_DB_FAIL);
}

}  // namespace
