// The test hooks: injected statement failures, pool modes, statement recording.
#include <gtest/gtest.h>

#include <chrono>

#include "sqlaccess_fixture.h"

namespace {

namespace hooks = sqlaccess::testhooks;
using std::chrono::milliseconds;

class HooksTest : public SqlTest {
  protected:
    void SetUp() override {
        SqlTest::SetUp();
        exec("create table h (a integer)");
    }
};

TEST_F(HooksTest, NthMatchingStatementFails) {
    hooks::failStatement("insert into h", 2, 1234, "injected", 2);
    exec("insert into h values (1)");  // first match runs
    for (int i = 0; i < 2; ++i) {
        try {
            exec("insert into h values (2)");
            ADD_FAILURE() << "no failure at match " << i + 2;
        } catch (SAException& e) {
            EXPECT_EQ(e.ErrNativeCode(), 1234);
            EXPECT_EQ(e.ErrText(), "injected");
        }
    }
    exec("insert into h values (3)");  // past the window
    exec("select * from h");           // never matched
    EXPECT_EQ(queryLong("select count(*) from h"), 2);
}

TEST_F(HooksTest, NegativeTimesFailsEveryMatchAndResetClears) {
    hooks::failStatement("commit", 1, SA_ERR_DUPLICATE_KEY, "dup", -1);
    conn_->BeginTransaction();
    EXPECT_THROW(conn_->Commit(), SAException);
    EXPECT_THROW(conn_->Commit(), SAException);
    hooks::reset();
    conn_->Commit();
}

TEST_F(HooksTest, BatchIsOneStatement) {
    hooks::recordStatements(true);
    SACommand cmd(conn_.get());
    cmd.SetExecBatch(true);
    cmd.SetTable("h");
    for (long i = 0; i < 5; ++i) {
        cmd.Param("a").setAsLong(i);
        cmd.EndRow();
    }
    cmd.Execute(5);
    exec("delete from h where a = 1");
    EXPECT_EQ(hooks::countStatements("insert into h"), 1);
    EXPECT_EQ(hooks::countStatements("delete from h"), 1);
    ASSERT_EQ(hooks::recordedStatements().size(), 2u);
    hooks::recordStatements(false);
    exec("delete from h");
    EXPECT_EQ(hooks::recordedStatements().size(), 2u);
}

TEST_F(HooksTest, PoolModes) {
    SAConnectionPool pool{SADataSource(cfg_), 1};
    hooks::setPoolMode(hooks::PoolMode::NoConnection);
    EXPECT_EQ(pool.getConn(milliseconds(10)).ptr(), nullptr);
    hooks::setPoolMode(hooks::PoolMode::NotConnected);
    {
        SAPooledConnection pc = pool.getConn(milliseconds(10));
        ASSERT_NE(pc.ptr(), nullptr);
        EXPECT_FALSE(pc->isConnected());
        SACommand cmd(pc.ptr(), "select 1");
        EXPECT_THROW(cmd.Execute(), SAException);
    }
    hooks::setPoolMode(hooks::PoolMode::Normal);
    SAPooledConnection pc = pool.getConn(milliseconds(10));
    ASSERT_NE(pc.ptr(), nullptr);
    EXPECT_TRUE(pc->isConnected());
}

}  // namespace
