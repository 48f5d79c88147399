// The attribute update: defined columns only, every value bound, integers
// parsed strictly, texts cut at whole characters, chunk failures listed.
#include <trace/TraceCapture.h>

#include "QNFMAlarmLogUpdater.h"
#include "store/write_test_support.h"

namespace {

using writetest::TABLE;
using writetest::WriteDbTest;

// Both the counting and the failure hook match on this text. Its leading blank belongs to it,
// since the updater's statements begin with one, as the exact text expected further down shows.
const char* const UPDATE = " update tbl_alm_log_1 set ";

// A case runs against serial numbers 1 to 500, stored with para1 = 0 and ExtendInfo = 'loc', so a
// condition such as "para1 <> 0" with 0 rows shows that nothing was written.
struct UpdateCase {
    const char* name;
    // Keys compare by case, so "DevCsn" and "devcsn" are two entries here although they name one
    // column; the cases of a column given twice depend on that.
    std::map<std::string, std::string> attrs;
    std::list<long> csns;
    int failNth;  // this statement of the update fails (0: none)
    long result;
    // Statements sent, a failing one included; 0 means the update was refused before any SQL ran.
    int statements;
    std::list<long> failed;  // under 33033
    std::string stored;      // a condition that the changed rows meet
    // For a refused update the condition describes what a wrong write would have left, and 0 rows
    // are expected to meet it.
    long storedRows;
};

class UpdaterTest : public WriteDbTest {
  protected:
    void SetUp() override {
        WriteDbTest::SetUp();
        storeRange(1, 500);
    }
};

// A chunk holds 201 serial numbers. With 450 of them and the second statement failing, 1 to 201
// stay updated, 202 to 450 (249 numbers) are listed as failed, and the third chunk is never sent:
// two statements in all. The empty map fails by itself on its first statement, so all 202 numbers
// are listed after one statement.
TEST_F(UpdaterTest, ColumnsValuesAndChunksAsOneTable) {
    // Exactly the 250 bytes that DevRootID takes: stored whole, and also what remains when one
    // more byte is appended.
    const std::string root250(250, 'r');
    // A cut at byte 250 would keep the first byte of the two-byte character and lose the second,
    // so the whole character goes and 249 bytes are stored.
    const std::string cutAcross = std::string(249, 'a') + "\xC3\xA9";  // 251 bytes
    // Stored as it stands because it is bound. The condition that looks for it is spliced into SQL
    // text, so there the quote has to be doubled.
    const std::string hostile = "x'; drop table tbl_alm_log_1; --";
    const std::list<long> two = {1, 2};
    const UpdateCase cases[] = {
        {"integer and text columns, any case",
         {{"PARA1", "-5"}, {"extendinfo", "new place"}, {"ListID", "+77"}},
         two,
         0,
         FMDB_SUCCESS,
         1,
         {},
         "para1 = -5 and ExtendInfo = 'new place' and ListID = 77",
         2},
        {"text as long as its column",
         {{"DevRootID", root250}},
         two,
         0,
         FMDB_SUCCESS,
         1,
         {},
         "DevRootID = '" + root250 + "'",
         2},
        {"text a byte longer",
         {{"DevRootID", root250 + "s"}},
         two,
         0,
         FMDB_SUCCESS,
         1,
         {},
         "DevRootID = '" + root250 + "'",
         2},
        {"multi-byte character across the cut",
         {{"DevRootID", cutAcross}},
         two,
         0,
         FMDB_SUCCESS,
         1,
         {},
         "DevRootID = '" + std::string(249, 'a') + "'",
         2},
        {"empty text stores NULL",
         {{"ExtendInfo", ""}},
         two,
         0,
         FMDB_SUCCESS,
         1,
         {},
         "ExtendInfo is null",
         2},
        {"quote and SQL stored literally",
         {{"ExtendInfo", hostile}},
         two,
         0,
         FMDB_SUCCESS,
         1,
         {},
         "ExtendInfo = 'x''; drop table tbl_alm_log_1; --'",
         2},
        {"column without definition",
         {{"para1", "1"}, {"NoSuchColumn", "1"}},
         two,
         0,
         FMDB_DB_FAIL,
         0,
         {},
         "para1 = 1",
         0},
        {"non-decimal integer",
         {{"para1", "12abc"}},
         two,
         0,
         FMDB_DB_FAIL,
         0,
         two,
         "para1 = 12",
         0},
        {"blank before an integer",
         {{"para1", " 12"}},
         two,
         0,
         FMDB_DB_FAIL,
         0,
         two,
         "para1 = 12",
         0},
        {"integer beyond a long",
         {{"para1", "99999999999999999999"}},
         two,
         0,
         FMDB_DB_FAIL,
         0,
         two,
         "para1 <> 0",
         0},
        // One column twice, in two cases: refused whole on either engine.
        {"integer column twice",
         {{"DevCsn", "11"}, {"devcsn", "22"}},
         two,
         0,
         FMDB_DB_FAIL,
         0,
         two,
         "DevCsn in (11, 22)",
         0},
        {"text column twice, beside another column",
         {{"EXTENDINFO", "a"}, {"ExtendInfo", "b"}, {"para1", "4"}},
         two,
         0,
         FMDB_DB_FAIL,
         0,
         two,
         "ExtendInfo in ('a', 'b') or para1 = 4",
         0},
        // Refused, with no serial number to list: the failure map gets no entry.
        {"non-decimal integer, no serial numbers",
         {{"para1", "x"}},
         {},
         0,
         FMDB_DB_FAIL,
         0,
         {},
         "para1 <> 0",
         0},
        {"empty map", {}, csnRange(1, 202), 0, FMDB_DB_FAIL, 1, csnRange(1, 202), "", 0},
        {"no serial numbers", {{"para1", "3"}}, {}, 0, FMDB_SUCCESS, 0, {}, "para1 = 3", 0},
        {"second of three chunks failing",
         {{"para1", "3"}},
         csnRange(1, 450),
         2,
         FMDB_DB_FAIL,
         2,
         csnRange(202, 249),
         "para1 = 3",
         201},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases overwrite the same rows, so each starts from freshly stored ones; otherwise para1
        // = 3 from one case could be counted in the next.
        exec(std::string("delete from ") + TABLE);
        storeRange(1, 500);
        recordStatements();
        // Armed only after recordStatements(), which resets the hooks first.
        if (c.failNth)
            sqlaccess::testhooks::failStatement(UPDATE, c.failNth, 1205, "deadlock");
        const long guards = guardsTaken();
        // New for each case, because the updater appends to the map it is given.
        std::map<long, std::list<long>> failures;
        EXPECT_EQ(QNFMAlarmLogUpdater().setAlarmAttribute(Tolvfm::AlarmAttribute_t(c.csns, c.attrs),
                                                          failures, TABLE),
                  c.result);
        EXPECT_EQ(statements(UPDATE), c.statements);
        sqlaccess::testhooks::reset();
        // The update takes no table operation guard, whether it succeeds or fails.
        EXPECT_EQ(guardsTaken(), guards);
        // Left empty when no serial number is expected, so an entry holding an empty list would
        // fail the comparison too. An undefined column is such a case: the update fails, yet lists
        // nothing.
        std::map<long, std::list<long>> expectedFailures;
        if (!c.failed.empty())
            expectedFailures[FMDB_UPDATE_FAIL] = c.failed;
        EXPECT_EQ(failures, expectedFailures);
        // An empty condition would make rowsWhere() count the whole table.
        if (!c.stored.empty()) {
            EXPECT_EQ(rowsWhere(c.stored), c.storedRows);
        }
        // Whatever the outcome, no row is added or removed.
        EXPECT_EQ(rowsWhere(), 500);
    }
}

// In the order of the map ("PARA2" before "extendinfo"), by the definitions' names.
TEST_F(UpdaterTest, StatementNamesTheDefinedColumnsInOrder) {
    // Starts after SetUp has stored its rows, so their inserts are not in the list compared below.
    recordStatements();
    std::map<long, std::list<long>> failures;
    EXPECT_EQ(QNFMAlarmLogUpdater().setAlarmAttribute(
                  Tolvfm::AlarmAttribute_t({3, 4}, {{"PARA2", "1"}, {"extendinfo", "x"}}), failures,
                  TABLE),
              FMDB_SUCCESS);
    // The whole list is compared, so this also checks that two serial numbers go out in one
    // statement. Bind names are numbered in map order: para2 gets :v1, ExtendInfo :v2.
    EXPECT_EQ(sqlaccess::testhooks::recordedStatements(),
              std::vector<std::string>{
                  " update tbl_alm_log_1 set para2 = :v1,ExtendInfo = :v2 where  Csn in (3,4)"});
}

TEST_F(UpdaterTest, TracesOfCutValuesAndFailedChunks) {
    Tolvcommon::ScopedTraceCapture cap({5});
    std::map<long, std::list<long>> failures;
    QNFMAlarmLogUpdater updater;
    const std::string cutAcross = std::string(249, 'a') + "\xC3\xA9";
    EXPECT_EQ(updater.setAlarmAttribute(Tolvfm::AlarmAttribute_t({1}, {{"DevRootID", cutAcross}}),
                                        failures, TABLE),
              FMDB_SUCCESS);
    // The length traced is the one after the cut, 249, not the 251 bytes passed in.
    EXPECT_TRUE(cap->hasExact(
        "QNFMAlarmLogUpdater::setAlarmAttribute, too long:249," + std::string(249, 'a'), 5));
    EXPECT_EQ(updater.setAlarmAttribute(Tolvfm::AlarmAttribute_t({1}, {{"Nothing", "1"}}), failures,
                                        TABLE),
              FMDB_DB_FAIL);
    EXPECT_TRUE(cap->hasExact("QNFMAlarmLogUpdater::setAlarmAttribute pProp is NULL !!", 5));
    EXPECT_EQ(
        updater.setAlarmAttribute(
            Tolvfm::AlarmAttribute_t({1}, {{"DevCsn", "11"}, {"devcsn", "22"}}), failures, TABLE),
        FMDB_DB_FAIL);
    EXPECT_TRUE(cap->hasExact("QNFMAlarmLogUpdater::setAlarmAttribute, column twice:DevCsn", 5));
    // The refusal of the doubled column has listed serial number 1; left in, it would make the
    // final list 1, 1, 2.
    failures.clear();
    // The count starts here: the update that already ran at the top of this test does not use up
    // the 1.
    sqlaccess::testhooks::failStatement(UPDATE, 1, 1205, "deadlock");
    EXPECT_EQ(
        updater.setAlarmAttribute(Tolvfm::AlarmAttribute_t({1}, {{"para1", "1"}}), failures, TABLE),
        FMDB_DB_FAIL);
    // The trace shows the statement with its bind name, not the value bound to it.
    EXPECT_TRUE(
        cap->hasExact("QNFMAlarmLogUpdater::setAlarmAttribute,szSql: update "
                      "tbl_alm_log_1 set para1 = :v1 where  Csn in (1) failed",
                      5));
    EXPECT_TRUE(
        cap->hasExact("QNFMAlarmLogUpdater::setAlarmAttribute: database error 1205: deadlock", 5));
    // Failure maps are appended to.
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    EXPECT_EQ(
        updater.setAlarmAttribute(Tolvfm::AlarmAttribute_t({2}, {{"para1", "1"}}), failures, TABLE),
        FMDB_DB_FAIL);
    // 1 comes from the failed statement, 2 from the call that got no connection: both kinds of
    // failure go under the same key, in call order.
    EXPECT_EQ(failures[FMDB_UPDATE_FAIL], (std::list<long>{1, 2}));
}

}  // namespace
