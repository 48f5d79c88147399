// Explicit transactions and the pool's hand-back on a real database file.
#include <gtest/gtest.h>

#include "FMDBResultCode.h"
#include "common/FMDBFrame.h"
#include "common/TempDatabase.h"
#include "support/SqlQueries.h"

namespace {

// Two inserts that must succeed together; the second may be made to fail.
long twoSteps(long first, long second, bool commit) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        // Declared before the command, so on every way out of the block the command is destroyed
        // first and the guard last.
        Tolvfmdb::CTransGuard trans(conn.pooled());
        trans.begin_tran();
        SACommand cmd(conn.ptr(), "insert into tbl_tx (ID) values (:id)");
        cmd.Param("id").setAsLong(first);
        cmd.Execute();
        // The same command runs again with a new value bound; both inserts belong to the one
        // transaction.
        cmd.Param("id").setAsLong(second);
        cmd.Execute();
        // Leaves with the transaction still open, so it is up to the guard's destruction to drop
        // both rows.
        if (!commit)
            return FMDB_PARTLY_DONE;
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("twoSteps", FMDB_DB_FAIL)
}

class TransGuardTest : public ::testing::Test {
  protected:
    // The primary key lets a test make an insert fail simply by repeating an ID.
    void SetUp() override { db_.exec("create table tbl_tx (ID INTEGER NOT NULL PRIMARY KEY)"); }
    long rows() { return db_.queryLong("select count(*) from tbl_tx"); }
    TempDatabase db_{1};  // one connection: every operation reuses it
};

TEST_F(TransGuardTest, CommitKeepsBothSteps) {
    EXPECT_EQ(twoSteps(1, 2, true), FMDB_SUCCESS);
    EXPECT_EQ(rows(), 2);
}

TEST_F(TransGuardTest, FailingSecondStepKeepsNeither) {
    db_.exec("insert into tbl_tx (ID) values (7)");
    // The insert of 1 succeeds before 7 fails, so the single row left must be the 7 stored
    // beforehand.
    EXPECT_EQ(twoSteps(1, 7, true), FMDB_DB_FAIL);  // 7 is a duplicate key
    EXPECT_EQ(rows(), 1);
    // Lets the insert of 3 pass and fails the insert of 4, so an error other than a duplicate key
    // is covered too.
    sqlaccess::testhooks::failStatement("insert into tbl_tx", 2, 99, "injected");
    EXPECT_EQ(twoSteps(3, 4, true), FMDB_DB_FAIL);
    EXPECT_EQ(rows(), 1);
}

TEST_F(TransGuardTest, ReturnWithoutCommitKeepsNeither) {
    EXPECT_EQ(twoSteps(1, 2, false), FMDB_PARTLY_DONE);
    EXPECT_EQ(rows(), 0);
    // The connection is usable again, with no transaction left open.
    EXPECT_EQ(twoSteps(5, 6, true), FMDB_SUCCESS);
    EXPECT_EQ(rows(), 2);
}

TEST_F(TransGuardTest, ConnectionBackInThePoolHasNoOpenTransaction) {
    SAConnection* first = nullptr;
    {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(1000));
        first = conn.ptr();
        // Begun without a guard and never ended, so only the hand-back at the end of this block
        // can clear it.
        conn->BeginTransaction();
        SACommand cmd(conn.ptr(), "insert into tbl_tx (ID) values (1)");
        cmd.Execute();
    }
    SAPooledConnection again = db_.pool()->getConn(std::chrono::milliseconds(1000));
    // The checks below mean something only on the very same connection, which a pool of one has to
    // lend again.
    ASSERT_EQ(again.ptr(), first);
    EXPECT_FALSE(again->inTransaction());
    // The pool has a single connection, so it must be free before rows() runs its query.
    again.release();
    EXPECT_EQ(rows(), 0);
}

// A second connection that gives up on a lock after 50 ms instead of waiting.
std::unique_ptr<SAConnection> impatientConnection(const std::string& file) {
    SADataSourceConfig cfg = testsupport::configFor(file);
    cfg.busyTimeoutMs = 50;
    std::unique_ptr<SAConnection> conn = SADataSource(cfg).Connect();
    if (testsupport::onPostgres())
        testsupport::execSql(conn.get(), "set lock_timeout = '50ms'");
    return conn;
}

// Turns any SAException into false, so a false answer alone does not prove that a lock was the
// cause.
bool writes(SAConnection* conn, const std::string& sql) {
    try {
        testsupport::execSql(conn, sql);
        return true;
    } catch (SAException&) {
        return false;
    }
}

TEST_F(TransGuardTest, RowAndTableLocksKeepOtherWritersOutUntilTheEnd) {
    db_.exec("insert into tbl_tx (ID) values (1)");
    db_.exec("insert into tbl_tx (ID) values (2)");
    std::unique_ptr<SAConnection> other = impatientConnection(db_.file());
    {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(1000));
        Tolvfmdb::CTransGuard trans(&conn);
        trans.begin_tran();
        SACommand read(conn.ptr(),
                       Tolvfmdb::CTransGuard::forUpdate("select ID from tbl_tx where ID = 1"));
        read.Execute();
        ASSERT_TRUE(read.FetchNext());
        EXPECT_EQ(read.Field(1).asLong(), 1);
        EXPECT_FALSE(writes(other.get(), "update tbl_tx set ID = 10 where ID = 1"));
        // The new row 3 is not the row read above, so it takes the table lock to rule out its
        // insert on databases that lock by row.
        trans.lockTable("tbl_tx");
        EXPECT_FALSE(writes(other.get(), "insert into tbl_tx (ID) values (3)"));
        // Plain reads go on.
        EXPECT_EQ(testsupport::queryLong(other.get(), "select count(*) from tbl_tx"), 2);
        trans.commit_tran();
    }
    // The same two statements now succeed, which shows that they were valid and that the locks
    // alone had stopped them.
    EXPECT_TRUE(writes(other.get(), "insert into tbl_tx (ID) values (3)"));
    EXPECT_TRUE(writes(other.get(), "update tbl_tx set ID = 10 where ID = 1"));
}

TEST_F(TransGuardTest, TableLockNeedsAnOpenTransaction) {
    SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(1000));
    Tolvfmdb::CTransGuard trans(&conn);
    // begin_tran was not called on this guard, so there is no transaction that could hold the
    // lock.
    EXPECT_THROW(trans.lockTable("tbl_tx"), SAException);
}

}  // namespace
