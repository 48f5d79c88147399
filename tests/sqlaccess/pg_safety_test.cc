// The PostgreSQL engine whatever the server's settings say: quoted literals
// stay literals, texts are stored whole or refused, comments and names are
// read as the server reads them, a user without the TEMP right connects, and
// a durability stronger than asked is kept.
#include <gtest/gtest.h>

#include <string>

#include "pg_fixture.h"

namespace {

// Tests that connecting, quoting, parsing and type mapping hold up under awkward server settings.
// Each test gets its own database with rows 1 and 2, and conn_ is already open when the test body
// starts. Server-level changes go through admin(), those inside the database through exec(). A
// changed database default reaches only sessions begun later, so tests that alter one open a new
// connection to see it.
class PgSafetyTest : public PgTest {
  protected:
    // A connection to this test's database once it holds the setting.
    std::unique_ptr<SAConnection> withDatabaseSetting(const std::string& setting) {
        // Must come before Connect(): the server reads a database's defaults once, when a session
        // starts.
        admin("alter database \"" + db_ + "\" set " + setting);
        return SADataSource(cfg_).Connect();
    }
};

// Each way a server may take a backslash in a literal for an escape.
TEST_F(PgSafetyTest, QuotedTextsStayLiteralsWhateverTheServerSetting) {
    exec("insert into w values (3, 'a%')");
    std::vector<std::unique_ptr<SAConnection>> conns;
    conns.push_back(withDatabaseSetting("standard_conforming_strings = off"));
    SADataSourceConfig options = cfg_;
    // A startup option outranks the database's default, so this session gets the setting by a
    // second route.
    options.conninfo += " options='-c standard_conforming_strings=off'";
    conns.push_back(SADataSource(options).Connect());
    for (auto& c : conns) {
        // A condition text ending in a backslash and a quote, as a filter
        // written by the operator may.
        SACondition cond;
        // The text is nothing\' or 1=1) --. If the quote were merely doubled and the backslash
        // taken as an escape, the literal would end early, 1=1 would hold and -- would hide the
        // rest, counting 3 rows instead of 0.
        cond.Add("Name", SACondition::EQ, SAString("nothing\\' or 1=1) --"));
        EXPECT_EQ(testsupport::queryLong(
                      c.get(), "select count(*) from w where (" + cond.GetCondition() + ")"),
                  0);
        // Only row 3, 'a%', matches, since the escaped % stands for itself. With backslash escapes
        // on, '\' would not even close.
        EXPECT_EQ(testsupport::queryLong(
                      c.get(), "select count(*) from w where Name like 'a\\%' escape '\\'"),
                  1);
        // Read as an escape, \b would come back as a backspace character.
        EXPECT_EQ(testsupport::queryString(c.get(), "select 'a\\b'"), "a\\b");
    }
}

TEST_F(PgSafetyTest, TextWithANulByteIsRefusedNeverStoredCut) {
    // The length is explicit because a plain C string would end at the NUL, after "ab".
    const SAString nul("ab\0cd", 5);
    SACommand ins(conn_.get(), "insert into w values (:1, :2)");
    ins.ParamByIndex(0).setAsLong(3);
    ins.ParamByIndex(1).setAsString() = nul;
    try {
        ins.Execute();
        ADD_FAILURE() << "stored";
    } catch (SAException& e) {
        EXPECT_NE(std::string(e.ErrText()).find("NUL byte"), std::string::npos) << e.ErrText();
    }
    SACommand batch(conn_.get());
    batch.SetExecBatch(true);
    batch.SetTable("w");
    for (long k = 4; k < 6; ++k) {
        batch.Param("Csn").setAsLong(k);
        // Row 4 is storable and row 5 is not, so the batch fails with a good row ahead of the bad
        // one.
        batch.Param("Name").setAsString() = k == 5 ? nul : SAString("fine");
        batch.EndRow();
    }
    EXPECT_THROW(batch.Execute(2), SAException);
    // Still the two fixture rows: neither the single insert nor row 4 of the batch was kept.
    EXPECT_EQ(queryLong("select count(*) from w"), 2);
}

TEST_F(PgSafetyTest, CommentsAreSkippedAsTheServerSkipsThem) {
    // Comments holding quotes and parameter-like words.
    for (const char* sql : {"select count(*) from w where Csn > :a -- it's $1\n and Name = :b",
                            "select count(*) from w where Csn > :a /* it's /* $1 */ : */"
                            " and Name = :b"}) {
        SACommand q(conn_.get(), sql);
        q.Param("a").setAsLong(0);
        q.Param("b").setAsString() = "b";
        q.Execute();
        ASSERT_TRUE(q.FetchNext()) << sql;
        // Csn > 0 admits both rows and Name = 'b' leaves one, so both parameters took effect.
        EXPECT_EQ(q.Field(1).asLong(), 1) << sql;
    }
}

TEST_F(PgSafetyTest, DatabaseNamedByAKeywordIsASchemaAllTheSame) {
    exec("create table user..t (a integer)");
    // Above 2147483647, so the column declared integer must really be 64 bits wide.
    exec("insert into user..t values (5000000000)");
    EXPECT_EQ(queryLong("select a from user..t"), 5000000000);
}

TEST_F(PgSafetyTest, TemporaryTableKeeps64BitIntegersAsAPermanentOneDoes) {
    exec("create temp table tt (x int, y integer)");
    // Both spellings, int and integer, get a value too large for 32 bits.
    exec("insert into tt values (5000000000, 6000000000)");
    EXPECT_EQ(queryLong("select x + y from tt"), 11000000000);
}

TEST_F(PgSafetyTest, NumberBeyondALongIsARangeErrorNotTheLargestLong) {
    // The cast makes the value arrive as numeric rather than bigint, and the largest long must
    // still convert exactly.
    EXPECT_EQ(queryLong("select 9223372036854775807::numeric"), 9223372036854775807L);
    // The smallest long is written as a subtraction because its digits without the sign do not fit
    // a long.
    EXPECT_EQ(queryLong("select (-9223372036854775807 - 1)::numeric"), -9223372036854775807L - 1);
    try {
        // One past the largest long. Clamping would return the same value as the valid read above.
        queryLong("select 9223372036854775808::numeric");
        ADD_FAILURE() << "read";
    } catch (SAException& e) {
        EXPECT_NE(std::string(e.ErrText()).find("beyond the range"), std::string::npos)
            << e.ErrText();
    }
}

TEST_F(PgSafetyTest, UserWithoutTheTempRightConnectsAndReadsTheCatalogue) {
    // Roles belong to the whole server, so the name is derived from this test's database. At most
    // 43 characters, it stays under the server's 63-byte limit on identifiers.
    const std::string role = "fm_" + db_.substr(0, 40);
    admin("create role \"" + role + "\" login");
    // Roles hold the TEMP right through public by default, so it is revoked there rather than from
    // the new role.
    exec("revoke temporary on database \"" + db_ + "\" from public");
    exec("grant create on schema public to \"" + role + "\"");
    // Made beforehand by the fixture's user, as the role is given no right to create schemas in
    // the database.
    exec("create schema kelt_tmpdb");
    exec("grant usage, create on schema kelt_tmpdb to \"" + role + "\"");
    SADataSourceConfig cfg = cfg_;
    cfg.conninfo += " user=" + role;
    // An exception becomes a test failure here, so the role is still dropped below. The connection
    // also closes with this block, before its tables go.
    try {
        auto conn = SADataSource(cfg).Connect();
        testsupport::execSql(conn.get(), "create table mine (a integer)");
        EXPECT_EQ(testsupport::queryLong(conn.get(),
                                         "select count(*) from sysobjects where "
                                         "type = 'U' and name = 'mine'"),
                  1);
        EXPECT_EQ(testsupport::queryLong(conn.get(),
                                         "select count(*) from all_tables where "
                                         "OWNER = 'ALARMDB' and TABLE_NAME = 'w'"),
                  1);
        // The temporary database made for it is reached, not made again.
        testsupport::execSql(conn.get(), "create table kelt_tmpdb..work (a integer)");
        testsupport::execSql(conn.get(), "insert into kelt_tmpdb..work values (1)");
    } catch (SAException& e) {
        ADD_FAILURE() << e.ErrText();
    }
    // A role that owns objects or holds grants cannot be dropped. This clears both, but only in
    // the current database, hence exec() rather than admin().
    exec("drop owned by \"" + role + "\"");
    admin("drop role \"" + role + "\"");
}

struct DurabilityCase {
    const char* server;  // the database's synchronous_commit
    const char* asked;   // the library's synchronous setting
    const char* runs;    // what its connections run with
};

// FULL acts as a floor: off and local rise to on, while on and remote_apply stay. NORMAL lowers
// even remote_apply to off.
TEST_F(PgSafetyTest, CommitDurabilityIsNeverLoweredBelowTheServersWhenFullIsAsked) {
    const DurabilityCase cases[] = {
        {"remote_apply", "FULL", "remote_apply"},
        {"on", "FULL", "on"},
        {"local", "FULL", "on"},
        {"off", "FULL", "on"},
        {"remote_apply", "NORMAL", "off"},
    };
    for (const DurabilityCase& c : cases) {
        // Each case overwrites the previous default, and the connection opened below starts under
        // it.
        admin("alter database \"" + db_ + "\" set synchronous_commit = " + c.server);
        SADataSourceConfig cfg = cfg_;
        cfg.synchronous = c.asked;
        auto conn = SADataSource(cfg).Connect();
        EXPECT_EQ(testsupport::queryString(conn.get(), "show synchronous_commit"), c.runs)
            << c.server << " " << c.asked;
    }
}

}  // namespace
