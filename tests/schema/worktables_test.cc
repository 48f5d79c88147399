// Work tables: their names per dialect and setting, the policy of each
// creator towards a table that exists, one creation under concurrent first
// calls, a failed first creation tried again, a failed index that keeps its
// table, and the scope guard's modes.
#include <gtest/gtest.h>

#include <thread>

#include "CFMDBInit.h"
#include "CFMTempTableGuard.h"
#include "CFMTempTableNames.h"
#include "schema/expected_schema.h"
#include "schema/schema_fixture.h"
#include "sqlaccess/TestHooks.h"
#include "support/ChildProcess.h"

using namespace schematest;
using Tolvfm::CFMTempTableNames;
namespace hooks = sqlaccess::testhooks;

namespace {

using Getter = void (*)(std::string&);

// Pairs a getter with the table it must name. The base carries no database prefix, so each naming
// case can put its own in front.
struct GetterCase {
    Getter get;
    const char* base;
};

// One child process walks this whole list, so each getter makes its first call there and creates
// its own table.
const GetterCase kGetters[] = {
    {&CFMTempTableNames::getAlmLogTmpTableForClear, "tbl_log_clear_tmp"},
    {&CFMTempTableNames::getAlmLogTmpTableForChange, "tbl_log_change_tmp"},
    {&CFMTempTableNames::getAlmLogTmpTableForAck, "tbl_log_ack_tmp"},
    {&CFMTempTableNames::getAlmExpTmpTblForUpdate, "tbl_alm_exp_tmp"},
    {&CFMTempTableNames::getAlmLogTmpTableForDel, "tbl_log_del_tmp"},
    {&CFMTempTableNames::getTmpTableForDump, "tbl_dump_del_tmp"},
    {&CFMTempTableNames::getTmpTableForFDNIDUpdate, "tbl_fdnid_update_tmp"},
    {&CFMTempTableNames::getCurAlmTmpTableForDel, "tbl_cur_alm_for_del_tmp"},
};

// The getters answer through a reference. Starting from an empty string for each call means a name
// can't be left over from an earlier getter.
std::string nameFrom(Getter get) {
    std::string name;
    get(name);
    return name;
}

// One dialect and setting, with the text that must stand before each base name.
struct NamingCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other cases.
    const char* name;
    Dialect dialect;
    // Holds the separating dots too, so prefix and base simply join: "kelt_tmpdb.." and
    // "tbl_log_ack_tmp" give "kelt_tmpdb..tbl_log_ack_tmp". Empty means the bare base name.
    const char* prefix;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the bytes of the struct.
void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << c.name;
}

// Only the second dialect with the setting expects a prefix. The Oracle case expects bare names
// although the setting is there.
const NamingCase kNaming[] = {
    {"oracle_with_setting", kOracle, ""},
    {"second_with_setting", kSecondTmp, "kelt_tmpdb.."},
    {"second_without_setting", kSecond, ""},
};

// Holds no database of its own: each test makes its SchemaDb inside the child process.
class WorkTableNames : public testing::TestWithParam<NamingCase> {};

TEST_P(WorkTableNames, FollowTheDialectAndTheSetting) {
    const NamingCase c = GetParam();
    // A getter keeps its name for the life of the process. Run in one process, the second case
    // would get the names cached by the first, so each case needs a fresh child.
    testsupport::inChildProcess([c] {
        // Has to stand before the first getter call, because that call creates the table as well
        // as naming it.
        SchemaDb s(c.dialect);
        for (const GetterCase& g : kGetters) {
            const std::string expected = std::string(c.prefix) + g.base;
            EXPECT_EQ(nameFrom(g.get), expected);
            // Looked up under the full name, prefix included, so a table created in the wrong
            // database doesn't pass.
            EXPECT_TRUE(Tolvfmdb::CFMDBTools::IsTableExist(expected)) << expected;
            EXPECT_EQ(nameFrom(g.get), expected);  // the cached name
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkTableNames, testing::ValuesIn(kNaming),
                         [](const testing::TestParamInfo<NamingCase>& i) {
                             // Replaces the default index suffix, so a failing case is known by
                             // its name instead of a number.
                             return std::string(i.param.name);
                         });

// A name is cached per getter, but a missing setting isn't remembered. The getter first called
// before the setting arrives stays with the bare name, and one first called after it gets the
// prefix.
TEST(WorkTableNamesSetting, AMissingSettingIsReadAgainByTheNextGetter) {
    testsupport::inChildProcess([] {
        SchemaDb s(kSecond);
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForAck), "tbl_log_ack_tmp");
        TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::TMPDB_NAME, TMPDB);
        // Needs a getter not yet called in this process; one called before would answer from its
        // cached name.
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForDel),
                  "kelt_tmpdb..tbl_log_del_tmp");
        // The name given out first stays, since that table was already created under it. Changing
        // it now would leave callers with two different tables.
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForAck), "tbl_log_ack_tmp");
    });
}

// The setting becomes part of SQL text, so a value that isn't a plain identifier must not reach a
// statement. The getter then falls back to the bare name and traces the rejected value at level 5.
TEST(WorkTableNamesSetting, ASettingThatIsNoIdentifierGivesTheBaseNames) {
    testsupport::inChildProcess([] {
        SchemaDb s(kSecond);
        TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::TMPDB_NAME,
                                                        "x; drop table t");
        // Opened before the getter runs, because the message comes during that call.
        Tolvcommon::ScopedTraceCapture traces({5});
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForDel), "tbl_log_del_tmp");
        EXPECT_TRUE(traces->contains("invalid database name: x; drop table t", 5));
    });
}

// Eight threads ask the same getter for its first name. One of them has to create the table while
// the others still come back with the finished name.
TEST(WorkTableNamesConcurrency, EightFirstCallsCreateTheTableOnce) {
    testsupport::inChildProcess([] {
        SchemaDb s(kSecond, 8);
        // Switched on before the threads start, so that no create statement goes uncounted.
        hooks::recordStatements(true);
        // Sized up front: the threads hold references to the elements, and a vector that grew
        // would move them. Each thread writes only its own element, so no lock is needed.
        std::vector<std::string> names(8);
        std::vector<std::thread> threads;
        // The capture of n refers to the vector's element, not to the loop variable, so it stays
        // valid after the iteration ends.
        for (std::string& n : names)
            threads.emplace_back([&n] { CFMTempTableNames::getAlmLogTmpTableForAck(n); });
        // Both checks below need all threads finished; joining also makes their writes to the
        // names visible here.
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(hooks::countStatements("create table tbl_log_ack_tmp"), 1);
        EXPECT_EQ(names, std::vector<std::string>(8, "tbl_log_ack_tmp"));
    });
}

// The name is returned even when the creation fails, but the failure isn't cached as done. The
// next call creates the table, and the one after that runs no create.
TEST(WorkTableNamesFailure, AFailedFirstCreationIsTriedAgain) {
    testsupport::inChildProcess([] {
        SchemaDb s(kSecond);
        hooks::recordStatements(true);
        // Fails the first create only; the second call below has to succeed.
        hooks::failStatement("create table tbl_log_del_tmp", 1, 1, "disk full");
        Tolvcommon::ScopedTraceCapture traces({5});
        // The caller gets the usual name and no exception; the missing table shows only in the
        // check that follows and in the trace.
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForDel), "tbl_log_del_tmp");
        EXPECT_FALSE(Tolvfmdb::CFMDBTools::IsTableExist("tbl_log_del_tmp"));
        EXPECT_TRUE(traces->hasExact("CreateTable tbl_log_del_tmp", 5));
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForDel), "tbl_log_del_tmp");
        EXPECT_TRUE(Tolvfmdb::CFMDBTools::IsTableExist("tbl_log_del_tmp"));
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForDel), "tbl_log_del_tmp");
        // One failed and one successful create. The third call would make it 3 if success weren't
        // remembered.
        EXPECT_EQ(hooks::countStatements("create table tbl_log_del_tmp"), 2);
    });
}

// The table stays named and kept, rows and all; the first use of a later
// process (its creator) builds the index.
TEST(WorkTableNamesFailure, AFailedIndexKeepsTheTableForALaterProcessToIndex) {
    testsupport::inChildProcess([] {
        SchemaDb s(kSecond);
        // Hits the index and not the table, so the creator is interrupted between its two steps.
        hooks::failStatement("create index I_tbl_log_ack_0", 1, 1, "disk full");
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForAck), "tbl_log_ack_tmp");
        // An assertion, because the insert below can't run without the table.
        ASSERT_TRUE(Tolvfmdb::CFMDBTools::IsTableExist("tbl_log_ack_tmp"));
        EXPECT_FALSE(s.hasIndex("tbl_log_ack_tmp", "I_tbl_log_ack_0"));
        // This row is the proof that the table is kept: a creator that dropped and rebuilt it
        // would leave a count of 0 at the end.
        s.db().exec("insert into tbl_log_ack_tmp (Csn) values (1)");
        // Started only now, so the statements of the first call aren't in the count that must be
        // 0.
        hooks::recordStatements(true);
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getAlmLogTmpTableForAck), "tbl_log_ack_tmp");
        EXPECT_EQ(hooks::recordedStatements().size(), 0u);  // named once

        std::string name = "tbl_log_ack_tmp";
        // Calls the creator directly, past the cached name, which is what the first getter call of
        // another process would come to. It finds the table, keeps it and adds the missing index.
        CFMDBInit::createAlmLogTmpTableForAck(name);
        EXPECT_TRUE(s.hasIndex("tbl_log_ack_tmp", "I_tbl_log_ack_0"));
        EXPECT_EQ(s.count("select count(*) from tbl_log_ack_tmp"), 1);
    });
}

// Once a creation has succeeded, the getter answers from memory without looking at the database.
// Whoever drops the table can't count on a getter to bring it back in the same process.
TEST(WorkTableNamesFailure, ATableDroppedLaterIsNotCreatedAgain) {
    testsupport::inChildProcess([] {
        SchemaDb s(kSecond);
        std::string name = nameFrom(&CFMTempTableNames::getCurAlmTmpTableForDel);
        { Tolvfm::CFMTempTableGuard drop(name, Tolvfm::CFMTempTableGuard::DROP_TABLE); }
        // The guard above dropped the table at its closing brace, so this call meets a cached name
        // with no table behind it.
        EXPECT_EQ(nameFrom(&CFMTempTableNames::getCurAlmTmpTableForDel), name);
        EXPECT_FALSE(Tolvfmdb::CFMDBTools::IsTableExist(name));
    });
}

// A table found by a creator, in an older layout, holding one row.
struct PolicyCase {
    const char* name;
    void (*create)(std::string&);
    const char* table;
    // Column list only; the test puts it between the parentheses of the create statement.
    const char* oldLayout;
    // True if the inserted row must survive, false if the creator must drop the table and build it
    // again.
    bool kept;
    // Compared as a whole list, so an extra, missing or reordered message fails the case.
    std::vector<std::string> traces;  // levels 2 and 5, in order
};

void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.name;
}

// Three policies show here. The clear and change creators keep a table only if it has the columns
// they look for; change needs both para8 and DevRootID, so either one alone means a rebuild. The
// ack, explain and current-delete creators keep even a table with the single column x. The last
// two creators rebuild the table they find.
const PolicyCase kPolicies[] = {
    {"clear_without_cleared_time",
     &CFMDBInit::createAlmLogTmpTableForClear,
     "tbl_log_clear_tmp",
     "ReleateLogId integer",
     false,
     {"table tbl_log_clear_tmp exists for alm clear."}},
    {"clear_current",
     &CFMDBInit::createAlmLogTmpTableForClear,
     "tbl_log_clear_tmp",
     "ReleateLogId integer, AlarmClearedTime integer",
     true,
     {"table tbl_log_clear_tmp exists for alm clear.",
      "column AlarmClearedTime exists for alm clear."}},
    {"change_without_para8",
     &CFMDBInit::createAlmLogTmpTableForChange,
     "tbl_log_change_tmp",
     "ReleateLogId integer, DevRootID varchar(250)",
     false,
     {"table tbl_log_change_tmp exists for alm change", "table tbl_log_change_tmp create"}},
    {"change_without_devrootid",
     &CFMDBInit::createAlmLogTmpTableForChange,
     "tbl_log_change_tmp",
     "ReleateLogId integer, para8 integer",
     false,
     {"table tbl_log_change_tmp exists for alm change", "table tbl_log_change_tmp create"}},
    {"change_current",
     &CFMDBInit::createAlmLogTmpTableForChange,
     "tbl_log_change_tmp",
     "ReleateLogId integer, para8 integer, DevRootID varchar(250)",
     true,
     {"table tbl_log_change_tmp exists for alm change",
      "column para8,DevRootID exists for alm change."}},
    {"ack",
     &CFMDBInit::createAlmLogTmpTableForAck,
     "tbl_log_ack_tmp",
     "x integer",
     true,
     {"temp table tbl_log_ack_tmp exists for ack alm"}},
    {"explain",
     &CFMDBInit::createAlmExpTmpTableForExpUpg,
     "tbl_alm_exp_tmp",
     "x integer",
     true,
     {"temp table tbl_alm_exp_tmp exists for alarm explain info update!"}},
    {"current_delete",
     &CFMDBInit::createCurAlmTmpTableForDel,
     "tbl_cur_alm_for_del_tmp",
     "x integer",
     true,
     {"table tbl_cur_alm_for_del_tmp exists for curAlm delete."}},
    {"delete",
     &CFMDBInit::createAlmLogTmpTableForDel,
     "tbl_log_del_tmp",
     "Csn integer",
     false,
     {"table exists,drop it tbl_log_del_tmp"}},
    {"fdn_update",
     &CFMDBInit::createTblForFDNIDUpdate,
     "tbl_fdnid_update_tmp",
     "OldFDNID integer, NewFDNID integer",
     false,
     {"table exists,drop it tbl_fdnid_update_tmp"}},
};

// Needs no child process: the creators are called directly, and the getters with their cached
// names stay out of it.
class WorkTablePolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(WorkTablePolicy, KeepsOrRebuildsAnExistingTable) {
    const PolicyCase& c = GetParam();
    SchemaDb s(kSecond);
    const std::string table = c.table;
    s.db().exec("create table " + table + " (" + c.oldLayout + ")");
    // Adds one row without naming a column, so the same statement fits every old layout above.
    s.db().exec("insert into " + table + " default values");
    // Opened after the setup statements, so that only the creator's own messages are compared.
    Tolvcommon::ScopedTraceCapture traces({2, 5});
    // The creators take a non-const reference, so they get a copy and the check below can tell
    // whether they changed it.
    std::string name = table;
    Console console = captureConsole([&] { c.create(name); });
    EXPECT_EQ(name, table);
    // Still 1 if the table was kept, 0 if it was rebuilt. The query also fails if the creator
    // dropped the table and didn't create it again.
    EXPECT_EQ(s.count("select count(*) from " + table), c.kept ? 1 : 0);
    std::vector<std::string> seen;
    for (const Tolvcommon::TraceLine& l : traces->lines()) seen.push_back(l.text);
    EXPECT_EQ(seen, c.traces);
    // Messages belong in the trace only; nothing may go to the console.
    EXPECT_EQ(console.out + console.err, "");
    if (!c.kept) {  // rebuilt in the current layout, with its index
        // A count of 0 would also fit a table that was merely emptied, so the layout is compared
        // as well. The documented list mixes the lines of all work tables, so this picks the ones
        // for this table.
        std::vector<std::string> documented;
        for (const char* line : kWorkTables) {
            if (tableOf(line) == table)
                documented.push_back(line);
        }
        SAPooledConnection conn = s.db().pool()->getConn(std::chrono::milliseconds(2000));
        // The dump comes sorted, so the documented lines have to be sorted the same way before the
        // two can match.
        EXPECT_EQ(s.dumpTable(conn.ptr(), "main", table), sortedListing(documented));
    }
}

INSTANTIATE_TEST_SUITE_P(Creators, WorkTablePolicy, testing::ValuesIn(kPolicies),
                         [](const testing::TestParamInfo<PolicyCase>& i) {
                             return std::string(i.param.name);
                         });

// With no table to find, the creator still sends its drop, and the "if exists" lets that pass. The
// other change cases start from an existing table.
TEST(WorkTableCreators, TheChangeTableIsDroppedFirstEvenWhenMissing) {
    SchemaDb s(kSecond);
    hooks::recordStatements(true);
    Tolvcommon::ScopedTraceCapture traces({2});
    std::string name = "tbl_log_change_tmp";
    CFMDBInit::createAlmLogTmpTableForChange(name);
    EXPECT_EQ(hooks::countStatements("drop table if exists tbl_log_change_tmp"), 1);
    EXPECT_TRUE(traces->hasExact("table tbl_log_change_tmp create", 2));
    EXPECT_TRUE(Tolvfmdb::CFMDBTools::IsTableExist(name));
}

// One guard mode, used alone or copied, and what must be left of a table of two rows.
struct GuardCase {
    const char* name;
    // 0 leaves the table alone, 1 deletes its rows, 2 drops it.
    int mode;
    // Adds a copy-constructed and an assigned guard, which makes three in all.
    bool copied;
    long rowsAfter;  // -1: the table is gone
    bool acts;       // each guard runs its truncate or drop
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

// The copied cases expect the same end state as the single ones; only the number of statements
// differs.
const GuardCase kGuards[] = {
    {"mode0", 0, false, 2, false},      {"truncate", 1, false, 0, true},
    {"drop", 2, false, -1, true},       {"copied_truncate", 1, true, 0, true},
    {"copied_drop", 2, true, -1, true}, {"copied_mode0", 0, true, 2, false},
};

class WorkTableGuard : public testing::TestWithParam<GuardCase> {};

// Copying doesn't hand over the duty: each guard acts when it is destroyed. The repeated drops
// succeed only because the statement says "if exists".
TEST_P(WorkTableGuard, ActsAtTheEndOfEachCopy) {
    const GuardCase& c = GetParam();
    SchemaDb s(kSecond);
    s.db().exec("create table tbl_g (a integer)");
    s.db().exec("insert into tbl_g values (1), (2)");
    hooks::recordStatements(true);
    {
        // The inner block ends the guards' lives before the statements are counted.
        Tolvfm::CFMTempTableGuard guard("tbl_g", c.mode);
        if (c.copied) {
            Tolvfm::CFMTempTableGuard copy(guard);
            // Starts on another table in mode 0, so a statement on tbl_g from it can only come
            // from the assignment.
            Tolvfm::CFMTempTableGuard assigned("other", 0);
            assigned = copy;  // takes the name and mode: acts on tbl_g, not on "other"
            (void)assigned;
        }
    }
    const int copies = c.copied ? 3 : 1;
    // Truncation is sent as a delete. Adding both counts lets one check serve each mode:
    // copied_drop gives 0 + 3, truncate gives 1 + 0.
    EXPECT_EQ(hooks::countStatements("delete from tbl_g") +
                  hooks::countStatements("drop table if exists tbl_g"),
              c.acts ? copies : 0);
    // A dropped table can't be queried for its rows, so its absence is checked instead.
    if (c.rowsAfter < 0)
        EXPECT_FALSE(Tolvfmdb::CFMDBTools::IsTableExist("tbl_g"));
    else
        EXPECT_EQ(s.count("select count(*) from tbl_g"), c.rowsAfter);
}

INSTANTIATE_TEST_SUITE_P(Modes, WorkTableGuard, testing::ValuesIn(kGuards),
                         [](const testing::TestParamInfo<GuardCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
