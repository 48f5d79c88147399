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
        Tolvfmdb::CTransGuard trans(conn.pooled());
        trans.begin_tran();
        SACommand cmd(conn.ptr(), "insert into tbl_tx (ID) values (:id)");
        cmd.Param("id").setAsLong(first);
        cmd.Execute();
        cmd.Param("id").setAsLong(second);
        cmd.Execute();
        if (!commit)
            return FMDB_PARTLY_DONE;
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("twoSteps", FMDB_DB_FAIL)
}

class TransGuardTest : public ::testing::Test {
  protected:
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
    EXPECT_EQ(twoSteps(1, 7, true), FMDB_DB_FAIL);  // 7 is a duplicate key
    EXPECT_EQ(rows(), 1);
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
        conn->BeginTransaction();
        SACommand cmd(conn.ptr(), "insert into tbl_tx (ID) values (1)");
        cmd.Execute();
    }
    SAPooledConnection again = db_.pool()->getConn(std::chrono::milliseconds(1000));
    ASSERT_EQ(again.ptr(), first);
    EXPECT_FALSE(again->inTransaction());
    again.release();
    EXPECT_EQ(rows(), 0);
}

// A transaction that locked the table holds another connection's write out
// until it ends, while plain reads go on; here the other may not wait, so
// its write fails at once.
TEST_F(TransGuardTest, LockedTableHoldsOtherWritersOut) {
    SADataSourceConfig cfg = testsupport::configFor(db_.file());
    cfg.busyTimeoutMs = 0;
    std::unique_ptr<SAConnection> other = SADataSource(cfg).Connect();
    if (testsupport::onPostgres())
        testsupport::execSql(other.get(), "set lock_timeout = '10ms'");
    auto insertOther = [&](long id) {
        SACommand cmd(other.get(), "insert into tbl_tx (ID) values (:id)");
        cmd.Param("id").setAsLong(id);
        cmd.Execute();
    };

    SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(1000));
    Tolvfmdb::CTransGuard trans(conn.ptr());
    EXPECT_THROW(trans.lockTable("tbl_tx"), SAException);  // no transaction yet
    trans.begin_tran();
    trans.lockTable("tbl_tx");
    EXPECT_THROW(insertOther(1), SAException);
    EXPECT_EQ(testsupport::queryLong(other.get(), "select count(*) from tbl_tx"), 0);
    trans.commit_tran();
    insertOther(2);
    conn.release();
    EXPECT_EQ(rows(), 1);
}

}  // namespace
