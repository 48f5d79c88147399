// Failed statements during set-up: the failure line and trace instead of the
// success line, the drivers' error naming the tables once every step ran, a
// table kept without its index until a later run builds it, the seed of
// tbl_fm_id tried again on the next run, and connectDatabase.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CFMDBInit.h"
#include "dbcommon/TestHooks.h"
#include "schema/schema_fixture.h"
#include "sqlaccess/TestHooks.h"

using namespace schematest;
namespace hooks = sqlaccess::testhooks;

namespace {

// The driver's error text, or "" when it threw none.
template <class F>
std::string driverError(F driver) {
    // The text is copied into the returned string before the exception object is destroyed. Only
    // std::runtime_error and its subclasses are turned into text; anything else passes through and
    // fails the calling test.
    try {
        driver();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// One statement made to fail, and what the driver must then report. A null trace means that the
// level 5 trace is not checked. lastTable has to differ from the failing table, which is why the
// dev_csn row names tbl_alm_correlated_id where the other createTables rows name tbl_max_devcsn.
struct FailedCreate {
    const char* name;
    const char* statement;  // the statement that fails
    void (*driver)();
    const char* table;      // whose failure line is written
    const char* trace;      // level 5
    const char* error;      // the driver's error
    const char* lastTable;  // created by the driver's last step all the same
};

void PrintTo(const FailedCreate& c, std::ostream* os) {
    *os << c.name;
}

// The " (" after a table name closes it, so the text cannot also fit a longer name with the same
// beginning. In the index row the statement names the index, but the failure line and the error
// name its table, tbl_alm_redefine.
const FailedCreate kFailedCreates[] = {
    {"table", "create table tbl_user_info (", &CFMDBInit::createTables, "tbl_user_info",
     "CreateTable tbl_user_info", "CFMDBInit::createTables: tables not created: tbl_user_info",
     "tbl_max_devcsn"},
    {"index", "create index IDX_REDEFINE", &CFMDBInit::createTables, "tbl_alm_redefine",
     "CreateIndex IDX_REDEFINE", "CFMDBInit::createTables: tables not created: tbl_alm_redefine",
     "tbl_max_devcsn"},
    {"alarm_table", "create table tbl_event_log (", &CFMDBInit::createTables, "tbl_event_log",
     "createEventTable, create event table failed!",
     "CFMDBInit::createTables: tables not created: tbl_event_log", "tbl_max_devcsn"},
    {"id_map", "create table tbl_id_map_AlarmType (", &CFMDBInit::createTables,
     "tbl_id_map_AlarmType", "CreateTable tbl_id_map_AlarmType",
     "CFMDBInit::createTables: tables not created: tbl_id_map_AlarmType", "tbl_max_devcsn"},
    {"dev_csn", "create table tbl_max_devcsn (", &CFMDBInit::createTables, "tbl_max_devcsn",
     nullptr, "CFMDBInit::createTables: tables not created: tbl_max_devcsn",
     "tbl_alm_correlated_id"},
    {"message", "create table tbl_SysCfg (", &CFMDBInit::createTablesMsg, "tbl_SysCfg",
     "CreateTable tbl_SysCfg", "CFMDBInit::createTablesMsg: tables not created: tbl_SysCfg",
     "tbl_AlmStateRegInfo"},
};

class FailedCreation : public testing::TestWithParam<FailedCreate> {};

TEST_P(FailedCreation, WritesTheFailureLineAndTheDriverThrowsAtTheEnd) {
    const FailedCreate& c = GetParam();
    SchemaDb s(kSecond);
    hooks::failStatement(c.statement, 1, 1, "disk full");
    // Level 2 is where the success trace must be missing, level 5 where the failure trace must
    // appear, so both are captured.
    Tolvcommon::ScopedTraceCapture traces({2, 5});
    std::string error;
    Console console = captureConsole([&] { error = driverError(c.driver); });
    EXPECT_EQ(error, c.error);
    // Equality, not a search: one failed statement may write one failure line and nothing else to
    // the error stream.
    EXPECT_EQ(console.err, failureLine(c.table));
    EXPECT_EQ(console.out.find(successLine(c.table)), std::string::npos);
    EXPECT_FALSE(traces->contains("Create table \"" + std::string(c.table) + "\"", 2));
    if (c.trace) {
        EXPECT_TRUE(traces->hasExact(c.trace, 5));
    }
    // Shows that the driver went on after the failure and threw only when its later steps had run.
    EXPECT_TRUE(Tolvfmdb::CFMDBTools::IsTableExist(c.lastTable));
}

INSTANTIATE_TEST_SUITE_P(Statements, FailedCreation, testing::ValuesIn(kFailedCreates),
                         [](const testing::TestParamInfo<FailedCreate>& i) {
                             return std::string(i.param.name);
                         });

// An index that cannot be built leaves its table, rows and all: each run
// writes the failure line until the index can be built, and that run builds
// it. Index names are one name space per database on both engines, so
// another table's index named UserID takes tbl_remote_notify's name.
TEST(FailedIndex, KeepsTheTableWithItsRowsAndALaterRunBuildsTheIndex) {
    SchemaDb s(kSecond);
    s.db().exec("create table other_t (UserID integer)");
    s.db().exec("create index UserID on other_t (UserID)");
    Tolvcommon::ScopedTraceCapture traces({5});
    for (int run = 1; run <= 2; ++run) {
        std::string error;
        Console console = captureConsole([&] { error = driverError(&CFMDBInit::createTables); });
        EXPECT_EQ(error, "CFMDBInit::createTables: tables not created: tbl_remote_notify") << run;
        EXPECT_EQ(console.err, failureLine("tbl_remote_notify")) << run;
        EXPECT_EQ(console.out.find(successLine("tbl_remote_notify")), std::string::npos) << run;
        ASSERT_TRUE(Tolvfmdb::CFMDBTools::IsTableExist("tbl_remote_notify")) << run;
        if (run == 1)
            s.db().exec("insert into tbl_remote_notify (UserID, CondInfo) values (7, 'c')");
    }
    EXPECT_TRUE(traces->hasExact("CreateIndex UserID", 5));

    s.db().exec("drop index UserID");
    std::string error;
    Console third = captureConsole([&] { error = driverError(&CFMDBInit::createTables); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(third.err, "");
    EXPECT_TRUE(s.hasIndex("tbl_remote_notify", "UserID"));
    EXPECT_EQ(s.count("select count(*) from tbl_remote_notify where UserID = 7"), 1);
}

TEST(FailedSeed, DropsTheEmptyTableSoTheNextRunSeedsIt) {
    SchemaDb s(kOracle);
    hooks::failStatement("insert into tbl_fm_id", 1, 1, "disk full");
    Tolvcommon::ScopedTraceCapture traces({5});
    // Called directly and without driverError: this function reports a failed seed by its failure
    // line and trace, and an exception would fail the test.
    Console first = captureConsole([] { CFMDBInit::createFMIdTable(); });
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, failureLine("tbl_fm_id"));
    EXPECT_TRUE(traces->hasExact("CFMDBInit::createFMIdTable", 5));
    EXPECT_FALSE(Tolvfmdb::CFMDBTools::IsTableExist("tbl_fm_id"));

    Console second = captureConsole([] { CFMDBInit::createFMIdTable(); });
    EXPECT_EQ(second.out, successLine("tbl_fm_id"));
    // A table left behind empty would give 0 here; the next line then compares the contents of the
    // rows as well.
    EXPECT_EQ(s.count("select count(*) from tbl_fm_id"), 5);
    EXPECT_EQ(fmIdRows(s), initialFmIdRows());
}

TEST(ConnectDatabase, ThrowsWhenThePoolCannotBeOpened) {
    SchemaDb s(kSecond);
    // A result other than 0 stands for a pool that did not open; connectDatabase must turn it into
    // an exception.
    Tolvfmdb::testhooks::setInitResult(33002);
    try {
        CFMDBInit::connectDatabase();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Init kelt db config fail!");
    }
    EXPECT_EQ(Tolvfmdb::testhooks::lastInitArgument(), 1);
    // Back to 0, so that the second call takes the successful path and later tests do not inherit
    // the failure.
    Tolvfmdb::testhooks::setInitResult(0);
    EXPECT_NO_THROW(CFMDBInit::connectDatabase());
}

}  // namespace
