// Condition queries in sort order, counts, and the lookups by device serial
// number, location and list identifier, in both dialects.
#include <algorithm>
#include <functional>
#include <set>

#include <fmcommon/AlarmExp.h>
#include <trace/TraceCapture.h>
#include <utils/CommonUtils.h>

#include "query_test_support.h"

namespace querytest {
namespace {

using Tolvfm::FieldSortItem_t;

// Adds nothing to QueryTest; it gives these tests a suite name of their own, so that the
// instantiation at the end of the file runs each of them with parameter 1 and with parameter 2.
class QueryLookupTest : public QueryTest {};

TEST_P(QueryLookupTest, ConditionQueryRelationLimitAndSortOrder) {
    std::vector<AlmRecord_t> stored = fill(1, 450);
    QNFMAlarmLogQuery q(CUR);
    // Level ascending, then serial number descending.
    const std::list<FieldSortItem_t> items{FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL),
                                           FieldSortItem_t(Tolvfm::SORT_ITEM_CSN, true)};
    std::vector<long> csns;
    // 251 values are one more than the largest list this test expects to be accepted; dropping the
    // last one below moves the same condition from refused to allowed.
    for (long c = 1; c <= 251; ++c) csns.push_back(c);
    TargetConditionCode tooMany;
    ASSERT_TRUE(tooMany.addInCondition("Csn", csns));
    // The record put in beforehand shows what each call does to a list already in use: the refused
    // call leaves it at 1, the successful one brings it to 1 + 250.
    Records records{AlmRecord_t(CUR)};
    // Refused before any connection is asked for.
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    // With no connection on offer, a query that got as far as the pool would return
    // FMDB_NO_CONNECTION. Getting the other code shows that the conditions are counted first.
    EXPECT_EQ(q.queryByCond(items, tooMany, records, CUR), FMDB_TOO_MANY_CONDITIONS);
    EXPECT_EQ(records.size(), 1u);
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::Normal);

    csns.pop_back();
    TargetConditionCode allowed;
    ASSERT_TRUE(allowed.addInCondition("Csn", csns));
    ASSERT_EQ(q.queryByCond(items, allowed, records, CUR), FMDB_SUCCESS);
    ASSERT_EQ(records.size(), 251u);  // appended after what the list held
    // The caller's own record is still at the front and has no partner in the expected rows, so it
    // must go before the comparison in step below.
    records.pop_front();
    // Serial number n stands at index n - 1, so the first 250 elements are exactly the numbers the
    // condition allows.
    std::vector<AlmRecord_t> expected(stored.begin(), stored.begin() + 250);
    // Levels are 1 + csn % 4, so many records tie on level and the second key decides. The order
    // starts 248, 244 and so on down level 1, then goes on with 249, 245 on level 2.
    std::sort(expected.begin(), expected.end(), [](const AlmRecord_t& a, const AlmRecord_t& b) {
        if (a.getAlmLevel() != b.getAlmLevel())
            return a.getAlmLevel() < b.getAlmLevel();
        return a.getLogId() > b.getLogId();
    });
    size_t i = 0;
    for (const AlmRecord_t& r : records) readtest::expectSameRecord(r, expected[i++]);
}

TEST_P(QueryLookupTest, ConditionQueryByText) {
    fill(1, 40);
    QNFMAlarmLogQuery q(CUR);
    // The capture has to exist before the query runs, since the trace checks further down read
    // what the query wrote meanwhile.
    Tolvcommon::ScopedTraceCapture capture;
    Records records;
    ASSERT_EQ(q.queryByCond({FieldSortItem_t(Tolvfm::SORT_ITEM_CSN, true)}, CUR,
                            "tbl_cur_alm.AlmLevel = 3", records),
              FMDB_SUCCESS);
    std::list<long> expected;
    // Counting down gives the descending order the query asks for. Level 3 means csn % 4 == 2, so
    // the list is 38, 34 and so on to 2, ten records in all.
    for (long c = 40; c >= 1; --c) {
        if (1 + c % 4 == 3)
            expected.push_back(c);
    }
    EXPECT_EQ(csnsOf(records), expected);
    EXPECT_TRUE(capture->contains("QNFMAlarmLogQuery::CreateQrySQLCond: sql=select ", 2));
    EXPECT_TRUE(capture->contains(" order by tbl_cur_alm.Csn desc", 2));
    // A filter that keeps everything reads the whole table.
    records.clear();
    ASSERT_EQ(q.queryByCond({}, TargetConditionCode(), records, CUR), FMDB_SUCCESS);
    EXPECT_EQ(records.size(), 40u);

    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    EXPECT_EQ(q.queryByCond({}, CUR, "1 = 1", records), FMDB_NO_CONNECTION);
    // The failed query neither empties the list nor adds to it: the 40 records of the previous
    // read are still there.
    EXPECT_EQ(records.size(), 40u);
}

// A user who is no super user reads the alarms of their own network elements,
// each once and whole, under the rest of the filter and in sort order.
TEST_P(QueryLookupTest, ConditionQueryOfAUserReadsOnlyTheirObjects) {
    // The serial number modulo 9 picks the network element, so each of the nine elements holds
    // five of the 45 alarms and the expected lists can be worked out from the number alone.
    const std::vector<AlmRecord_t> stored = fill(1, 45);  // NE=csn%9
    exec(
        "create table tbl_user_mos (UserID integer not null, MOid integer not null, "
        "primary key (UserID, MOid))");
    Tolvfm::CFdnManager* fdns = Tolvfm::CFdnManager::instance();
    // The table pairs a user with the numeric FDN, not its text, so each name goes through the FDN
    // manager first.
    for (const char* ne : {"NE=2", "NE=4"}) {
        exec("insert into tbl_user_mos values (5, " + std::to_string(fdns->GetIntFdn(ne)) + ")");
    }
    // Another user who sees NE=2 too must not make its alarms come twice.
    exec("insert into tbl_user_mos values (6, " + std::to_string(fdns->GetIntFdn("NE=2")) + ")");
    // Builds an expected list from 45 downwards, matching the descending sort of the query. The
    // comparison is sensitive to order and to repeats, so an alarm read twice would fail it.
    auto csnsWhere = [](const std::function<bool(long)>& keep) {
        std::list<long> out;
        for (long c = 45; c >= 1; --c) {
            if (keep(c))
                out.push_back(c);
        }
        return out;
    };
    // User 5 sees 2, 11, 20, 29, 38 and 4, 13, 22, 31, 40; level 3 leaves 38, 22 and 2. User 7 has
    // no rows in the table and so gets nothing, with success as the result. As super user, user 5
    // gets all 45 whatever the table holds.
    struct Case {
        long user;
        bool super;
        long level;  // 0: any
        std::list<long> expected;
    } cases[] = {
        {5, false, 0, csnsWhere([](long c) { return c % 9 == 2 || c % 9 == 4; })},
        {5, false, 3, csnsWhere([](long c) { return (c % 9 == 2 || c % 9 == 4) && c % 4 == 2; })},
        {7, false, 0, {}},
        {5, true, 0, csnsWhere([](long) { return true; })},
    };
    QNFMAlarmLogQuery q(CUR);
    for (const Case& c : cases) {
        SCOPED_TRACE("user " + std::to_string(c.user) + (c.super ? " super" : ""));
        TargetConditionCode filter;
        filter.setUser(c.user, c.super);
        // Level 0 stands for no level condition and must not become one, because no stored alarm
        // has that level.
        if (c.level != 0) {
            ASSERT_TRUE(filter.addCondition("AlmLevel", TargetConditionCode::OP_EQ, c.level));
        }
        Records records;
        ASSERT_EQ(
            q.queryByCond({FieldSortItem_t(Tolvfm::SORT_ITEM_CSN, true)}, filter, records, CUR),
            FMDB_SUCCESS);
        EXPECT_EQ(csnsOf(records), c.expected);
        for (const AlmRecord_t& r : records)
            readtest::expectSameRecord(r, stored[r.getLogId() - 1]);
    }
}

// An export whose condition keeps level 2.
class LevelTwoExport : public Tolvfm::AlarmExp {
  public:
    // The column is qualified with the table name handed in, so the condition follows whichever
    // table is counted.
    std::string getExpCondition(const std::string& table) const override {
        return table + ".AlmLevel = 2";
    }
};

TEST_P(QueryLookupTest, Counts) {
    fill(1, 40);  // ten of them on level 2
    QNFMAlarmLogQuery q(CUR);
    EXPECT_EQ(q.getNeedDumpCount(CUR, "AlmLevel = 2"), 10);
    EXPECT_EQ(q.getNeedDumpCount(CUR, "AlmLevel = 9"), 0);
    // A failed count is 0.
    EXPECT_EQ(q.getNeedDumpCount(CUR, "NoSuchColumn = 1"), 0);

    LevelTwoExport levelTwo;
    Tolvfm::AlarmExp everything;
    // The export's condition counts in the first two cases, giving 10. With the flag set and
    // number 2 it is left out and the whole table of 40 is counted. A plain AlarmExp and a null
    // pointer also count everything.
    struct Case {
        Tolvfm::AlarmExp* exp;
        bool flag;
        int number;
        long expected;
    } cases[] = {
        {&levelTwo, false, 2, 10},   {&levelTwo, true, 1, 10}, {&levelTwo, true, 2, 40},
        {&everything, false, 1, 40}, {nullptr, false, 1, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(q.getExportAlarmsTotalCount(c.exp, c.flag, CUR, c.number), c.expected)
            << "flag " << c.flag << " number " << c.number;
    }
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    // A missing connection comes back as an error code in place of the count, unlike the failing
    // statement above, which gave 0. Callers have to tell this code from a real count.
    EXPECT_EQ(q.getNeedDumpCount(CUR, "1 = 1"), FMDB_NO_CONNECTION);
    EXPECT_EQ(q.getExportAlarmsTotalCount(&levelTwo, false, CUR, 1), FMDB_NO_CONNECTION);
}

TEST_P(QueryLookupTest, AlarmsByDeviceKeepTheHighestSerialNumberPerDevice) {
    // Devices 1000..1400 of NE=A with two alarms each, the higher serial
    // number stored first for odd devices; NE=B holds the same devices with
    // higher serial numbers, which must not be read.
    std::vector<AlmRecord_t> rows;
    std::list<long> devCsns;
    for (long d = 0; d <= 400; ++d) {
        const long dev = 1000 + d;
        devCsns.push_back(dev);
        // Each device gets a neighbouring pair: device 1003 has d = 3 and so 10006 and 10007.
        const long low = 10000 + 2 * d, high = low + 1;
        // Storing the pairs in both orders keeps a reader that simply takes the first or the last
        // row from passing by luck.
        for (long csn : d % 2 ? std::vector<long>{high, low} : std::vector<long>{low, high}) {
            rows.push_back(makeRecord(csn, CUR));
            rows.back().setDevCsn(dev);
            setNeFdn(rows.back(), "QueryNE=A");
        }
        rows.push_back(makeRecord(50000 + d, CUR));
        rows.back().setDevCsn(dev);
        setNeFdn(rows.back(), "QueryNE=B");
    }
    storeInChunks(rows);
    std::map<long, AlmRecord_t> found;
    // Entries the caller had: a higher serial number stays, a lower one is
    // replaced, an equal one stays.
    found[1000] = makeRecord(99999, CUR);
    found[1001] = makeRecord(1, CUR);
    // 10005 is 10000 + 2 * 2 + 1, the very number stored as the higher one for device 1002.
    found[1002] = makeRecord(10005, CUR);
    // Stored levels run from 1 to 4, so level 9 marks the caller's copy. With equal serial numbers
    // it is the only way to see which record was kept.
    found[1002].setAlmLevel(9);

    QNFMAlarmLogQuery q(CUR);
    sqlaccess::testhooks::recordStatements(true);
    ASSERT_EQ(q.getAlarmsByDevCsns("QueryNE=A", devCsns, found, CUR), FMDB_SUCCESS);
    EXPECT_EQ(sqlaccess::testhooks::countStatements(" DevCsn = "), 3);  // 200, 200, 1
    ASSERT_EQ(found.size(), 401u);
    EXPECT_EQ(found[1000].getLogId(), 99999);
    EXPECT_EQ(found[1002].getAlmLevel(), 9);
    // Devices 1000 and 1002 are left out because the caller's entries stay there. Device 1001 is
    // included: its entry with serial number 1 must have given way to 10003.
    for (long d = 1; d <= 400; ++d) {
        if (d == 2)
            continue;
        const AlmRecord_t& r = found[1000 + d];
        EXPECT_EQ(r.getLogId(), 10000 + 2 * d + 1) << "device " << 1000 + d;
        EXPECT_EQ(r.getNEFDN(), "QueryNE=A");
    }

    // Without the reset, the selects of the previous call would still be counted and hide whether
    // an empty device list sends a statement.
    sqlaccess::testhooks::reset();
    sqlaccess::testhooks::recordStatements(true);
    std::map<long, AlmRecord_t> none;
    EXPECT_EQ(q.getAlarmsByDevCsns("QueryNE=A", {}, none, CUR), FMDB_SUCCESS);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(sqlaccess::testhooks::countStatements("select"), 0);
}

TEST_P(QueryLookupTest, LogIdsByLocation) {
    // The rows are near misses of one another. Row 2 has "ab" where row 1 has "%_", so a location
    // search with live wildcards would wrongly find it, and QL=10 begins with QL=1 without lying
    // below it.
    struct Stored {
        long csn;
        const char* fdn;
        long devCsn;
        const char* location;
    } stored[] = {
        {1, "QL=1", 7, "board 50%_'x here"},
        {2, "QL=1,B=1", 8, "board 50ab'x here"},
        {3, "QL=10", 7, "plain"},
        {4, "QL=2", 7, "board 50%_'x"},
        {5, "Q%_'L=3", 9, "plain"},
        {6, "QL=4", 7, "plain"},
    };
    std::vector<AlmRecord_t> rows;
    for (const Stored& s : stored) {
        rows.push_back(makeRecord(s.csn, CUR));
        setFdn(rows.back(), s.fdn);
        rows.back().setDevCsn(s.devCsn);
        rows.back().setExtendInfo(s.location);
        // Into the FDN table unless the FDN manager has put it there.
        const std::string id = std::to_string(rows.back().getIntFDN());
        // The name is written into a quoted SQL literal here, and the quote in Q%_'L=3 would end
        // that literal early if it were not escaped.
        const std::string name = "'" + TolvCommonUtils::escapeQuotes(s.fdn) + "'";
        exec("insert into tbl_fdn_mgr (fdnid, fdnname) select " + id + ", " + name +
             " where not exists (select 1 from tbl_fdn_mgr where fdnid = " + id +
             " or fdnname = " + name + ")");
    }
    store(CUR, CUR, rows);

    // The conditions given narrow each other: QL=1 selects rows 1, 2 and 3, device 7 leaves 1 and
    // 3, and the location leaves 1. With no condition at all the answer is empty, not the whole
    // table.
    struct Case {
        const char* fdn;
        std::list<long> devCsns;
        const char* location;
        std::list<long> expected;
    } cases[] = {
        // A prefix of the FDN text, trimmed of blanks.
        {"  QL=1 ", {}, "", {1, 2, 3}},
        {"QL=1", {7}, "", {1, 3}},
        // Only the first device serial number counts.
        {"", {7, 8}, "", {1, 3, 4, 6}},
        // Wildcards and quotes match literally.
        {"", {}, "50%_'x", {1, 4}},
        {"Q%_'L", {}, "", {5}},
        {"QL=1", {7}, "50%_'x", {1}},
        // An FDN that the FDN table does not hold selects nothing, also with
        // a device or a location.
        {"QL=9", {}, "", {}},
        {"NoSuchFDN", {7}, "plain", {}},
        {"", {}, "", {}},
    };
    QNFMAlarmLogQuery q(CUR);
    for (const Case& c : cases) {
        std::list<long> csns{-1};
        ASSERT_EQ(q.getLogIdsByLocation(c.fdn, c.devCsns, c.location, csns, CUR), FMDB_SUCCESS)
            << c.fdn << " / " << c.location;
        EXPECT_EQ(csns.front(), -1);  // appended to
        csns.pop_front();
        // Sorted because the cases fix which serial numbers are found, not the order they come in.
        csns.sort();
        EXPECT_EQ(csns, c.expected) << "fdn '" << c.fdn << "' location '" << c.location << "'";
    }
    // The texts are bound, never written into the statements.
    sqlaccess::testhooks::recordStatements(true);
    std::list<long> csns;
    ASSERT_EQ(q.getLogIdsByLocation("Q%_'L", {}, "50%_'x", csns, CUR), FMDB_SUCCESS);
    for (const std::string& sql : sqlaccess::testhooks::recordedStatements()) {
        EXPECT_EQ(sql.find("50%"), std::string::npos) << sql;
        EXPECT_EQ(sql.find("Q%"), std::string::npos) << sql;
    }
    // A statement that fails is a read not completed.
    sqlaccess::testhooks::failStatement("tbl_fdn_mgr", 1, 1555, "disk I/O error");
    EXPECT_EQ(q.getLogIdsByLocation("QL=1", {}, "", csns, CUR), FMDB_QUERY_FAIL);
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    EXPECT_EQ(q.getLogIdsByLocation("QL=1", {}, "", csns, CUR), FMDB_NO_CONNECTION);
}

TEST_P(QueryLookupTest, SerialNumbersByListIdentifier) {
    // List identifiers 5..8 by serial number; every tenth alarm is an event.
    std::vector<AlmRecord_t> rows = makeRecords(1, 300, CUR);
    // List 5 gets the serial numbers divisible by 4 and list 7 those with remainder 2. Every tenth
    // alarm has category 3, which the query must leave out.
    for (AlmRecord_t& r : rows) {
        r.setListId(5 + r.getLogId() % 4);
        r.setCategory(r.getLogId() % 10 == 0 ? 3 : 1);
    }
    storeInChunks(rows);
    // The kind picks the condition on the confirmed and cleared states; 0 and the unlisted value 9
    // add none.
    struct Case {
        char kind;
        bool (*keeps)(const AlmRecord_t&);
    } cases[] = {
        {0, [](const AlmRecord_t&) { return true; }},
        {9, [](const AlmRecord_t&) { return true; }},
        {1, [](const AlmRecord_t& r) { return r.getIsConfirmed() == 0; }},
        {2, [](const AlmRecord_t& r) { return r.getIsConfirmed() == 1; }},
        {3, [](const AlmRecord_t& r) { return r.getIsCleared() == 0; }},
        {4, [](const AlmRecord_t& r) { return r.getIsCleared() == 1 && r.getIsConfirmed() == 0; }},
    };
    QNFMAlarmLogQuery q(CUR);
    // Only the largest value of the map bounds the serial numbers, and it does so for all its
    // lists. Alarm 104 of list 5 is therefore expected although that list's own value is 100.
    const std::map<long, long> lists{{5, 100}, {7, 250}};
    for (const Case& c : cases) {
        std::list<long> expected;
        for (const AlmRecord_t& r : rows) {
            const long list = r.getListId();
            if ((list == 5 || list == 7) && r.getCategory() == 1 && r.getLogId() <= 250 &&
                c.keeps(r))
                expected.push_back(r.getLogId());
        }
        // The two entries are missing from the expected list, so this lookup has to replace what
        // the list held, where getLogIdsByLocation appends.
        std::list<long> csns{-1, -2};
        ASSERT_EQ(q.getCsnsByListIDs(lists, csns, c.kind, CUR), FMDB_SUCCESS);
        csns.sort();
        EXPECT_EQ(csns, expected) << "kind " << static_cast<int>(c.kind);
    }
    sqlaccess::testhooks::recordStatements(true);
    std::list<long> csns;
    ASSERT_EQ(q.getCsnsByListIDs(lists, csns, 4, CUR), FMDB_SUCCESS);
    // The exact text pins the filter: both lists in key order, the single bound 250, and the two
    // state conditions of kind 4.
    EXPECT_EQ(sqlaccess::testhooks::recordedStatements(),
              std::vector<std::string>{"select Csn from tbl_cur_alm where ListID in (5, 7) and "
                                       "(Cat = 1) and (Csn <= 250) and (IsCleared = 1 and "
                                       "IsConfirmed = 0) "});

    // An empty map: 33002 before any connection, the list untouched.
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    csns = {3};
    EXPECT_EQ(q.getCsnsByListIDs({}, csns, 0, CUR), FMDB_DB_FAIL);
    EXPECT_EQ(csns, std::list<long>{3});
    EXPECT_EQ(q.getCsnsByListIDs(lists, csns, 0, CUR), FMDB_DB_FAIL);
    // Once the map holds something, a failure empties the list as well. The result code is the
    // same as for the empty map, so only the list differs between the two.
    EXPECT_TRUE(csns.empty());
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::Normal);
    sqlaccess::testhooks::failStatement("ListID in", 1, 1555, "disk I/O error");
    csns = {3};
    EXPECT_EQ(q.getCsnsByListIDs(lists, csns, 0, CUR), FMDB_DB_FAIL);
    EXPECT_TRUE(csns.empty());
}

// Googletest adds the index of the value to each test name, so a run ending in /0 had parameter 1
// and one ending in /1 had parameter 2.
INSTANTIATE_TEST_SUITE_P(Dialects, QueryLookupTest, ::testing::Values(1L, 2L));

}  // namespace
}  // namespace querytest
