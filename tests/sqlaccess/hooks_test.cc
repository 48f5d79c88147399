// The test hooks: injected statement failures, pool modes, statement recording.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "sqlaccess_fixture.h"
#include "support/ProcessGate.h"

namespace {

namespace hooks = sqlaccess::testhooks;
using std::chrono::milliseconds;

// Sets rules through the sqlaccess test hooks and checks what statements and pool requests then
// do. The hook calls name no connection: a rule picks statements by a piece of their text, and the
// pool mode governs later getConn calls. The last test forks two children that share only the
// database and the gates in dir_, and steps them through a lock conflict. Each test starts with an
// empty table h.
class HooksTest : public SqlTest {
  protected:
    void SetUp() override {
        SqlTest::SetUp();
        exec("create table h (a integer)");
    }
};

TEST_F(HooksTest, NthMatchingStatementFails) {
    // Of the four inserts, the first runs, the second and third fail with code 1234, and the
    // fourth runs again: the window starts at match 2 and is 2 matches long.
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
    // Rows 1 and 3 are there; the two failed inserts of 2 stored nothing.
    EXPECT_EQ(queryLong("select count(*) from h"), 2);
}

TEST_F(HooksTest, NegativeTimesFailsEveryMatchAndResetClears) {
    // With -1 the window has no end, so a second Commit fails like the first until reset drops the
    // rule.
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
    // The five rows are only queued here; Execute(5) sends them and counts as a single insert.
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
    // Recording is off by now, so this delete is not added, while the two earlier entries stay
    // readable.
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

// A forked child that runs body on a connection of its own and ends with its
// own exit code (never returning into the test runner).
pid_t forkChild(const SADataSourceConfig& cfg, const std::function<void(SAConnection&)>& body) {
    // Output still buffered would be copied into the child by fork and could appear twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            // The child opens its own connection, as neither a SQLite handle nor a libpq session
            // may be carried across a fork.
            auto conn = SADataSource(cfg).Connect();
            body(*conn);
        } catch (...) {
            code = 1;
        }
        // _exit skips the exit handlers and static destructors the child inherited from the test
        // runner.
        _exit(code);
    }
    return pid;
}

int exitCode(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The two-process gate the concurrency tests build on: one process held at a
// statement inside its transaction, another seen waiting for its lock, then
// both let go; on either engine.
TEST_F(HooksTest, GateHoldsOneProcessWhileAnotherWaitsForItsLock) {
    exec("insert into h values (0)");
    testsupport::ProcessGate::make(dir_, "holder");
    testsupport::ProcessGate::make(dir_, "waiter");
    testsupport::ProcessGate holder(dir_, "holder");
    testsupport::ProcessGate waiter(dir_, "waiter");

    pid_t first = forkChild(cfg_, [&](SAConnection& c) {
        // The child stops at its second update, when the first has already run and its transaction
        // holds the lock.
        holder.holdAtStatement("set a = 2", "holding");
        c.BeginTransaction();
        testsupport::execSql(&c, "update h set a = 1");
        testsupport::execSql(&c, "update h set a = 2");
        c.Commit();
    });
    ASSERT_EQ(holder.await(), "holding");

    pid_t second = forkChild(cfg_, [&](SAConnection& c) {
        waiter.tellWhenBlocked();
        testsupport::execSql(&c, "update h set a = a + 10");
        waiter.tell("done");
    });
    EXPECT_EQ(waiter.awaitBlockedOrTold(dir_ + "/alarm.db"), "blocked");
    holder.go();
    EXPECT_EQ(exitCode(first), 0);
    // SQLite tells "blocked" once per wait: skip any further ones.
    std::string line;
    while ((line = waiter.await()) == "blocked") {
    }
    EXPECT_EQ(line, "done");
    EXPECT_EQ(exitCode(second), 0);
    // 12 is 2 + 10: the second update waited for the commit and then worked on its result. 10
    // would mean it had run on the initial 0.
    EXPECT_EQ(queryLong("select a from h"), 12);
}

}  // namespace
