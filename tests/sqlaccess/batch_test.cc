// Batch mode: rows buffered per table or per text, written all or none.
#include <gtest/gtest.h>

#include <string>

#include "sqlaccess_fixture.h"

namespace {

// Exercises the batch cycle of SACommand: switch batch mode on, name a table or set a text, fill
// the parameters, call EndRow for each row and then Execute(n) to write the first n buffered rows.
// Those n rows succeed or fail together; a failure writes none of them, and the tests refill the
// buffer before trying again. Each test reads table w back with separate queries, so it checks
// what was stored and not just what the command reports.
class BatchTest : public SqlTest {
  protected:
    void SetUp() override {
        SqlTest::SetUp();
        exec("create table w (Csn integer primary key, Name varchar(20), Cnt integer)");
    }

    // Ends one row per key through Param by name.
    void endRows(SACommand& cmd, std::initializer_list<long> keys) {
        // Key 2 gives the row (2, 'n2', 20). "csn" and "NAME" differ in case from the column
        // names, so each use also shows that the lookup ignores case.
        for (long k : keys) {
            cmd.Param("csn").setAsLong(k);
            cmd.Param("NAME").setAsString() = "n" + std::to_string(k);
            cmd.Param("Cnt").setAsLong(k * 10);
            cmd.EndRow();
        }
    }
};

TEST_F(BatchTest, TableParametersFollowColumnOrder) {
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("w");
    cmd.SetBatchMaxRowCount(3);
    ASSERT_EQ(cmd.ParamCount(), 3);
    // Compares addresses: name and position must lead to the same parameter object, or a value set
    // one way would be lost the other way.
    EXPECT_EQ(&cmd.ParamByIndex(0), &cmd.Param("CSN"));
    EXPECT_EQ(&cmd.ParamByIndex(2), &cmd.Param("cnt"));
    endRows(cmd, {1, 2});
    // Positions work as well; an unset type binds NULL.
    cmd.ParamByIndex(0).setAsLong(3);
    cmd.ParamByIndex(1).setAsNull();
    cmd.EndRow();
    cmd.Execute(3);
    EXPECT_EQ(cmd.RowsAffected(), 3);
    cmd.SetExecBatch(false);
    EXPECT_EQ(queryLong("select count(*) from w"), 3);
    EXPECT_EQ(queryString("select Name from w where Csn = 2"), "n2");
    EXPECT_EQ(queryLong("select Cnt from w where Csn = 2"), 20);
    EXPECT_EQ(queryLong("select count(*) from w where Name is null"), 1);
}

TEST_F(BatchTest, TextsAreKeptExactly) {
    // Empty first (nothing else in the buffer yet), then lengths around a word.
    const char* texts[] = {"",
                           "a",
                           "1234567",
                           "12345678",
                           "123456789",
                           "Grüße \xe2\x82\xac!",
                           "0123456789abcdef\xf0\x9f\x98\x80"};
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("w");
    // Raised before use, so the seven texts get Csn 1 to 7 and key ends as 7, the row count that
    // Execute needs.
    long key = 0;
    for (const char* text : texts) {
        cmd.Param("Csn").setAsLong(++key);
        cmd.Param("Name").setAsString() = text;
        cmd.EndRow();
    }
    cmd.Execute(key);
    EXPECT_EQ(queryLong("select count(*) from w where Name = ''"), 1);
    key = 0;
    for (const char* text : texts) {
        EXPECT_EQ(queryString("select Name from w where Csn = " + std::to_string(++key)), text);
    }
}

TEST_F(BatchTest, DuplicateInBatchWritesNoRow) {
    exec("insert into w values (5, 'old', 0)");
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("w");
    endRows(cmd, {1, 2, 5, 6});
    try {
        cmd.Execute(4);
        FAIL() << "no exception";
    } catch (SAException& e) {
        EXPECT_EQ(e.ErrNativeCode(), SA_ERR_DUPLICATE_KEY);
    }
    // Rows 1 and 2 came before the duplicate 5 and would have fitted, but they are undone with it;
    // the single row left is the one inserted at the start.
    EXPECT_EQ(queryLong("select count(*) from w"), 1);
    EXPECT_FALSE(conn_->inTransaction());
    // Bound again after the repair, only the new rows go.
    endRows(cmd, {1, 2, 6});
    cmd.Execute(3);
    EXPECT_EQ(queryLong("select count(*) from w"), 4);
}

TEST_F(BatchTest, InvalidUtf8InAnyRowWritesNoRow) {
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("w");
    endRows(cmd, {1, 2});
    cmd.Param("Csn").setAsLong(3);
    cmd.Param("Name").setAsString() = "bad\xfe";
    cmd.EndRow();
    try {
        cmd.Execute(3);
        FAIL() << "no exception";
    } catch (SAException& e) {
        EXPECT_EQ(std::string(e.ErrText()).rfind("UTF8 is null", 0), 0u);
    }
    EXPECT_EQ(queryLong("select count(*) from w"), 0);
    // A bad text in a row beyond those written does not stop the first ones.
    endRows(cmd, {1});
    cmd.Param("Name").setAsString() = "\x80";
    cmd.EndRow();
    cmd.Execute(1);
    EXPECT_EQ(queryLong("select count(*) from w"), 1);
    // The bad row was still buffered after the Execute above, so this call reaches it and fails.
    EXPECT_THROW(cmd.Execute(1), SAException);
}

TEST_F(BatchTest, InsideOpenTransactionOnlyTheBatchIsUndone) {
    conn_->BeginTransaction();
    exec("insert into w values (100, 'kept', 0)");
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("w");
    // The two keys collide with each other and not with a stored row, so the first one has been
    // written when the second fails.
    endRows(cmd, {1, 1});
    EXPECT_THROW(cmd.Execute(2), SAException);
    // The caller's transaction has to stay open after the failure. Rolling it back here would lose
    // row 100, which the count after the commit expects.
    EXPECT_TRUE(conn_->inTransaction());
    conn_->Commit();
    EXPECT_EQ(queryLong("select count(*) from w"), 1);
}

TEST_F(BatchTest, FewerEndedRowsThanAskedThrows) {
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("w");
    endRows(cmd, {1, 2});
    EXPECT_THROW(cmd.Execute(3), SAException);
    EXPECT_EQ(queryLong("select count(*) from w"), 0);
    // The failed Execute ended the batch; rows beyond n stay for the next one.
    endRows(cmd, {1, 2, 3});
    // The three rows are used up in order: one here, two by the next call, so the one after that
    // asks for a row that does not exist.
    cmd.Execute(1);
    EXPECT_EQ(cmd.RowsAffected(), 1);
    cmd.Execute(2);
    EXPECT_EQ(cmd.RowsAffected(), 2);
    EXPECT_EQ(queryLong("select count(*) from w"), 3);
    EXPECT_THROW(cmd.Execute(1), SAException);
    // Zero rows write nothing and succeed.
    cmd.Execute(0);
    EXPECT_EQ(cmd.RowsAffected(), 0);
}

TEST_F(BatchTest, LeavingBatchModeDropsBufferedRows) {
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("w");
    endRows(cmd, {1, 2});
    cmd.SetExecBatch(false);
    // The table is not named again: leaving batch mode drops the rows but keeps the table, so row
    // 3 still has a target.
    cmd.SetExecBatch(true);
    endRows(cmd, {3});
    cmd.Execute(1);
    EXPECT_EQ(queryLong("select count(*) from w"), 1);
    EXPECT_EQ(queryLong("select Csn from w"), 3);
    // Outside batch mode EndRow is a misuse.
    cmd.SetExecBatch(false);
    EXPECT_THROW(cmd.EndRow(), SAException);
}

TEST_F(BatchTest, CommandTextRunsOncePerRow) {
    exec("insert into w values (1, 'a', 0)");
    exec("insert into w values (2, 'b', 0)");
    exec("insert into w values (3, 'c', 0)");
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.setCommandText("update w set Cnt = :v1 where Csn = :v2", 4);
    cmd.SetTable("w");  // the text wins
    // Two parameters come from the text; had the table won, there would be three, one for each
    // column of w.
    ASSERT_EQ(cmd.ParamCount(), 2);
    for (long k : {1L, 3L, 9L}) {
        cmd.ParamByIndex(0).setAsLong(k * 100);
        cmd.ParamByIndex(1).setAsLong(k);
        cmd.EndRow();
    }
    cmd.Execute(3);
    EXPECT_EQ(cmd.RowsAffected(), 2);  // the row for 9 matches nothing
    // Row 1 gets 100, row 3 gets 300 and row 2 keeps 0, which makes 400.
    EXPECT_EQ(queryLong("select sum(Cnt) from w"), 400);
}

TEST_F(BatchTest, UnknownTableThrows) {
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("missing");
    // SetTable accepts the name without an error. The failure comes when the columns are needed,
    // and EndRow meets it again after Param has failed.
    EXPECT_THROW(cmd.Param("a"), SAException);
    EXPECT_THROW(cmd.EndRow(), SAException);
}

}  // namespace
