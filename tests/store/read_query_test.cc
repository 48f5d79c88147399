// The sorted index over alarm tables and the reads of records by serial number.
#include <algorithm>
#include <deque>
#include <memory>

#include <fmcommon/FMTiming.h>
#include <fmcommon/QNFMSortHelper.h>
#include <fmcommon/TargetConditionCode.h>
#include <trace/TraceCapture.h>

#include "QNFMAlarmLogQuery.h"
#include "read_test_support.h"

namespace readtest {
namespace {

using Tolvfm::FieldSortItem_t;
using Tolvfm::TargetConditionCode;
// Table name and log name are the same string here, so helpers that take both get it twice. Where
// they differ, as with tbl_dup_read, the log name stands for the field list and the table name for
// where the rows lie.
const std::string& CUR = Tolvfmdb::TBL_CUR_ALM;
const std::string& EVT = Tolvfmdb::TBL_EVENT_LOG;
const std::string& LOG = Tolvfmdb::TBL_ALM_LOG;

// Gives each test three fresh tables and remembers the records put into them, so that an index or
// a record read back can be checked against what was stored. A test that needs another table
// creates it itself. A query object is built for one log, but the tables to index are passed with
// the call and may be others.
class ReadQueryTest : public ReadDbTest {
  protected:
    void SetUp() override {
        ReadDbTest::SetUp();
        for (const std::string* t : {&CUR, &EVT, &LOG}) createTable(*t, *t);
    }
    // Csns first..first+count-1 in table.
    void fill(const std::string& table, long first, long count) {
        // The entry is replaced, not extended: a second fill of the same table would drop the
        // first records from what the tests expect. The position in the vector is csn minus first,
        // and several tests look records up that way.
        stored_[table] = makeRecords(first, count, table);
        store(table, table, stored_[table]);
    }
    // Expected records by table name. Tests that merge tables into one map by csn must fill them
    // with ranges that do not overlap.
    std::map<std::string, std::vector<Tolvfm::AlmRecord_t>> stored_;
};

// Lets an index be compared with, and printed next to, the list literals in which the tests write
// the expected order.
std::list<long> asList(const std::deque<long>& d) {
    return std::list<long>(d.begin(), d.end());
}

TEST_F(ReadQueryTest, EmptyTableListLeavesTheIndex) {
    QNFMAlarmLogQuery q(CUR);
    // Seeded so that an index cleared or rebuilt would show. With no table to read the call
    // succeeds and both old entries stay.
    std::deque<long> index{7, 8};
    EXPECT_EQ(q.queryIndex({FieldSortItem_t(4)}, TargetConditionCode(), 0, {}, index, nullptr),
              FMDB_SUCCESS);
    EXPECT_EQ(index, (std::deque<long>{7, 8}));
}

TEST_F(ReadQueryTest, MultiItemSortWithTiesAcrossThreeTables) {
    fill(CUR, 1, 120);
    fill(EVT, 1001, 90);
    fill(LOG, 2001, 250);
    // Level ascending, then type descending: many records tie on both.
    std::list<FieldSortItem_t> items{FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL),
                                     FieldSortItem_t(Tolvfm::SORT_ITEM_TYPE, true)};
    QNFMAlarmLogQuery q(CUR);
    // With sort items the old content is replaced: 99999 is the csn of no stored record, so it
    // would fail the size check and the lookup below. Without sort items entries are appended
    // instead, see the two-table test further down.
    std::deque<long> index{99999};
    ASSERT_EQ(q.queryIndex(items, TargetConditionCode(), 0, {CUR, EVT, LOG}, index, nullptr),
              FMDB_SUCCESS);
    // 120 + 90 + 250 records, from csn ranges that do not overlap.
    ASSERT_EQ(index.size(), 460u);
    std::map<long, Tolvfm::AlmRecord_t> byCsn;
    for (auto& t : stored_) {
        for (auto& r : t.second) byCsn[r.getLogId()] = r;
    }
    // The right size, no csn twice and each csn known: together these show that the index holds
    // each stored record exactly once.
    std::set<long> seen;
    for (size_t i = 0; i < index.size(); ++i) {
        ASSERT_TRUE(seen.insert(index[i]).second) << index[i];
        ASSERT_TRUE(byCsn.count(index[i])) << index[i];
        if (i == 0)
            continue;
        const Tolvfm::AlmRecord_t& a = byCsn[index[i - 1]];
        const Tolvfm::AlmRecord_t& b = byCsn[index[i]];
        // Comparing neighbours is enough, since the order is transitive. Equal level and type
        // passes in either order because the two items leave ties open; >= on the type is the
        // descending direction.
        ASSERT_TRUE(a.getAlmLevel() < b.getAlmLevel() ||
                    (a.getAlmLevel() == b.getAlmLevel() && a.getType() >= b.getType()))
            << index[i - 1] << " before " << index[i];
    }
}

TEST_F(ReadQueryTest, FiveItemSortIsATotalOrder) {
    fill(CUR, 1, 150);
    fill(EVT, 501, 150);
    // Five numeric items; the device serial number breaks every tie.
    std::list<FieldSortItem_t> items{
        FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL), FieldSortItem_t(Tolvfm::SORT_ITEM_TYPE, true),
        FieldSortItem_t(Tolvfm::SORT_ITEM_NETYPE), FieldSortItem_t(Tolvfm::SORT_ITEM_ID, true),
        FieldSortItem_t(Tolvfm::SORT_ITEM_DEVCSN, true)};
    QNFMAlarmLogQuery q(CUR);
    std::deque<long> index;
    ASSERT_EQ(q.queryIndex(items, TargetConditionCode(), 0, {CUR, EVT}, index, nullptr),
              FMDB_SUCCESS);
    // Both tables go into one vector before sorting, since the index has to interleave their
    // records and not list one table after the other.
    std::vector<Tolvfm::AlmRecord_t> expected = stored_[CUR];
    expected.insert(expected.end(), stored_[EVT].begin(), stored_[EVT].end());
    // Tuples compare from left to right, as the sort items do. Negating a member turns its
    // direction: type, alarm id and device serial number are the descending ones.
    auto key = [](const Tolvfm::AlmRecord_t& r) {
        return std::make_tuple(r.getAlmLevel(), -r.getType(), r.getNEType(), -r.getAlarmId(),
                               -r.getDevCsn());
    };
    std::sort(expected.begin(), expected.end(),
              [&](const Tolvfm::AlmRecord_t& a, const Tolvfm::AlmRecord_t& b) {
                  return key(a) < key(b);
              });
    ASSERT_EQ(index.size(), expected.size());
    // With no two keys equal there is just one valid order, so the index can be compared position
    // by position, which the tests with ties cannot do.
    for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(index[i], expected[i].getLogId()) << i;
}

TEST_F(ReadQueryTest, SortAgreesWithTheLessThanFunctionsOfEveryItemKind) {
    fill(CUR, 1, 160);
    fill(EVT, 1001, 140);
    // An extension item is addressed by kind, a group number and a slot in place of a fixed item
    // number. This one sorts a slot as text, the next one sorts a slot as a number.
    const long devRoot =
        Tolvfm::makeExtendSortItemID(Tolvfm::EXTEND_SORT_STR, 0, Tolvfm::ALM_SLOT_DEV_ROOT_ID);
    const long occurCount =
        Tolvfm::makeExtendSortItemID(Tolvfm::EXTEND_SORT_INT, 0, Tolvfm::ALM_SLOT_OCCUR_COUNT);
    // Every list leaves ties, so only the order between unequal keys is fixed.
    const std::list<FieldSortItem_t> lists[] = {
        // Text (FDN), numeric descending, string extension, numeric.
        {FieldSortItem_t(Tolvfm::SORT_ITEM_NE), FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL, true),
         FieldSortItem_t(devRoot), FieldSortItem_t(Tolvfm::SORT_ITEM_TYPE)},
        // Numbers only: two-number key, descending, integer extension.
        {FieldSortItem_t(Tolvfm::SORT_ITEM_ACK_STATE),
         FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL, true), FieldSortItem_t(occurCount, true)},
        // Descending text first.
        {FieldSortItem_t(Tolvfm::SORT_ITEM_FDN, true), FieldSortItem_t(devRoot, true)},
    };
    std::map<long, Tolvfm::AlmRecord_t> byCsn;
    for (auto& t : stored_) {
        for (auto& r : t.second) byCsn[r.getLogId()] = r;
    }
    int n = 0;
    for (const std::list<FieldSortItem_t>& items : lists) {
        SCOPED_TRACE("list " + std::to_string(n++));
        QNFMAlarmLogQuery q(CUR);
        std::deque<long> index;
        ASSERT_EQ(q.queryIndex(items, TargetConditionCode(), 0, {CUR, EVT}, index, nullptr),
                  FMDB_SUCCESS);
        ASSERT_EQ(index.size(), byCsn.size());
        // The helper works on whole records in memory, while the index is built from selected
        // columns. Both must come to the same order, so the helper serves as the yardstick here.
        Tolvfm::QNFMSortHelper helper(items);
        std::map<long, Tolvfm::SortFieldValue*> keys;
        for (auto& e : byCsn) keys[e.first] = helper.getSortKey(e.second);
        // A csn listed twice would make the set smaller than the index.
        std::set<long> seen(index.begin(), index.end());
        EXPECT_EQ(seen.size(), index.size());
        // Fails only if a record is strictly less than the one before it. Equal keys pass,
        // whichever comes first.
        for (size_t i = 1; i < index.size(); ++i) {
            // lessKeys answers as the less-than functions do (sort helper tests).
            ASSERT_FALSE(helper.lessKeys(keys[index[i]], keys[index[i - 1]]))
                << index[i - 1] << " before " << index[i];
        }
    }
}

TEST_F(ReadQueryTest, SerialNumberReadTwiceKeepsItsFirstRow) {
    // A table without a key can hold a serial number twice.
    exec("create table tbl_dup_read as select * from tbl_cur_alm where 0 = 1");
    std::vector<Tolvfm::AlmRecord_t> rows;
    const long csns[] = {5, 2, 5, 3};
    // Stored rows as csn/level: 5/4, 2/1, 5/1, 3/2. The two rows of 5 differ in level, so the
    // sorted cases reveal which one was kept: descending, the first row puts 5 in front, while the
    // second row would put it behind 3.
    const char levels[] = {4, 1, 1, 2};
    for (size_t i = 0; i < 4; ++i) {
        rows.push_back(makeRecord(csns[i], CUR));
        rows.back().setAlmLevel(levels[i]);
    }
    // The rows go to the copied table but are written with the field list of the current alarm
    // log, whose columns the copy has.
    store("tbl_dup_read", CUR, rows);
    struct Case {
        std::list<FieldSortItem_t> items;
        // Limit on the rows read, not on the entries in the index. With 3 the rows 5, 2, 5 use it
        // up, so csn 3 is not reached and two entries remain.
        long max;
        std::list<long> expected;
    } cases[] = {
        {{}, 0, {2, 3, 5}},
        // The first row of 5 (level 4) decides where 5 goes.
        {{FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL)}, 0, {2, 3, 5}},
        {{FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL, true)}, 0, {5, 3, 2}},
        // The second row of 5 counts as a record read.
        {{}, 3, {2, 5}},
    };
    for (const Case& c : cases) {
        QNFMAlarmLogQuery q(CUR);
        std::deque<long> index;
        ASSERT_EQ(
            q.queryIndex(c.items, TargetConditionCode(), c.max, {"tbl_dup_read"}, index, nullptr),
            FMDB_SUCCESS);
        EXPECT_EQ(asList(index), c.expected) << "items " << c.items.size() << " max " << c.max;
    }
}

TEST_F(ReadQueryTest, TwoTablesWithoutSortItemsAppendPerTableInCsnOrder) {
    fill(CUR, 1, 5);
    // Csn 3 is in both tables: indexed once per table.
    std::vector<Tolvfm::AlmRecord_t> evt{makeRecord(3, EVT), makeRecord(1, EVT)};
    store(EVT, EVT, evt);
    QNFMAlarmLogQuery q(CUR);
    // The seed stays in front: without sort items the two tables are appended behind what the
    // index holds. Within a table the order is by csn, so the event rows stored as 3, 1 come out
    // as 1, 3.
    std::deque<long> index{42};
    ASSERT_EQ(q.queryIndex({}, TargetConditionCode(), 0, {CUR, EVT}, index, nullptr), FMDB_SUCCESS);
    EXPECT_EQ(asList(index), (std::list<long>{42, 1, 2, 3, 4, 5, 1, 3}));
}

TEST_F(ReadQueryTest, MaxQueryCountLimitsTheRecordsOverTables) {
    fill(CUR, 1, 30);
    fill(EVT, 101, 30);
    struct Case {
        // 0 means no limit. The limit runs over the tables together: 45 takes all 30 of the first
        // table and 15 of the second. A negative limit still lets one record through.
        long max;
        size_t expected;
    } cases[] = {{0, 60}, {10, 10}, {30, 30}, {45, 45}, {1000, 60}, {-3, 1}};
    for (const Case& c : cases) {
        QNFMAlarmLogQuery q(CUR);
        std::deque<long> index;
        ASSERT_EQ(q.queryIndex({}, TargetConditionCode(), c.max, {CUR, EVT}, index, nullptr),
                  FMDB_SUCCESS);
        EXPECT_EQ(index.size(), c.expected) << "max " << c.max;
        // Tables are read in list order: the first table fills up first.
        for (size_t i = 0; i < index.size(); ++i) {
            // Maps a position to its csn: 0 to 29 are csns 1 to 30, and position 30 is the first
            // event record, 30 + 71 = 101.
            EXPECT_EQ(index[i], i < 30 ? static_cast<long>(i) + 1 : static_cast<long>(i) + 71);
        }
    }
}

TEST_F(ReadQueryTest, ConditionRelationLimit) {
    fill(CUR, 1, 10);
    // The last count accepted and the first one refused.
    for (long n : {250L, 251L}) {
        TargetConditionCode cond;
        // Each value of the IN list counts as one condition: n - 1 levels plus the Csn comparison
        // below give n. The 9s are padding, and the single 1 is there so that some records match
        // and the accepted query returns an index that is not empty.
        std::vector<long> levels(static_cast<size_t>(n - 1), 9);
        levels[0] = 1;
        ASSERT_TRUE(cond.addInCondition("AlmLevel", levels));
        ASSERT_TRUE(cond.addCondition("Csn", TargetConditionCode::OP_GT, 0));
        ASSERT_EQ(cond.getCondCount(), n);
        QNFMAlarmLogQuery q(CUR);
        std::deque<long> index;
        // Clears what earlier queries left in the hooks, so that the statement count below belongs
        // to this query alone.
        sqlaccess::testhooks::reset();
        sqlaccess::testhooks::recordStatements(true);
        long r = q.queryIndex({FieldSortItem_t(1)}, cond, 0, {CUR}, index, nullptr);
        if (n == 250) {
            EXPECT_EQ(r, FMDB_SUCCESS);
            EXPECT_FALSE(index.empty());
        } else {
            EXPECT_EQ(r, FMDB_TOO_MANY_CONDITIONS);
            EXPECT_TRUE(index.empty());
            // The limit is checked before the database is asked: no statement on the table may
            // have been run.
            EXPECT_EQ(sqlaccess::testhooks::countStatements("tbl_cur_alm"), 0);
        }
        sqlaccess::testhooks::recordStatements(false);
    }
}

TEST_F(ReadQueryTest, FilterKeepsOnlyMatchingAlarmsAndMatchesTextLiterally) {
    fill(CUR, 1, 20);
    TargetConditionCode cond;
    // The quotes must not end the SQL text, and % and _ must stand for themselves. The sample
    // records carry this text in ExtendInfo, so only the level condition narrows the result.
    ASSERT_TRUE(cond.addTextCondition("ExtendInfo", TargetConditionCode::OP_LIKE, "'quoted' 50%_"));
    ASSERT_TRUE(cond.addCondition("AlmLevel", TargetConditionCode::OP_EQ, 2));
    QNFMAlarmLogQuery q(CUR);
    std::deque<long> index;
    ASSERT_EQ(q.queryIndex({FieldSortItem_t(1)}, cond, 0, {CUR}, index, nullptr), FMDB_SUCCESS);
    std::list<long> expected;
    for (const Tolvfm::AlmRecord_t& r : stored_[CUR]) {
        if (r.getAlmLevel() == 2)
            expected.push_back(r.getLogId());
    }
    EXPECT_EQ(asList(index), expected);

    TargetConditionCode none;
    // As a wildcard the % would accept any characters between 50 and a later x. Taken literally,
    // no record contains this text.
    ASSERT_TRUE(none.addTextCondition("ExtendInfo", TargetConditionCode::OP_LIKE, "50%x"));
    index.clear();
    ASSERT_EQ(q.queryIndex({}, none, 0, {CUR}, index, nullptr), FMDB_SUCCESS);
    EXPECT_TRUE(index.empty());
}

TEST_F(ReadQueryTest, UserWhoIsNoSuperUserSeesOnlyTheirObjects) {
    fill(CUR, 1, 18);
    exec(
        "create table tbl_user_mos (UserID integer not null, MOid integer not null, "
        "primary key (UserID, MOid))");
    Tolvfm::CFdnManager* fdns = Tolvfm::CFdnManager::instance();
    // The user table holds FDN identifiers, not texts, so the text has to be turned into its
    // identifier first.
    const long ne2 = fdns->GetIntFdn("NE=2");
    exec("insert into tbl_user_mos values (5, " + std::to_string(ne2) + ")");
    // A second user with the same object. If the rows of other users were taken into account, the
    // records of this object could turn up twice for user 5.
    exec("insert into tbl_user_mos values (6, " + std::to_string(ne2) + ")");
    struct Case {
        long user;
        bool super;
        size_t expected;
    } cases[] = {{5, false, 2}, {5, true, 18}, {0, false, 18}, {7, false, 0}};
    // User 5 sees the records of NE=2 only, unless flagged as super user. User 0 is not restricted
    // even without the flag. User 7 has no object assigned and so sees nothing, which is still a
    // success and not an error.
    for (const Case& c : cases) {
        TargetConditionCode cond;
        cond.setUser(c.user, c.super);
        QNFMAlarmLogQuery q(CUR);
        std::deque<long> index;
        ASSERT_EQ(q.queryIndex({FieldSortItem_t(Tolvfm::SORT_ITEM_NEFDN)}, cond, 0, {CUR}, index,
                               nullptr),
                  FMDB_SUCCESS);
        EXPECT_EQ(index.size(), c.expected) << "user " << c.user;
        if (c.expected == 2) {
            // The sample records repeat their network element after nine csns, hence 2 and 11.
            EXPECT_EQ(asList(index), (std::list<long>{2, 11}));
        }
    }
}

TEST_F(ReadQueryTest, ExtensionSortItems) {
    fill(CUR, 1, 30);
    Tolvcommon::ScopedTraceCapture capture;
    // OccurCount (integer slot 14) descending, then Csn.
    std::list<FieldSortItem_t> items{
        FieldSortItem_t(
            Tolvfm::makeExtendSortItemID(Tolvfm::EXTEND_SORT_INT, 0, Tolvfm::ALM_SLOT_OCCUR_COUNT),
            true),
        FieldSortItem_t(Tolvfm::SORT_ITEM_CSN)};
    QNFMAlarmLogQuery q(CUR);
    std::deque<long> index;
    ASSERT_EQ(q.queryIndex(items, TargetConditionCode(), 0, {CUR}, index, nullptr), FMDB_SUCCESS);
    std::vector<Tolvfm::AlmRecord_t> expected = stored_[CUR];
    // Csn as the last criterion leaves no ties, so the plain sort gives one definite order to
    // compare with.
    std::sort(expected.begin(), expected.end(),
              [](const Tolvfm::AlmRecord_t& a, const Tolvfm::AlmRecord_t& b) {
                  if (a.getOccurCount() != b.getOccurCount())
                      return a.getOccurCount() > b.getOccurCount();
                  return a.getLogId() < b.getLogId();
              });
    ASSERT_EQ(index.size(), expected.size());
    for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(index[i], expected[i].getLogId());
    // Shows that the slot number was resolved to the column of that name.
    EXPECT_TRUE(capture->contains("FieldName:OccurCount", 2));

    // A slot without a field definition adds no column; the index is still built.
    index.clear();
    ASSERT_EQ(q.queryIndex({FieldSortItem_t(Tolvfm::makeExtendSortItemID(0, 3, 7))},
                           TargetConditionCode(), 0, {CUR}, index, nullptr),
              FMDB_SUCCESS);
    // The only sort item was skipped, yet all 30 records are indexed: an unknown item costs the
    // order, not the records.
    EXPECT_EQ(index.size(), 30u);
    EXPECT_TRUE(
        capture->contains("createSelectField, QNFMAlarmFieldProp = NULL, continue to sort", 5));
}

TEST_F(ReadQueryTest, FdnSortItemOrdersByTextNotByIdentifier) {
    // Identifiers are handed out z, a, m: the text order differs from theirs.
    std::vector<Tolvfm::AlmRecord_t> recs;
    const char* texts[] = {"ReadSortNE=z", "ReadSortNE=a", "ReadSortNE=m"};
    for (long i = 0; i < 3; ++i) {
        Tolvfm::AlmRecord_t r = makeRecord(i + 1, CUR);
        r.setNEFDN(texts[i]);
        // The identifier has to belong to the text set above, because the query goes from the
        // stored identifier to the text. The text column alone would not decide the order.
        r.setIntExtParam(0, Tolvfm::ALM_SLOT_NEFDN_ID,
                         Tolvfm::CFdnManager::instance()->GetIntFdn(texts[i]));
        recs.push_back(r);
    }
    store(CUR, CUR, recs);
    QNFMAlarmLogQuery q(CUR);
    for (bool descending : {false, true}) {
        std::deque<long> index;
        ASSERT_EQ(q.queryIndex({FieldSortItem_t(Tolvfm::SORT_ITEM_NEFDN, descending)},
                               TargetConditionCode(), 0, {CUR}, index, nullptr),
                  FMDB_SUCCESS);
        // Csns 1, 2, 3 carry z, a, m. Ascending text is a, m, z, hence 2, 3, 1, and descending is
        // the reverse. Sorting by identifiers handed out in that order would give 1, 2, 3 instead.
        EXPECT_EQ(asList(index),
                  descending ? (std::list<long>{1, 3, 2}) : (std::list<long>{2, 3, 1}));
    }
}

TEST_F(ReadQueryTest, StateItemsFollowTheTable) {
    fill(LOG, 1, 10);
    fill(CUR, 101, 10);
    Tolvcommon::ScopedTraceCapture capture;
    QNFMAlarmLogQuery q(LOG);
    std::deque<long> index;
    ASSERT_EQ(q.queryIndex({FieldSortItem_t(Tolvfm::SORT_ITEM_CLEAR_STATE)}, TargetConditionCode(),
                           0, {LOG}, index, nullptr),
              FMDB_SUCCESS);
    // The alarm log does not support the clear state as a sort item. The item is reported in the
    // trace and left out, and the records are indexed all the same.
    EXPECT_EQ(index.size(), 10u);
    EXPECT_TRUE(capture->contains("createSelectField:: table name=tbl_alm_log not supported!", 2));
    // On the current table item 6 reads cleared flag, then clearing operator.
    index.clear();
    ASSERT_EQ(q.queryIndex({FieldSortItem_t(Tolvfm::SORT_ITEM_CLEAR_STATE)}, TargetConditionCode(),
                           0, {CUR}, index, nullptr),
              FMDB_SUCCESS);
    std::vector<Tolvfm::AlmRecord_t> expected = stored_[CUR];
    // Reference order for the two-part key. Records equal in both parts may stand in a different
    // order in the index, which is why the loop below compares the key values and not the csns.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Tolvfm::AlmRecord_t& a, const Tolvfm::AlmRecord_t& b) {
                         if (a.getIsCleared() != b.getIsCleared())
                             return a.getIsCleared() < b.getIsCleared();
                         return a.getClearOperator() < b.getClearOperator();
                     });
    ASSERT_EQ(index.size(), expected.size());
    for (size_t i = 0; i < index.size(); ++i) {
        const Tolvfm::AlmRecord_t& want = expected[i];
        // The table was filled from csn 101, so csn 101 is at position 0.
        const Tolvfm::AlmRecord_t& got = stored_[CUR][static_cast<size_t>(index[i] - 101)];
        EXPECT_EQ(got.getIsCleared(), want.getIsCleared());
        EXPECT_EQ(got.getClearOperator(), want.getClearOperator());
    }
}

TEST_F(ReadQueryTest, SortColumnWithoutBinderIsASelectListNotBuilt) {
    fill(CUR, 1, 5);
    // A log without a field list has no buffer for any column of the SELECT.
    QNFMAlarmLogQuery q("tbl_unregistered_log");
    // The buffers are chosen by the log of the query object, not by the table read, so a known
    // table does not help here. The seed must survive: this failure leaves the index as it was.
    std::deque<long> index{4};
    EXPECT_EQ(q.queryIndex({FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL)}, TargetConditionCode(), 0,
                           {CUR}, index, nullptr),
              FMDB_QUERY_FAIL);
    EXPECT_EQ(index, std::deque<long>{4});
}

TEST_F(ReadQueryTest, FailedReadIsAFailureNotAShortIndex) {
    fill(CUR, 1, 10);
    // Arguments are a piece of the statement text, which matching statement is to fail (here the
    // first), and the error to report.
    sqlaccess::testhooks::failStatement("from tbl_cur_alm", 1, 1555, "disk I/O error");
    QNFMAlarmLogQuery q(CUR);
    std::deque<long> index;
    // A read error must not look like a table with few or no records: the caller gets an error
    // code, and no partial index.
    EXPECT_EQ(q.queryIndex({FieldSortItem_t(1)}, TargetConditionCode(), 0, {CUR}, index, nullptr),
              FMDB_DB_ERROR);
    EXPECT_TRUE(index.empty());
}

TEST_F(ReadQueryTest, StoppingServiceAndMissingConnection) {
    fill(CUR, 1, 3);
    QNFMAlarmLogQuery q(CUR);
    std::deque<long> index;
    // Both ways of reading, by index and by serial number, refuse to work while the service stops.
    // The flag is taken back before the next part, as the stop would otherwise hide the missing
    // connection, which has its own code.
    Tolvfmdb::testhooks::setServiceStopping(true);
    EXPECT_EQ(q.queryIndex({}, TargetConditionCode(), 0, {CUR}, index, nullptr), FMDB_DB_FAIL);
    std::map<long, Tolvfm::AlmRecord_t> found;
    EXPECT_EQ(q.queryByIndexImpl({1}, found, CUR), FMDB_DB_FAIL);
    Tolvfmdb::testhooks::setServiceStopping(false);
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    EXPECT_EQ(q.queryIndex({}, TargetConditionCode(), 0, {CUR}, index, nullptr),
              FMDB_NO_CONNECTION);
    EXPECT_EQ(q.queryByIndexImpl({1}, found, CUR), FMDB_NO_CONNECTION);
    EXPECT_TRUE(index.empty());
    EXPECT_TRUE(found.empty());
}

// Captures traces and turns the service to stopping at the index query's
// SELECT trace: after every stop check made before the first row.
class StopAtSelectSink : public Tolvcommon::CaptureSink {
  public:
    // The base class stores the text first, so the test can still search this sink afterwards.
    // Setting the flag from inside the trace call hits the moment between the SELECT and the first
    // row without a second thread or a wait.
    void write(int level, int module, const std::string& text) override {
        CaptureSink::write(level, module, text);
        if (text.find("QNFMAlarmLogQuery::queryIndex(tbl_cur_alm) , sql:") != std::string::npos)
            Tolvfmdb::testhooks::setServiceStopping(true);
    }
};

TEST_F(ReadQueryTest, ServiceStoppingWhileRowsAreReadEndsAfterTheRecord) {
    fill(CUR, 1, 3);
    Tolvcommon::ScopedTraceCapture levels;
    auto sink = std::make_shared<StopAtSelectSink>();
    // Set after the scoped capture, so that the traces of the query go to the sink that stops the
    // service and can be searched there.
    Tolvcommon::TraceClient::Instance()->setSink(sink);
    QNFMAlarmLogQuery q(CUR);
    std::deque<long> index;
    EXPECT_EQ(q.queryIndex({}, TargetConditionCode(), 0, {CUR}, index, nullptr), FMDB_DB_FAIL);
    Tolvfmdb::testhooks::setServiceStopping(false);
    // The trace proves that the stop was noticed in the reading loop and not by a check at the
    // start of the query.
    EXPECT_TRUE(sink->hasExact("QNFMAlarmLogQuery::queryIndex_2, the system is stopping!", 5));
    // Rows were already being read, but nothing of them reaches the caller's index.
    EXPECT_TRUE(index.empty());
}

TEST_F(ReadQueryTest, BufferedRecordCap) {
    fill(CUR, 1, 5);
    // Stands for other queries running at the same time. It has the same counter name as the one
    // passed to the query, so both count towards one limit.
    Tolvfm::CFMCounter others(Tolvfmdb::COUNTER_ALM_ON_QUERY);
    others.addCount(QNFMAlarmLogQuery::MAX_QUERY_BUFFER - 5);
    QNFMAlarmLogQuery q(CUR);
    {
        Tolvfm::CFMCounter mine(Tolvfmdb::COUNTER_ALM_ON_QUERY);
        std::deque<long> index;
        // 90,000,000 itself is accepted.
        EXPECT_EQ(q.queryIndex({}, TargetConditionCode(), 0, {CUR}, index, &mine), FMDB_SUCCESS);
        // The query adds one per record to the counter it is given: 89,999,995 held by the others
        // plus 5 is exactly the limit.
        EXPECT_EQ(mine.getCount(), 5);
    }
    // The others now hold 89,999,996. Five more records would make 90,000,001, one too many.
    others.addCount(1);
    Tolvfm::CFMCounter mine(Tolvfmdb::COUNTER_ALM_ON_QUERY);
    std::deque<long> index;
    EXPECT_EQ(q.queryIndex({}, TargetConditionCode(), 0, {CUR}, index, &mine),
              FMDB_QUERY_BUFFER_FULL);
}

// ---- reads by serial number ----

TEST_F(ReadQueryTest, RecordsComeBackAsStoredInOrderWithDuplicatesAndMissing) {
    fill(CUR, 1, 450);
    QNFMAlarmLogQuery q(CUR);
    // The answer has one record per entry asked for, in the same order: out of sequence, 3 twice,
    // and 9999, which is not stored.
    std::list<long> csns{450, 3, 3, 9999, 1, 201, 200};
    std::list<Tolvfm::AlmRecord_t> records;
    ASSERT_EQ(q.getAlmsByCsns(csns, records, CUR), FMDB_SUCCESS);
    ASSERT_EQ(records.size(), csns.size());
    auto it = records.begin();
    for (long csn : csns) {
        const Tolvfm::AlmRecord_t& r = *it++;
        // A serial number that is not found still gets a record, empty except for its number, so
        // that the positions of request and answer stay aligned.
        if (csn == 9999) {
            Tolvfm::AlmRecord_t missing;
            missing.setLogId(9999);
            expectSameRecord(r, missing);
        } else {
            expectSameRecord(r, stored_[CUR][static_cast<size_t>(csn - 1)]);
        }
    }
}

TEST_F(ReadQueryTest, FdnTextsAreResolvedFromIdentifiers) {
    // The FDN text columns hold something else: the identifiers win.
    std::vector<Tolvfm::AlmRecord_t> recs{makeRecord(1, CUR)};
    store(CUR, CUR, recs);
    exec("update tbl_cur_alm set FDN = 'stale', NEFDN = 'stale' where Csn = 1");
    QNFMAlarmLogQuery q(CUR);
    std::list<Tolvfm::AlmRecord_t> records;
    ASSERT_EQ(q.getAlmsByCsns({1}, records, CUR), FMDB_SUCCESS);
    ASSERT_EQ(records.size(), 1u);
    // The vector still holds the original texts, while both columns now read stale. Only the
    // identifiers can lead back to them.
    EXPECT_EQ(records.front().getFDN(), recs[0].getFDN());
    EXPECT_EQ(records.front().getNEFDN(), recs[0].getNEFDN());
    EXPECT_EQ(records.front().getIntFDN(),
              Tolvfm::CFdnManager::instance()->GetIntFdn(recs[0].getFDN()));
}

TEST_F(ReadQueryTest, StatementsOf200SerialNumbers) {
    fill(CUR, 1, 450);
    struct Case {
        long count;
        int statements;
    } cases[] = {{0, 0}, {1, 1}, {200, 1}, {201, 2}, {450, 3}};
    for (const Case& c : cases) {
        std::list<long> csns;
        for (long i = 1; i <= c.count; ++i) csns.push_back(i);
        QNFMAlarmLogQuery q(CUR);
        std::map<long, Tolvfm::AlmRecord_t> found;
        sqlaccess::testhooks::recordStatements(true);
        EXPECT_EQ(q.queryByIndexImpl(csns, found, CUR), FMDB_SUCCESS);
        EXPECT_EQ(sqlaccess::testhooks::countStatements("Csn in ( "), c.statements) << c.count;
        sqlaccess::testhooks::recordStatements(false);
        // Forgets the statements recorded so far, which would otherwise be added to the count of
        // the next case.
        sqlaccess::testhooks::reset();
        EXPECT_EQ(static_cast<long>(found.size()), c.count);
    }
}

TEST_F(ReadQueryTest, FailedSecondStatementReportsTheReadFailure) {
    fill(CUR, 1, 450);
    sqlaccess::testhooks::failStatement("Csn in ( ", 2, 1555, "disk I/O error");
    std::list<long> csns;
    for (long i = 1; i <= 450; ++i) csns.push_back(i);
    QNFMAlarmLogQuery q(CUR);
    std::map<long, Tolvfm::AlmRecord_t> found;
    EXPECT_EQ(q.queryByIndexImpl(csns, found, CUR), FMDB_DB_ERROR);
    // Records of the first block stay in the map. The read ends at the failed block: had the third
    // one been run, its 50 records would be here too.
    EXPECT_EQ(found.size(), 200u);
    std::list<Tolvfm::AlmRecord_t> records;
    // The failure has to be armed again for the second call. That form hands out nothing on an
    // error, where the map form keeps what it has read.
    sqlaccess::testhooks::failStatement("Csn in ( ", 2, 1555, "disk I/O error");
    EXPECT_EQ(q.getAlmsByCsns(csns, records, CUR), FMDB_DB_ERROR);
    EXPECT_TRUE(records.empty());
}

TEST_F(ReadQueryTest, FailureMapFormListsSerialNumbersNotRead) {
    fill(CUR, 1, 5);
    fill(EVT, 11, 5);
    QNFMAlarmLogQuery q(CUR);
    std::list<Tolvfm::AlmRecord_t> records;
    std::map<long, std::list<long>> failures;
    // 7 and 99 are looked for in tables that do not hold them. The request below mixes the tables
    // on purpose: the records have to follow the request, not the grouping by table.
    std::map<std::string, std::list<long>> tables{{CUR, {2, 4, 7}}, {EVT, {12, 99}}};
    ASSERT_EQ(q.queryByIndex({12, 2, 7, 4, 99}, records, tables, failures), FMDB_SUCCESS);
    std::list<long> got;
    for (const Tolvfm::AlmRecord_t& r : records) got.push_back(r.getLogId());
    EXPECT_EQ(got, (std::list<long>{12, 2, 4}));
    // Serial numbers not found are listed under their error code, and the call itself still
    // succeeds. The records have no placeholders in this form.
    EXPECT_EQ(failures, (std::map<long, std::list<long>>{{FMDB_RECORD_NOT_QUERIED, {7, 99}}}));
}

TEST_F(ReadQueryTest, MapFormRetriesAndCountsWhatWasFound) {
    fill(CUR, 1, 5);
    fill(EVT, 11, 5);
    QNFMAlarmLogQuery q(CUR);
    std::map<std::string, std::list<long>> tables{{CUR, {1, 2}}, {EVT, {11, 12}}};
    {
        std::map<long, Tolvfm::AlmRecord_t> records;
        EXPECT_EQ(q.queryByIndex({1, 2, 11, 12}, records, tables), FMDB_SUCCESS);
        EXPECT_EQ(records.size(), 4u);
    }
    {
        std::map<long, Tolvfm::AlmRecord_t> records;
        // The event table does hold 13, but the table map does not list it, and only the map
        // decides what is read. Four found for five asked is a partial result.
        EXPECT_EQ(q.queryByIndex({1, 2, 11, 12, 13}, records, tables), FMDB_PARTLY_DONE);
    }
    {
        std::map<long, Tolvfm::AlmRecord_t> records;
        // Nothing found counts as a failure, even if nothing was asked for.
        EXPECT_EQ(q.queryByIndex({}, records, {}), FMDB_DB_FAIL);
    }
    {
        // The event table fails every time: three attempts, pauses of 1 s and 2 s.
        TolvCommonUtils::ScopedRecordingSleeper sleeper;
        // The last argument keeps the failure going. With a single failure the second attempt
        // would succeed and there would be one pause only.
        sqlaccess::testhooks::failStatement("from tbl_event_log", 1, 1555, "disk I/O error", -1);
        std::map<long, Tolvfm::AlmRecord_t> records;
        EXPECT_EQ(q.queryByIndex({1, 2, 11, 12}, records, tables), FMDB_PARTLY_DONE);
        // The records of the current table are kept although the other table never answered.
        EXPECT_EQ(records.size(), 2u);
        EXPECT_EQ(sleeper.pauses(), (std::vector<unsigned long>{1000, 2000}));
    }
}

TEST_F(ReadQueryTest, NotFoundListForm) {
    fill(CUR, 1, 5);
    QNFMAlarmLogQuery q(CUR);
    std::list<Tolvfm::AlmRecord_t> records;
    std::list<long> notFound;
    // Unlike the form with a failure map, a missing serial number changes the return code here,
    // and 8 is left out of the records.
    EXPECT_EQ(q.queryByIndex({3, 8, 1}, records, notFound, CUR), FMDB_PARTLY_DONE);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(notFound, std::list<long>{8});
    // Emptied so that the checks after the second call see its results only.
    records.clear();
    notFound.clear();
    EXPECT_EQ(q.queryByIndex({3, 1}, records, notFound, CUR), FMDB_SUCCESS);
    EXPECT_TRUE(notFound.empty());
}

TEST_F(ReadQueryTest, MaskedLogGivesClearedRecordsClearOperatorMinus2) {
    // The fixture does not create this table.
    createTable(Tolvfmdb::TBL_MASK_ALM, Tolvfmdb::TBL_MASK_ALM);
    std::vector<Tolvfm::AlmRecord_t> stored = makeRecords(1, 6, Tolvfmdb::TBL_MASK_ALM);
    store(Tolvfmdb::TBL_MASK_ALM, Tolvfmdb::TBL_MASK_ALM, stored);
    QNFMAlarmLogQuery q(Tolvfmdb::TBL_MASK_ALM);
    std::list<Tolvfm::AlmRecord_t> records;
    ASSERT_EQ(q.getAlmsByCsns({1, 2, 3, 4, 5, 6}, records, Tolvfmdb::TBL_MASK_ALM), FMDB_SUCCESS);
    auto s = stored.begin();
    for (const Tolvfm::AlmRecord_t& r : records) {
        // Cleared records come back with -2 in place of the stored operator, the others with the
        // operator as stored. Both sequences run in step because the records are returned in the
        // order asked for, which is the order stored.
        EXPECT_EQ(r.getClearOperator(), s->getIsCleared() == 1 ? -2 : s->getClearOperator());
        ++s;
    }
}

TEST_F(ReadQueryTest, AlarmLogPresetsMissingRecords) {
    fill(LOG, 1, 2);
    QNFMAlarmLogQuery q(LOG);
    std::list<Tolvfm::AlmRecord_t> records;
    ASSERT_EQ(q.getAlmsByCsns({2, 77}, records, LOG), FMDB_SUCCESS);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.back().getLogId(), 77);
    // A record missing from the alarm log is not left empty, as it is for the current table:
    // category, cleared and confirmed are set to 1, so a caller cannot tell by these fields that
    // 77 was not found.
    EXPECT_EQ(records.back().getCategory(), 1);
    EXPECT_EQ(records.back().getIsCleared(), 1);
    EXPECT_EQ(records.back().getIsConfirmed(), 1);
}

}  // namespace
}  // namespace readtest
