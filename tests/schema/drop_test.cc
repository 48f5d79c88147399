// dropTables: every table whose name begins "tbl_" or "TBL_" goes, in both
// dialects, whatever its name holds and whether or not it was created quoted,
// with a pool of one connection too, and with a database name that holds a
// quote; without a connection it drops nothing and throws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "CFMDBInit.h"
#include "schema/schema_fixture.h"
#include "sqlaccess/TestHooks.h"

using namespace schematest;

namespace {

// One row is one run: dialect, poolSize and dbName go straight to the SchemaDb constructor, and
// name becomes the test's suffix. dbName is nullptr in the rows that need no special database
// name.
struct DropCase {
    const char* name;
    Dialect dialect;
    long poolSize;
    const char* dbName;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// DropCase. A failing case is then reported by its name instead of as raw bytes.
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

// The last row puts a single quote in the database name, which would end an SQL string literal
// early if the name were pasted in unescaped.
const DropCase kDropCases[] = {
    {"oracle", kOracle, 4, nullptr},
    {"second", kSecond, 4, nullptr},
    {"oracle_pool_of_one", kOracle, 1, nullptr},
    {"second_pool_of_one", kSecond, 1, nullptr},
    {"oracle_quoted_name", kOracle, 4, "alarm'db"},
};

class DropTables : public testing::TestWithParam<DropCase> {};

TEST_P(DropTables, LeavesOnlyTheTablesOfOtherNames) {
    const DropCase& c = GetParam();
    SchemaDb s(c.dialect, c.poolSize, c.dbName);
    captureConsole([] {
        CFMDBInit::createTables();
        CFMDBInit::createTablesMsg();
    });
    // Names created quoted keep their case on PostgreSQL, and may hold any
    // character: each is dropped by the name the catalogue lists.
    for (const char* t : {"Tbl_c", "x_tbl_d", "TBL_E", "\"TBL_Q\"", "\"Tbl_F\"", "\"tbl_x \"\"y\""})
        s.db().exec(std::string("create table ") + t + " (a integer)");
    ASSERT_GT(s.tables().size(), 50u);
    Tolvcommon::ScopedTraceCapture traces({5});
    Console console = captureConsole([] { CFMDBInit::dropTables(); });
    // PostgreSQL keeps "Tbl_c" as tbl_c, a name of the schema's own form.
    std::vector<std::string> kept = testsupport::onPostgres()
                                        ? std::vector<std::string>{"Tbl_F", "x_tbl_d"}
                                        : std::vector<std::string>{"Tbl_F", "Tbl_c", "x_tbl_d"};
    std::vector<std::string> left = s.tables();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(tracesAt(traces.sink(), 5), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, DropTables, testing::ValuesIn(kDropCases),
                         [](const testing::TestParamInfo<DropCase>& i) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique within the suite.
                             return std::string(i.param.name);
                         });

TEST(DropTablesFailures, WithoutAConnectionDropsNothingAndThrowsNothing) {
    SchemaDb s(kSecond);
    s.db().exec("create table tbl_a (a integer)");
    // Set only after tbl_a exists, so there is a table that could wrongly be dropped.
    // EXPECT_NO_THROW catches whatever is thrown and goes on, so the mode is set back to Normal in
    // either case before the tables are read.
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    Tolvcommon::ScopedTraceCapture traces({5});
    EXPECT_NO_THROW(CFMDBInit::dropTables());
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::Normal);
    EXPECT_TRUE(traces->hasExact("CFMDBInit::dropTables: get database connection fail!", 5));
    EXPECT_EQ(s.tables(), std::vector<std::string>{"tbl_a"});
}

TEST(DropTablesFailures, AFailedListingThrowsTheDatabaseText) {
    SchemaDb s(kSecond);
    s.db().exec("create table tbl_a (a integer)");
    // The text picks out the query that lists the tables. Since the failure comes before a name is
    // known, tbl_a must still be there at the end.
    sqlaccess::testhooks::failStatement("from sysobjects", 1, 1234, "listing refused");
    try {
        CFMDBInit::dropTables();
        // FAIL records the failure and returns from the test, so the handler below sees only what
        // dropTables throws.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("CFMDBInit::dropTables"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("listing refused"), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.tables(), std::vector<std::string>{"tbl_a"});
}

}  // namespace
