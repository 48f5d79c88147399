// The server constructs the engines adapt, in the forms that each dialect of
// the library writes them; the SQLite engine's own forms of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "sqlaccess_fixture.h"

namespace {

// Each test starts with table w holding rows 1 'a' and 2 'b', and the index w_name; the expected
// counts build on exactly these.
class DialectTest : public SqlTest {
  protected:
    void SetUp() override {
        // Has to come first: the base sets up the connection that exec uses.
        SqlTest::SetUp();
        exec("create table w (Csn integer primary key, Name varchar(20))");
        exec("create index w_name on w (Name)");
        exec("insert into w values (1, 'a')");
        exec("insert into w values (2, 'b')");
    }
};

// A construct that must run, and a query that shows its effect afterwards. The statement's own
// result isn't looked at.
struct Case {
    const char* what;       // the test's name
    const char* setup;      // run first, may be empty
    const char* statement;  // the construct
    const char* check;      // a query answering one number
    long expected;
    bool sqliteOnly;  // names only SQLite has (its file stem, a role it ignores)
};

// Oracle dialect first, then the second one, for each construct.
const Case kCases[] = {
    {"truncate_oracle", "", "truncate table w", "select count(*) from w", 0, false},
    {"truncate_second", "create table kelt_tmpdb..tmp (a integer)",
     "TRUNCATE  TABLE kelt_tmpdb..tmp", "select count(*) from kelt_tmpdb..tmp", 0, false},
    {"attached_db_create_insert", "create table kelt_tmpdb..tmp (a integer, b varchar(8))",
     "insert into kelt_tmpdb..tmp (a, b) values (3, 'x..y')",
     "select a from kelt_tmpdb..tmp where b = 'x..y'", 3, false},
    {"db_prefix_naming_main", "", "delete from alarm..w where Csn = 1", "select count(*) from w", 1,
     true},
    {"all_tables_oracle", "",
     "select TABLE_NAME from all_tables where OWNER = 'ALARMDB' and TABLE_NAME = 'w'",
     "select count(*) from all_tables where OWNER = 'ALARMDB' and TABLE_NAME = 'w'", 1, false},
    {"sysobjects_second", "", "select name from sysobjects where type = 'U' and name = 'w'",
     "select count(*) from sysobjects where type = 'I' and name = 'w_name'", 1, false},
    {"grant_oracle", "", "grant select, insert on w to fmuser", "select count(*) from w", 2, true},
    {"grant_second", "", "GRANT ALL ON w TO public", "select count(*) from w", 2, false},
    {"mod_oracle", "", "select mod(Csn, 2) from w", "select sum(mod(Csn + 10, 4)) from w", 3,
     false},
    {"mod_second", "", "delete from w where mod(Csn, 2) = 0", "select count(*) from w", 1, false},
    {"modulo_operator_second", "", "delete from w where Csn % 2 = 1", "select count(*) from w", 1,
     false},
    {"for_update_oracle", "", "select Name from w where Csn = 1 for update",
     "select count(*) from w", 2, false},
    {"for_update_second", "", "SELECT Name FROM w WHERE Csn = 1 FOR  UPDATE;",
     "select count(*) from w", 2, false},
    {"quoted_for_update_kept", "", "select Name from w where Name <> 'x for update'",
     "select count(*) from w where Name <> 'x for update'", 2, false},
};

// The cases have no name generator, so this text is what identifies one in GoogleTest's output;
// the test name itself ends in an index.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// Takes the parameter by a second base class, so that the plain tests below can use DialectTest
// without one.
class AdaptedConstruct : public DialectTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AdaptedConstruct, RunsAndDoesWhatTheServerWould) {
    const Case& c = GetParam();
    // Comes before the setup, so that a case which doesn't apply leaves nothing created.
    if (c.sqliteOnly)
        SQLITE_ONLY();
    if (*c.setup)
        exec(c.setup);
    // Caught here to put the engine's error text in the failure. FAIL also returns, so the check
    // doesn't run after a failed construct.
    try {
        exec(c.statement);
    } catch (SAException& e) {
        FAIL() << e.ErrText();
    }
    // For mod_oracle, the keys 1 and 2 give mod(11, 4) + mod(12, 4) = 3 + 0 = 3. For grants and
    // "for update" the count of 2 shows that the rows weren't touched.
    EXPECT_EQ(queryLong(c.check), c.expected);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, AdaptedConstruct, ::testing::ValuesIn(kCases));

// Both catalogue views are asked on the same database. Columns are found whatever the case of the
// name, as with "TYPE" for type.
TEST_F(DialectTest, CatalogViewsAnswerTablesAndIndexes) {
    // PostgreSQL builds an index named w_pkey for the primary key, so the query leaves it out to
    // give one answer on both engines.
    SACommand q(conn_.get(),
                "select name, type from sysobjects where name like 'w%' and name <> "
                "'w_pkey' order by name");
    q.Execute();
    std::string seen;
    while (q.FetchNext())
        seen += q.Field("name").asString() + ":" + q.Field("TYPE").asString() + " ";
    EXPECT_EQ(seen, "w:U w_name:I ");
    SACommand o(conn_.get(), "select TABLE_NAME, OWNER from all_tables");
    o.Execute();
    ASSERT_TRUE(o.FetchNext());
    EXPECT_EQ(o.Field("table_name").asString(), "w");
    EXPECT_EQ(o.Field("owner").asString(), "ALARMDB");
    // Exactly one row: the index isn't listed as a table, and no catalogue table of the engine
    // shows up.
    EXPECT_FALSE(o.FetchNext());
}

// A grant must look like a plain statement to its caller: no rows to fetch and none affected.
TEST_F(DialectTest, GrantIsNoResultSet) {
    SACommand cmd(conn_.get(), "grant select on w to public");
    cmd.Execute();
    EXPECT_FALSE(cmd.isResultSet());
    EXPECT_EQ(cmd.RowsAffected(), 0);
}

// The result takes the sign of the dividend, so -7 gives -1 and not 2. A divisor of 0 gives NULL,
// and a fractional argument still yields an integer.
TEST_F(DialectTest, ModIsAnInteger) {
    SQLITE_ONLY();
    SACommand q(conn_.get(), "select mod(7, 3), mod(-7, 3), mod(7, 0), typeof(mod(7.9, 3))");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    EXPECT_EQ(q.Field(1).asLong(), 1);
    EXPECT_EQ(q.Field(1).DataType(), SA_dtLong);
    EXPECT_EQ(q.Field(2).asLong(), -1);
    EXPECT_TRUE(q.Field(3).isNull());
    EXPECT_EQ(q.Field(4).asString(), "integer");
}

TEST_F(DialectTest, AttachedDatabaseIsAFileBesideTheMainOne) {
    SQLITE_ONLY();
    // Nothing attaches the database beforehand: its name in a statement is enough to make the
    // file.
    exec("create table kelt_tmpdb..tmp (a integer)");
    exec("insert into kelt_tmpdb..tmp values (1)");
    EXPECT_EQ(access((dir_ + "/kelt_tmpdb.db").c_str(), F_OK), 0);
    // A new connection finds it already, even inside a transaction.
    auto other = SADataSource(cfg_).Connect();
    // Begun before the name is used, so the new connection has to know the database without help
    // from an earlier statement.
    other->BeginTransaction();
    SACommand q(other.get(), "select count(*) from kelt_tmpdb..tmp");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    EXPECT_EQ(q.Field(1).asLong(), 1);
    other->Rollback();
    // One opened before the file existed learns of it before its transaction.
    SAConnection* early = conn_.get();
    // This second connection creates newdb while the first one is already open and has never heard
    // of it.
    auto later = SADataSource(cfg_).Connect();
    SACommand make(later.get(), "create table newdb..fresh (a integer)");
    make.Execute();
    // The order matters: the file exists by now, so the older connection can learn of it as this
    // transaction starts.
    early->BeginTransaction();
    SACommand use(early, "insert into newdb..fresh values (5)");
    use.Execute();
    // Must come before the other connection reads, which wouldn't see an uncommitted row.
    early->Commit();
    SACommand check(later.get(), "select a from newdb..fresh");
    check.Execute();
    ASSERT_TRUE(check.FetchNext());
    EXPECT_EQ(check.Field(1).asLong(), 5);
    // Like and other text stays as written.
    EXPECT_EQ(queryLong("select count(*) from w where Name like 'A'"), 0);
    // SQLite's like ignores ASCII case by default, so the 0 above for 'A' takes a connection that
    // compares case. This line shows that a true match is still found.
    EXPECT_EQ(queryLong("select count(*) from w where Name like 'a'"), 1);
}

}  // namespace
