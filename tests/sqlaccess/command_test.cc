// Commands: parameters by name and position, reading rows and NULLs, errors.
#include <gtest/gtest.h>

#include <string>

#include "sqlaccess_fixture.h"

namespace {

// Follows a single SACommand through its life: parse the text into parameters, bind them by name,
// position or stream, execute, then read fields or the affected row count. Failures of the engine
// and of the text check both arrive as SAException, and callers tell them apart by native code or
// by how the message begins. Each test works on table t, whose one built-in constraint is the key
// on id, and checks stored values through separate queries.
class CommandTest : public SqlTest {
  protected:
    void SetUp() override {
        SqlTest::SetUp();
        exec("create table t (id integer primary key, name varchar(32), n integer, note text)");
    }
};

TEST_F(CommandTest, NamedAndPositionalReachTheSameParameter) {
    // :id appears twice and is one parameter; quoted ":x" and "::" are not parameters.
    SACommand cmd(conn_.get(),
                  "insert into t (id, name, n, note) values (:id, :Name, :id + 1, ':x' || '::y')");
    // The text holds three placeholders, but :id counts once.
    ASSERT_EQ(cmd.ParamCount(), 2);
    EXPECT_EQ(&cmd.ParamByIndex(0), &cmd.Param("ID"));
    EXPECT_EQ(&cmd.ParamByIndex(1), &cmd.Param("name"));
    cmd.Param("id").setAsLong(7);
    cmd.ParamByIndex(1).setAsString() = "seven";
    cmd.Execute();
    EXPECT_EQ(cmd.RowsAffected(), 1);
    // Both uses of :id received the one bound value: 7 + 1 = 8.
    EXPECT_EQ(queryLong("select n from t where id = 7"), 8);
    EXPECT_EQ(queryString("select note from t where id = 7"), ":x::y");
    EXPECT_EQ(queryString("select name from t where id = 7"), "seven");
    EXPECT_THROW(cmd.Param("missing"), SAException);
    // Parameter positions start at 0, so with two parameters 2 is already past the end. Field
    // positions start at 1 instead.
    EXPECT_THROW(cmd.ParamByIndex(2), SAException);
}

TEST_F(CommandTest, StreamBindsNextPositionalParameter) {
    SACommand cmd(conn_.get(), "insert into t (id, name, n) values (:a, :b, :c)");
    // The first value goes to :a, the next to :b, the last to :c. SANull takes up a position like
    // any other value.
    cmd << 1L << SAString("one") << SANull();
    cmd.Execute();
    // The position starts again after Execute.
    cmd << 2L << SANull() << 5L;
    cmd.Execute();
    SACommand q(conn_.get(), "select id, name, n from t order by id");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    EXPECT_TRUE(q.Field(3).isNull());
    EXPECT_EQ(q.Field(2).asString(), "one");
    ASSERT_TRUE(q.FetchNext());
    EXPECT_TRUE(q.Field("name").isNull());
    EXPECT_EQ(q.Field("n").asLong(), 5);
    EXPECT_FALSE(q.FetchNext());
}

TEST_F(CommandTest, NullReadsAsZeroAndEmpty) {
    exec("insert into t (id) values (1)");
    SACommand q(conn_.get(), "select name, n, note from t");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    // The three columns are varchar, integer and text, so the result does not depend on the type.
    // A stored 0 would read the same, which leaves isNull as the way to tell NULL apart.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(q.Field(i).isNull());
        EXPECT_EQ(q.Field(i).asLong(), 0);
        EXPECT_EQ(q.Field(i).asShort(), 0);
        EXPECT_EQ(q.Field(i).asString(), "");
    }
}

TEST_F(CommandTest, FieldsByNameInAnyCaseAndByPosition) {
    exec("insert into t (id, name, n) values (3, 'x', 42)");
    SACommand q(conn_.get(), "select id, name as AlarmName, n from t");
    q.Execute();
    // The count comes from the statement, so it is known before the first FetchNext.
    EXPECT_EQ(q.FieldCount(), 3);
    ASSERT_TRUE(q.FetchNext());
    EXPECT_EQ(q.Field("ALARMNAME").asString(), "x");
    EXPECT_EQ(q.Field("alarmname").asString(), "x");
    EXPECT_EQ(q.Field("N").asLong(), 42);
    EXPECT_EQ(q.Field(1).asLong(), 3);
    EXPECT_EQ(q.Field(3).asString(), "42");
    EXPECT_THROW(q.Field(0), SAException);
    EXPECT_THROW(q.Field(4), SAException);
    EXPECT_THROW(q.Field("nope"), SAException);
}

TEST_F(CommandTest, ResultSetWithNoRowsAndStatementsWithout) {
    SACommand cmd(conn_.get(), "select id from t");
    cmd.setOption("PreFetchRows", 200);
    cmd.Execute();
    EXPECT_TRUE(cmd.isResultSet());
    EXPECT_FALSE(cmd.FetchNext());
    cmd.setCommandText("delete from t");
    cmd.Execute();
    EXPECT_FALSE(cmd.isResultSet());
    // Fetching after a statement that returns no rows gives false and does not throw, so a read
    // loop simply ends.
    EXPECT_FALSE(cmd.FetchNext());
    EXPECT_EQ(cmd.RowsAffected(), 0);
}

TEST_F(CommandTest, NewTextAndCloseBeforeReuse) {
    exec("insert into t (id, n) values (1, 10)");
    exec("insert into t (id, n) values (2, 20)");
    SACommand cmd(conn_.get());
    for (int round = 0; round < 3; ++round) {
        cmd.setCommandText("select n from t where id = :id");
        cmd.Param("id").setAsLong(1);
        cmd.Execute();
        ASSERT_TRUE(cmd.FetchNext());
        EXPECT_EQ(cmd.Field(1).asLong(), 10);
        // Left open, then closed: the next run starts from its first row.
        cmd.Close();
        EXPECT_FALSE(cmd.isResultSet());
        // Uses the same command that held the open select. Three rounds each add 1 to row 2, which
        // takes it from 20 to 23.
        cmd.setCommandText("update t set n = n + 1 where id = 2");
        cmd.Execute();
        EXPECT_EQ(cmd.RowsAffected(), 1);
    }
    EXPECT_EQ(queryLong("select n from t where id = 2"), 23);
    // DDL changes no rows.
    cmd.setCommandText("create table other (a integer)");
    cmd.Execute();
    // The update before this reported 1; that count must not carry over to a statement that
    // changes no rows.
    EXPECT_EQ(cmd.RowsAffected(), 0);
}

TEST_F(CommandTest, DuplicateKeyIs3621WithEngineText) {
    auto expectDuplicate = [this](const char* sql) {
        try {
            exec(sql);
            ADD_FAILURE() << "no exception: " << sql;
        } catch (SAException& e) {
            EXPECT_EQ(e.ErrNativeCode(), SA_ERR_DUPLICATE_KEY) << sql;
            // The native code is the same on both engines, but the message is the engine's own, so
            // the expected text depends on which one runs.
            const char* engineText = testsupport::onPostgres() ? "violates unique constraint"
                                                               : "UNIQUE constraint failed";
            EXPECT_NE(std::string(e.ErrText()).find(engineText), std::string::npos) << e.ErrText();
        }
    };
    exec("insert into t (id) values (1)");
    expectDuplicate("insert into t (id) values (1)");
    exec("create unique index t_name on t (name)");
    exec("insert into t (id, name) values (2, 'a')");
    // Id 3 is free, so the clash is on name alone: a unique index gives the same code as the
    // primary key.
    expectDuplicate("insert into t (id, name) values (3, 'a')");
}

TEST_F(CommandTest, OtherFailuresThrowWithTheirOwnCode) {
    // An unknown column, an unknown table, a syntax error and two statements in one text, which a
    // command refuses to run.
    const char* bad[] = {"select nope from t", "insert into missing values (1)", "selec 1",
                         "select 1; select 2"};
    for (const char* sql : bad) {
        try {
            exec(sql);
            ADD_FAILURE() << sql;
        } catch (SAException& e) {
            EXPECT_NE(e.ErrNativeCode(), SA_ERR_DUPLICATE_KEY) << sql;
            EXPECT_FALSE(e.ErrText().empty()) << sql;
        }
    }
    SACommand none;
    // Setting a text works without a connection; the error comes when it is executed.
    none.setCommandText("select 1");
    EXPECT_THROW(none.Execute(), SAException);
}

TEST_F(CommandTest, InvalidUtf8TextThrowsUtf8IsNull) {
    const char* bad[] = {"\xff", "ok\xc3", "\xc0\xaf", "\xed\xa0\x80", "abcdefgh\x80xyz"};
    // Both ways of binding text go through the same check, so each bad text is tried as a long
    // text and as a plain string.
    for (bool clob : {false, true}) {
        for (const char* text : bad) {
            // A new command for each text, so that a failed one leaves no state behind for the
            // next.
            SACommand cmd(conn_.get(), "insert into t (id, note) values (1, :v)");
            (clob ? cmd.Param("v").setAsCLob() : cmd.Param("v").setAsString()) = text;
            try {
                cmd.Execute();
                ADD_FAILURE() << "accepted " << text;
            } catch (SAException& e) {
                EXPECT_EQ(std::string(e.ErrText()).rfind("UTF8 is null", 0), 0u) << e.ErrText();
            }
        }
    }
    // Ten attempts were made, five texts in two ways, and none may have left a row behind.
    EXPECT_EQ(queryLong("select count(*) from t"), 0);
    SACommand ok(conn_.get(), "insert into t (id, note) values (1, :v)");
    ok.Param("v").setAsString() = "Grüße \xe2\x82\xac \xf0\x9f\x98\x80";
    ok.Execute();
    EXPECT_EQ(queryString("select note from t"), "Grüße \xe2\x82\xac \xf0\x9f\x98\x80");
}

TEST_F(CommandTest, TransactionsCommitAndRollBack) {
    EXPECT_FALSE(conn_->inTransaction());
    conn_->BeginTransaction();
    EXPECT_TRUE(conn_->inTransaction());
    exec("insert into t (id) values (1)");
    conn_->Rollback();
    EXPECT_FALSE(conn_->inTransaction());
    EXPECT_EQ(queryLong("select count(*) from t"), 0);
    conn_->BeginTransaction();
    exec("insert into t (id) values (2)");
    conn_->Commit();
    // The count of 1 is the committed row 2; the row rolled back earlier has not returned with the
    // commit.
    EXPECT_EQ(queryLong("select count(*) from t"), 1);
    // A rollback with nothing open does nothing.
    EXPECT_NO_THROW(conn_->Rollback());
}

TEST(SAStringTest, FormatGrowsPastAnyBuffer) {
    SAString s;
    s.Format("delete from  %s  where %s", "tbl", "Csn = 1");
    EXPECT_EQ(s, "delete from  tbl  where Csn = 1");
    // The result has 2013 characters: 2000 from the string, the dash and twelve digits. The number
    // does not fit in 32 bits, so it also shows that %ld receives the full long.
    std::string big(2000, 'x');
    s.Format("%s-%ld", big.c_str(), 123456789012L);
    EXPECT_EQ(s, big + "-123456789012");
}

}  // namespace
