// Row queries and deletes: extremes, serial-number sets, windowed deletes,
// time bounds, existence and the forwarded record read.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "CFMDBUtil.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "fmcommon/QNFMTimeUtil.h"
#include "store/read_test_support.h"
#include "trace/TraceCapture.h"

namespace {

using Tolvfmdb::CFMDBUtil;

class RowQueriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.exec(
            "create table tbl_rows (Csn INTEGER NOT NULL PRIMARY KEY, LogId INTEGER, "
            "Masked INTEGER, OccurUtc INTEGER, OccurDst INTEGER, OccurTime INTEGER, "
            "AlmLevel INTEGER)");
    }
    void TearDown() override {
        // The settings object is shared by the whole process, so a database type chosen in one
        // test would carry over into the next if it were not removed.
        TolvSetting::Setting::instance()->removeParamValue(TolvSetting::keys::DB_TYPE);
    }
    // The parameters are ordered by how often the tests need them, not as the columns are. The
    // format call below puts them into the column order, so the two orders must be changed
    // together.
    void add(long csn, long masked = 0, long utc = 0, long level = 0, long dst = 0,
             long occurTime = 0, long logId = 0) {
        SAString sql;
        sql.Format("insert into tbl_rows values (%ld, %ld, %ld, %ld, %ld, %ld, %ld)", csn, logId,
                   masked, utc, dst, occurTime, level);
        db_.exec(sql);
    }
    long count(const std::string& where = "1=1") {
        return db_.queryLong("select count(*) from tbl_rows where " + where);
    }
    // This returns the recorded statements that contain the text, in the order they ran. Recording
    // must have been switched on before the call under test.
    std::vector<std::string> recorded(const std::string& part) {
        std::vector<std::string> out;
        for (const std::string& s : sqlaccess::testhooks::recordedStatements())
            if (s.find(part) != std::string::npos)
                out.push_back(s);
        return out;
    }

    TempDatabase db_;
};

TEST_F(RowQueriesTest, ExtremesOfAColumnAndOfAnEmptyTable) {
    // The start value differs from the expected 0, so the check fails if the call leaves the
    // variable alone. An empty table and a stored extreme of 0 look the same to the caller.
    long value = 77;
    EXPECT_EQ(CFMDBUtil::getMaxFieldValue("tbl_rows", "Csn", value), FMDB_SUCCESS);
    EXPECT_EQ(value, 0);  // the empty table's NULL
    value = 77;
    EXPECT_EQ(CFMDBUtil::getMinFieldValue("tbl_rows", "Csn", value), FMDB_SUCCESS);
    EXPECT_EQ(value, 0);

    add(5);
    // One value lies above 32 bits and the next is negative, so neither a narrowed result nor a
    // minimum that starts from 0 would pass.
    add(3000000000L);
    add(-4);
    EXPECT_EQ(CFMDBUtil::getMaxFieldValue("tbl_rows", "Csn", value), FMDB_SUCCESS);
    EXPECT_EQ(value, 3000000000L);
    EXPECT_EQ(CFMDBUtil::getMinFieldValue("tbl_rows", "Csn", value), FMDB_SUCCESS);
    EXPECT_EQ(value, -4);

    // A failing statement: min resets the value, max leaves it.
    value = 9;
    EXPECT_EQ(CFMDBUtil::getMaxFieldValue("tbl_missing", "Csn", value), FMDB_DB_FAIL);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(CFMDBUtil::getMinFieldValue("tbl_missing", "Csn", value), FMDB_DB_FAIL);
    EXPECT_EQ(value, 0);
}

TEST_F(RowQueriesTest, SerialNumberSetsAreInclusiveAndKeepLongs) {
    const long big = 2147483648L;
    for (long csn : {1L, 2L, 3L, big, big + 1, 9000000000000L}) add(csn, 0, 0, 0, 0, 0, csn);
    std::set<long> csns = {42};
    // Equal bounds return the one row they name, so both ends belong to the range. The 42 put in
    // beforehand is dropped, because the set is cleared first.
    EXPECT_EQ(CFMDBUtil::getAllCsnByCsnRang(2, 2, "tbl_rows", csns), FMDB_SUCCESS);
    EXPECT_EQ(csns, std::set<long>({2}));
    EXPECT_EQ(CFMDBUtil::getAllCsnByCsnRang(big, 9000000000000L, "tbl_rows", csns), FMDB_SUCCESS);
    EXPECT_EQ(csns, std::set<long>({big, big + 1, 9000000000000L}));
    EXPECT_EQ(CFMDBUtil::getAllCsnOrderByAsc("tbl_rows", csns), FMDB_SUCCESS);
    EXPECT_EQ(csns.size(), 6u);

    db_.exec("create table tbl_other (Csn INTEGER, LogId INTEGER)");
    // The LogId values differ from those in tbl_rows, so rows are matched by Csn alone. 77 is in
    // one table and must not appear.
    db_.exec("insert into tbl_other values (3, 0), (" + std::to_string(big + 1) + ", 0), (77, 0)");
    EXPECT_EQ(CFMDBUtil::getSameCsnBetweenTwoTbl("tbl_rows", "tbl_other", csns), FMDB_SUCCESS);
    EXPECT_EQ(csns, std::set<long>({3, big + 1}));

    std::string first = "tbl_rows", second = "tbl_other";
    long n = -1;
    EXPECT_EQ(CFMDBUtil::compareTwoTbl(first, second, n), FMDB_SUCCESS);
    // The count is the number of serial numbers found in both tables, here 3 and 2147483649.
    EXPECT_EQ(n, 2);

    // A failed read answers the query failure with what was read kept.
    EXPECT_EQ(CFMDBUtil::getAllCsnOrderByAsc("tbl_missing", csns), FMDB_QUERY_FAIL);
    EXPECT_TRUE(csns.empty());
}

TEST_F(RowQueriesTest, MaskRelationsAreDeletedInWindowsWithoutOverflow) {
    // While the distance from the start to the upper bound is more than 200, a window of 200 is
    // cut off with an open end. The last window includes the bound. For 1 to 450 the starts are 1,
    // 201 and 401, but 1 to 201 has a distance of exactly 200 and stays one statement. Near
    // LONG_MAX no end is computed past the upper bound.
    const struct {
        long low, high;
        std::vector<std::string> statements;
    } cases[] = {
        {1,
         450,
         {"delete from  tbl_rows  where Masked >= 1 and Masked < 201",
          "delete from  tbl_rows  where Masked >= 201 and Masked < 401",
          "delete from  tbl_rows  where Masked >= 401 and Masked <= 450"}},
        {1, 201, {"delete from  tbl_rows  where Masked >= 1 and Masked <= 201"}},
        {5, 3, {"delete from  tbl_rows  where Masked >= 5 and Masked <= 3"}},
        {LONG_MAX - 300,
         LONG_MAX,
         {"delete from  tbl_rows  where Masked >= 9223372036854775507 and Masked < "
          "9223372036854775707",
          "delete from  tbl_rows  where Masked >= 9223372036854775707 and Masked <= "
          "9223372036854775807"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        db_.exec("delete from tbl_rows");
        // Values just outside the range and at both of its ends.
        std::set<long> values = {c.low, c.high};
        // Subtracting from LONG_MIN or adding to LONG_MAX would overflow a signed long, so the
        // outer neighbour is left out there.
        if (c.low > LONG_MIN)
            values.insert(c.low - 1);
        if (c.high < LONG_MAX)
            values.insert(c.high + 1);
        long csn = 1;
        for (long v : values) add(csn++, v);
        long inside = 0;
        // For the reversed range 5 to 3 the values are 3, 4 and 5 and none counts as inside, so
        // nothing may be deleted.
        for (long v : values) inside += (v >= c.low && v <= c.high) ? 1 : 0;

        sqlaccess::testhooks::reset();
        // Recording starts after the rows are inserted, and the reset before it drops what an
        // earlier case recorded.
        sqlaccess::testhooks::recordStatements(true);
        long deleted = -1;
        EXPECT_EQ(CFMDBUtil::DeleteMaskRelation("tbl_rows", c.low, c.high, deleted), FMDB_SUCCESS);
        EXPECT_EQ(recorded("Masked"), c.statements);
        EXPECT_EQ(deleted, inside);
        EXPECT_EQ(count(), static_cast<long>(values.size()) - inside);
        sqlaccess::testhooks::reset();
    }
}

TEST_F(RowQueriesTest, MaskWindowsAlreadyDeletedStayWhenALaterOneFails) {
    for (long v = 1; v <= 450; ++v) add(v, v);
    // The text picks the second window. The first has already removed 200 rows, and these stay
    // deleted and are reported.
    sqlaccess::testhooks::failStatement("Masked >= 201", 1, 1, "injected");
    long deleted = -1;
    EXPECT_EQ(CFMDBUtil::DeleteMaskRelation("tbl_rows", 1, 450, deleted), FMDB_DB_FAIL);
    EXPECT_EQ(deleted, 200);
    // 250 rows are left, not 200, so the third window was not tried after the failure.
    EXPECT_EQ(count(), 250);
}

TEST_F(RowQueriesTest, TimeWindowAndLevelDeleteOnlyTheirRows) {
    // A 0 for the level, the start or the end means no limit on it. Both times are inclusive: 200
    // to 300 deletes rows 2 and 3. Level 3 from 200 on deletes row 3 alone, and level 2 up to 150
    // deletes row 1 alone.
    const struct {
        long level, start, end;
        std::set<long> left;  // serial numbers kept
    } cases[] = {
        {0, 0, 0, {}},          {3, 0, 0, {1, 2, 4}},   {0, 200, 300, {1, 4}},
        {3, 200, 0, {1, 2, 4}}, {2, 0, 150, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.start) + " " +
                     std::to_string(c.end));
        db_.exec("delete from tbl_rows");
        add(1, 0, 100, 2);
        add(2, 0, 200, 2);
        add(3, 0, 300, 3);
        add(4, 0, 400, 2);
        long deleted = -1;
        EXPECT_EQ(CFMDBUtil::deleteAlarmByTimeWindow("tbl_rows", c.level, c.start, c.end, deleted),
                  FMDB_SUCCESS);
        std::set<long> left;
        EXPECT_EQ(CFMDBUtil::getAllCsnOrderByAsc("tbl_rows", left), FMDB_SUCCESS);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(deleted, 4 - static_cast<long>(c.left.size()));
    }
}

TEST_F(RowQueriesTest, EarliestAndLatestTimesInBothDialects) {
    Tolvcommon::ScopedTraceCapture trace;
    for (long dbType : {1L, 2L}) {
        SCOPED_TRACE(dbType);
        TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_TYPE, dbType);
        db_.exec("delete from tbl_rows");
        // Without this the "no data" message of the first database type would still be there in
        // the second round and break the check that none was written.
        trace->clear();
        long date = 5, time = 5;
        // Empty table: no data, with the trace only for the server-local kind.
        EXPECT_EQ(CFMDBUtil::getAlmTime("tbl_rows", 0, 1, 2, date, time), FMDB_SUCCESS);
        EXPECT_EQ(date, 0);
        EXPECT_EQ(time, 0);
        EXPECT_FALSE(trace->contains("no data"));
        EXPECT_EQ(CFMDBUtil::getAlmTime("tbl_rows", 0, 1, 0, date, time), FMDB_SUCCESS);
        EXPECT_EQ(date, 0);
        EXPECT_TRUE(trace->hasExact("CFMDBUtil::getAlmTime, no data, time type:0", 5));

        // 2024-01-02 03:04:05 UTC is 1704164645; the server zone +6 h cancels the
        // fixed -21600. A negative OccurDst counts by its low 16 bits' remainder.
        TolvSetting::Setting::instance()->setParamValue("/tolv/kelt/fm/svrtimezone", 21600L);
        add(1, 0, 1704164645, 0, 0, 86400);
        // For this row 1704164745 less 60 seconds is 03:04:45. Its OccurTime is two days and 61
        // seconds.
        add(2, 0, 1704164645 + 100, 0, -60, 2 * 86400 + 61);
        EXPECT_EQ(CFMDBUtil::getAlmTime("tbl_rows", 0, 1, 0, date, time), FMDB_SUCCESS);
        EXPECT_EQ(date, 20240102);
        EXPECT_EQ(time, 30405);
        // The third argument picks the end: 1 gives the earliest time, while 9 here and 0 further
        // down both give the latest.
        EXPECT_EQ(CFMDBUtil::getAlmTime("tbl_rows", 0, 9, 0, date, time), FMDB_SUCCESS);
        EXPECT_EQ(date, 20240102);
        EXPECT_EQ(time, 30445);  // +100 s, then -60 (the remainder keeps its sign)
        // Kind 2 reads OccurTime and applies no time zone: 86400 is midnight on 2 January 1970
        // although the zone setting is still in place.
        EXPECT_EQ(CFMDBUtil::getAlmTime("tbl_rows", 0, 1, 2, date, time), FMDB_SUCCESS);
        EXPECT_EQ(date, 19700102);
        EXPECT_EQ(time, 0);
        EXPECT_EQ(CFMDBUtil::getAlmTime("tbl_rows", 0, 0, 2, date, time), FMDB_SUCCESS);
        EXPECT_EQ(date, 19700103);
        EXPECT_EQ(time, 101);
        // The zone is removed again because the settings outlast the loop and the test.
        TolvSetting::Setting::instance()->removeParamValue("/tolv/kelt/fm/svrtimezone");
    }
}

TEST_F(RowQueriesTest, ExistenceOfAKeyAboveTwoToTheThirtyFirst) {
    Tolvcommon::ScopedTraceCapture trace;
    add(4294967296L);
    EXPECT_EQ(CFMDBUtil::isExistSpecialAlarm("tbl_rows", 4294967296L, "Csn"), FMDB_SUCCESS);
    // 4294967296 is 2 to the power of 32 and becomes 0 when cut to 32 bits, so finding a row for
    // key 0 would mean that the key had been narrowed.
    EXPECT_EQ(CFMDBUtil::isExistSpecialAlarm("tbl_rows", 0, "Csn"), FMDB_RECORD_NOT_FOUND);
    EXPECT_TRUE(trace->hasExact(
        "CFMDBUtil::isExistSpecialAlarm,  not fount the special alarm , lCsn is 0", 5));
    EXPECT_EQ(CFMDBUtil::isExistSpecialAlarm("tbl_missing", 7, "Csn"), FMDB_DB_FAIL);
}

TEST_F(RowQueriesTest, GuardFailuresLeaveOutputsAsThePartsSay) {
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    // The values of 9 show which calls touch their outputs when there is no connection. The
    // maximum and the mask delete leave them, while the time-window delete and the time read set
    // them to 0.
    long value = 9, deleted = 9, date = 9, time = 9;
    std::set<long> csns = {1};
    EXPECT_EQ(CFMDBUtil::getMaxFieldValue("tbl_rows", "Csn", value), FMDB_DB_FAIL);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(CFMDBUtil::getAllCsnOrderByAsc("tbl_rows", csns), FMDB_DB_FAIL);
    EXPECT_TRUE(csns.empty());
    EXPECT_EQ(CFMDBUtil::DeleteMaskRelation("tbl_rows", 1, 2, deleted), FMDB_DB_FAIL);
    EXPECT_EQ(deleted, 9);
    EXPECT_EQ(CFMDBUtil::deleteAlarmByTimeWindow("tbl_rows", 0, 0, 0, deleted), FMDB_DB_FAIL);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(CFMDBUtil::getAlmTime("tbl_rows", 0, 1, 2, date, time), FMDB_DB_FAIL);
    EXPECT_EQ(date + time, 0);
}

TEST(SecondsToTime, DateAndTimeOfDay) {
    // The date is packed as YYYYMMDD and the time as HHMMSS, so leading zeros drop out and
    // 03:04:05 becomes 30405. Second -1 belongs to the day before, at 23:59:59, and 951782400
    // falls on a leap day.
    const struct {
        long seconds, date, time;
    } cases[] = {{0, 19700101, 0},
                 {86399, 19700101, 235959},
                 {951782400, 20000229, 0},
                 {1704164645, 20240102, 30405},
                 {-1, 19691231, 235959}};
    for (const auto& c : cases) {
        long date = 0, time = 0;
        Tolvfm::QNFMTimeUtil::Seconds2Time(c.seconds, date, time);
        EXPECT_EQ(date, c.date) << c.seconds;
        EXPECT_EQ(time, c.time) << c.seconds;
    }
}

// These tests need complete alarm records, so they use the tables and record builders of the read
// tests and not the small tbl_rows.
class ForwardedReadTest : public readtest::ReadDbTest {};

TEST_F(ForwardedReadTest, AMissingSerialNumberLeavesTheRecordUntouched) {
    createTable("tbl_cur_alm", Tolvfmdb::TBL_CUR_ALM);
    store("tbl_cur_alm", Tolvfmdb::TBL_CUR_ALM, makeRecords(1, 3, Tolvfmdb::TBL_CUR_ALM));
    Tolvcommon::ScopedTraceCapture trace;
    Tolvfm::AlmRecord_t record(Tolvfmdb::TBL_CUR_ALM);
    record.setLogId(-55);
    // A Csn without a row still gives FMDB_SUCCESS. The log identifier -55 set above survives, so
    // a caller has to mark the record itself to notice that nothing was read.
    EXPECT_EQ(CFMDBUtil::getAlmByCsn("tbl_cur_alm", 9, record), FMDB_SUCCESS);
    EXPECT_EQ(record.getLogId(), -55);
    EXPECT_TRUE(trace->hasExact("The pointer alarmSeq is empty!", 5));

    EXPECT_EQ(CFMDBUtil::getAlmByCsn("tbl_cur_alm", 2, record), FMDB_SUCCESS);
    readtest::expectSameRecord(record, makeRecord(2));

    std::list<Tolvfm::AlmRecord_t> records;
    EXPECT_EQ(CFMDBUtil::getAlmsByCsns("tbl_cur_alm", {3, 1}, records), FMDB_SUCCESS);
    ASSERT_EQ(records.size(), 2u);
    // The record asked for first comes first, although its Csn is the higher one.
    EXPECT_EQ(records.front().getLogId(), 3);

    // The delete takes whole records, and the row that is not among them is the one left.
    EXPECT_EQ(CFMDBUtil::deleteAlarms("tbl_cur_alm", {makeRecord(1), makeRecord(3)}), FMDB_SUCCESS);
    std::set<long> left;
    EXPECT_EQ(CFMDBUtil::getAllCsnOrderByAsc("tbl_cur_alm", left), FMDB_SUCCESS);
    EXPECT_EQ(left, std::set<long>({2}));
}

}  // namespace
