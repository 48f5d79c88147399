// The PostgreSQL engine's own forms of the server constructs, in the texts of
// both dialects: the database as a schema, real grants, table definitions,
// folded names, its error texts, and a server that goes away and comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "pg_fixture.h"

namespace {

using PgEngineTest = PgTest;

// Runs statements in the texts of two server dialects through the PostgreSQL engine and reads the
// outcome back from tables and catalog views. A table of cases feeds one parameterized test; the
// tests after it cover grants, name folding, batches, connection texts and lost sessions. They
// work on the fixture's conn_ and cfg_ and use admin for roles, database settings and ending
// sessions. Table w starts with two rows, Csn 1 and 2, on which the expected counts of 1 and 2
// rest.
struct PgCase {
    const char* what;
    const char* setup;      // may be empty; "@" stands for this test's database name
    const char* statement;  // the construct, "@" as above
    const char* check;      // a query answering one number
    // Needs a 64-bit long, as one case expects 9000000000.
    long expected;
};

std::string withDb(const char* text, const std::string& db) {
    std::string s = text;
    // The search resumes behind the inserted name, so an "@" inside the name itself is not
    // replaced again. With db "d1", "delete from @..w" has its "@" at 12, and the next search
    // starts at 14.
    for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + db.size()))
        s.replace(at, 1, db);
    return s;
}

// Where the statement is a select, it only has to run; the check then asks the same view a
// question with a known count. The 64-bit case adds 5000000000 and 4000000000, both beyond a
// 32-bit integer, so it fails if either column is narrower.
const PgCase kPgCases[] = {
    {"own_database_prefix_second", "", "delete from @..w where Csn = 1", "select count(*) from w",
     1},
    {"temporary_database_is_a_schema", "create table kelt_tmpdb..tmp (a integer)",
     "insert into kelt_tmpdb..tmp values (4)",
     "select count(*) from pg_tables where schemaname = 'kelt_tmpdb' and tablename = 'tmp'", 1},
    {"index_named_in_the_temporary_database", "create table kelt_tmpdb..tmp (a integer)",
     "create index kelt_tmpdb..tmp_a on tmp (a)",
     "select count(*) from pg_indexes where schemaname = 'kelt_tmpdb' and indexname = 'tmp_a'", 1},
    {"truncate_in_the_temporary_database", "create table kelt_tmpdb..tmp (a integer)",
     "truncate table kelt_tmpdb..tmp", "select count(*) from kelt_tmpdb..tmp", 0},
    {"integer_columns_hold_64_bits", "create table big (Csn integer, n int, s smallint)",
     "insert into big values (5000000000, 4000000000, 7)", "select Csn + n from big", 9000000000},
    {"all_tables_upper_case_owner_oracle", "",
     "select TABLE_NAME from all_tables where OWNER = 'ALARMDB'",
     "select count(*) from all_tables where OWNER = 'ALARMDB' and TABLE_NAME = 'w'", 1},
    {"sysobjects_type_u_second", "", "select name from sysobjects where type='U'",
     "select count(*) from sysobjects where type = 'I' and name = 'w_pkey'", 1},
    {"mod_oracle", "", "delete from w where mod(Csn, 2) = 0", "select count(*) from w", 1},
    {"percent_second", "", "delete from w where Csn % 2 = 1", "select count(*) from w", 1},
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const PgCase& c, std::ostream* os) {
    *os << c.what;
}

class PgConstruct : public PgEngineTest, public ::testing::WithParamInterface<PgCase> {};

TEST_P(PgConstruct, RunsAsTheServerWould) {
    const PgCase& c = GetParam();
    if (*c.setup)
        exec(withDb(c.setup, db_));
    // Caught so that the failure shows the server's error text; FAIL also returns, so the check
    // does not run after a failed statement.
    try {
        exec(withDb(c.statement, db_));
    } catch (SAException& e) {
        FAIL() << e.ErrText();
    }
    EXPECT_EQ(queryLong(c.check), c.expected);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, PgConstruct, ::testing::ValuesIn(kPgCases),
                         [](const ::testing::TestParamInfo<PgCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and hold no spaces or punctuation other than the
                             // underscore.
                             return std::string(info.param.what);
                         });

TEST_F(PgEngineTest, GrantRunsForRealAndAMissingRoleFails) {
    // Roles belong to the whole server, not to one database, so the name is derived from this
    // test's directory. At most 10 + 30 = 40 characters stay below PostgreSQL's limit of 63 bytes,
    // beyond which names are cut.
    const std::string role = "fm_reader_" + testsupport::pgDatabaseFor(dir_ + "/x").substr(0, 30);
    admin("create role \"" + role + "\"");
    try {
        exec("grant select on w to \"" + role + "\"");
        // The privilege test does not depend on the row: it gives both rows of w when the grant
        // took effect and none otherwise.
        EXPECT_EQ(queryLong("select count(*) from w where has_table_privilege('" + role +
                            "', 'w', 'select')"),
                  2);
    } catch (SAException& e) {
        ADD_FAILURE() << e.ErrText();
    }
    // PostgreSQL refuses to drop a role that still holds privileges, so the revoke comes first.
    // The catch above lets both run even after a failed grant.
    exec("revoke select on w from \"" + role + "\"");
    admin("drop role \"" + role + "\"");
    EXPECT_THROW(exec("grant select on w to no_such_role_anywhere"), SAException);
}

TEST_F(PgEngineTest, MixedCaseNamesAreFoundWhateverCaseTheyAreWritten) {
    exec("create table tbl_VokFaultCfg (ParaName varchar(64), ParaValue integer)");
    EXPECT_TRUE(conn_->TableExists("tbl_VokFaultCfg"));
    EXPECT_TRUE(conn_->TableExists("TBL_VOKFAULTCFG"));
    EXPECT_FALSE(conn_->TableExists("tbl_VokFaultCfgX"));
    // The columns come back in lower case, as PostgreSQL folds unquoted names; the lookups by
    // Param and Field below still accept other spellings.
    EXPECT_EQ(conn_->TableColumns("tbl_VokFaultCfg"),
              (std::vector<std::string>{"paraname", "paravalue"}));
    SACommand batch(conn_.get());
    batch.SetExecBatch(true);
    batch.SetTable("tbl_VokFaultCfg");
    batch.Param("ParaName").setAsString() = "procBlockPercent";
    batch.Param("ParaValue").setAsLong(80);
    batch.EndRow();
    batch.Execute(1);
    SACommand q(conn_.get(), "select ParaName, ParaValue from tbl_VokFaultCfg");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    EXPECT_EQ(q.Field("PARANAME").asString(), "procBlockPercent");
    EXPECT_EQ(q.Field("ParaValue").asLong(), 80);
    exec("create table kelt_tmpdb..tbl_Work (Csn integer)");
    EXPECT_TRUE(conn_->TableExists("kelt_tmpdb..tbl_Work"));
    // The same table name under another prefix is not found, so the prefix takes part in the
    // lookup.
    EXPECT_FALSE(conn_->TableExists("other_db..tbl_Work"));
}

TEST_F(PgEngineTest, BatchIntegersReachEveryColumnTypeAsWritten) {
    // int4 and numeric are not what table definitions here make; a batch
    // still writes whole numbers into them, and into texts.
    exec("create table kinds (a smallint, b int4, c bigint, d varchar(20), e numeric(12))");
    // The smallest bigint is written as a subtraction because 9223372036854775808 does not fit a
    // long, and the minus sign is not part of the literal.
    const long values[][5] = {{-32768, -2147483648L, -9223372036854775807L - 1, 7, 123456789012L},
                              {32767, 2147483647L, 9223372036854775807L, -7, -1}};
    // Column a takes the argument in both rows, so one call stays within smallint and another goes
    // beyond it with the rest unchanged.
    auto batch = [&](long a) {
        SACommand ins(conn_.get());
        ins.SetExecBatch(true);
        ins.SetTable("kinds");
        for (const auto& row : values) {
            for (int k = 0; k < 5; ++k) ins.ParamByIndex(k).setAsLong(k == 0 ? a : row[k]);
            ins.EndRow();
        }
        ins.Execute(2);
    };
    batch(-32768);
    // Ordering by c puts the row with the smallest bigint first and makes the joined text
    // predictable.
    EXPECT_EQ(queryString("select string_agg(concat_ws(',', a, b, c, d, e), ';' order by c) "
                          "from kinds"),
              "-32768,-2147483648,-9223372036854775808,7,123456789012;"
              "-32768,2147483647,9223372036854775807,-7,-1");
    // Beyond smallint: the server's own range error, and no row of the batch.
    EXPECT_THROW(batch(40000), SAException);
    // Still the two rows of the first batch.
    EXPECT_EQ(queryLong("select count(*) from kinds"), 2);
}

TEST_F(PgEngineTest, InvalidUtf8WrittenIntoTheTextIsUtf8IsNull) {
    try {
        // The bytes ff and fe occur in no valid UTF-8 text, so the server rejects the statement.
        exec("insert into w values (3, '\xff\xfe')");
        ADD_FAILURE() << "no exception";
    } catch (SAException& e) {
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(std::string(e.ErrText()).rfind("UTF8 is null", 0), 0u) << e.ErrText();
    }
}

TEST_F(PgEngineTest, SecretsInTheConnectionTextAreRefusedAndNeverShown) {
    // Those libpq marks secret; with a database that is not there, the text
    // is also what the failure to connect would show.
    for (const char* secret : {"password", "sslpassword"}) {
        SCOPED_TRACE(secret);
        // A fresh copy in each round keeps the first secret out of the second round's text.
        SADataSourceConfig cfg = cfg_;
        // libpq lets a later keyword override an earlier one, so this dbname wins over one already
        // in the text.
        cfg.conninfo += std::string(" dbname=no_such_db ") + secret + "=s3cret";
        try {
            SADataSource(cfg).Connect();
            ADD_FAILURE() << "connected";
        } catch (SAException& e) {
            EXPECT_EQ(std::string(e.ErrText()).find("s3cret"), std::string::npos) << e.ErrText();
            // The message must still name the offending keyword and point to PGPASSWORD; only the
            // value is withheld.
            EXPECT_NE(std::string(e.ErrText()).find(secret), std::string::npos) << e.ErrText();
            EXPECT_NE(std::string(e.ErrText()).find("PGPASSWORD"), std::string::npos);
        }
        EXPECT_EQ(std::string(SADataSource(cfg).Describe()).find("s3cret"), std::string::npos);
    }
    // The counterpart: without the added words the same settings connect, here with the engine
    // spelled "PostgreSQL".
    SADataSourceConfig cfg = cfg_;
    cfg.engine = "PostgreSQL";
    EXPECT_NO_THROW(SADataSource(cfg).Connect());
}

// An addition that makes the connection text unparsable. A keyword libpq knows, such as password,
// is shown by name, while an unknown word comes out as "...".
struct UnreadableCase {
    const char* text;    // added to the connection text
    const char* reason;  // libpq's, as shown
};

TEST_F(PgEngineTest, UnreadableConnectionTextShowsWhyWithoutItsValues) {
    // Nor is a text libpq cannot read shown, whose words may be a password.
    const UnreadableCase cases[] = {
        {" password s3cret", "missing \"=\" after \"password\""},
        {" 's3cret", "missing \"=\" after \"...\""},
        {" user='s3cret", "unterminated quoted string"},
        {" s3cret=x", "invalid connection option \"...\""},
    };
    for (const UnreadableCase& u : cases) {
        SADataSourceConfig cfg = cfg_;
        cfg.conninfo += u.text;
        // Both places that show the text go through the same checks: Describe, which needs no
        // connection, and the error of Connect. Should Connect succeed, the lambda gives
        // "connected", which fails the check for the reason.
        for (const std::string& shown : {std::string(SADataSource(cfg).Describe()), [&] {
                                             try {
                                                 SADataSource(cfg).Connect();
                                             } catch (SAException& e) {
                                                 return std::string(e.ErrText());
                                             }
                                             return std::string("connected");
                                         }()}) {
            EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
            EXPECT_NE(shown.find(u.reason), std::string::npos) << u.text << ": " << shown;
        }
    }
}

TEST_F(PgEngineTest, ServerGoneFailsPromptlyAndComesBack) {
    SAConnectionPool pool{SADataSource(cfg_), 2};
    std::string why;
    // True only if a connected session counts the two rows of w. An empty or unconnected holder
    // gives false and leaves why alone; an exception gives false and keeps its text there.
    const auto reach = [&]() {
        try {
            SAPooledConnection pc = pool.getConn(std::chrono::milliseconds(2000));
            if (!pc || !pc->isConnected())
                return false;
            SACommand q(pc.ptr(), "select count(*) from w");
            q.Execute();
            return q.FetchNext() && q.Field(1).asLong() == 2;
        } catch (SAException& e) {
            why = e.ErrText();
            return false;
        }
    };
    ASSERT_TRUE(reach());
    // What a stopped server looks like to this database's clients: their
    // sessions end and no new one is let in.
    admin("alter database \"" + db_ + "\" allow_connections false");
    admin("select pg_terminate_backend(pid) from pg_stat_activity where datname = '" + db_ + "'");
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(reach()) << i;
    // One getConn may wait 2000 ms, so three failures within two seconds show that they do not use
    // up their waits.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // libpq's own reason reaches the caller.
    EXPECT_NE(why.find("is not currently accepting connections"), std::string::npos) << why;
    // Both connections are back in the pool, so failed attempts do not use it up.
    EXPECT_EQ(pool.idle(), 2);
    admin("alter database \"" + db_ + "\" allow_connections true");
    // Back once its reconnects, which back off, try again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends at the first success or after ten seconds; the checks below decide which it was.
    while (!reach() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(reach());
    EXPECT_TRUE(reach());
    // conn_ was on the same database, so its session was ended too; it is let go before the
    // fixture's teardown.
    conn_.reset();
}

TEST_F(PgEngineTest, ConnectionLostInsideATransactionFailsItsCommit) {
    // With a single connection, the second getConn below can only get the one whose session was
    // lost.
    SAConnectionPool pool{SADataSource(cfg_), 1};
    {
        SAPooledConnection pc = pool.getConn(std::chrono::milliseconds(2000));
        pc->BeginTransaction();
        testsupport::execSql(pc.ptr(), "insert into w values (3, 'c')");
        // Ends the sessions on this database, the pooled one included, but spares the one running
        // this query.
        admin("select pg_terminate_backend(pid) from pg_stat_activity where datname = '" + db_ +
              "' and pid <> pg_backend_pid()");
        EXPECT_THROW(testsupport::execSql(pc.ptr(), "insert into w values (4, 'd')"), SAException);
        // Never opened again under the transaction's holder, whose commit fails.
        EXPECT_FALSE(pc->isConnected());
        EXPECT_THROW(pc->Commit(), SAException);
    }
    // Given back, it is opened again for the next holder.
    SAPooledConnection pc = pool.getConn(std::chrono::milliseconds(2000));
    ASSERT_TRUE(pc->isConnected());
    // Row 3 was inserted but never committed, so it went with the lost session and the two initial
    // rows remain.
    EXPECT_EQ(testsupport::queryLong(pc.ptr(), "select count(*) from w"), 2);
}

}  // namespace
