// The connection pool under many threads, its time-out, and what a returned
// connection looks like to the next holder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sqlaccess_fixture.h"

namespace {

using std::chrono::milliseconds;

// Drives SAConnectionPool with more callers than connections, with time-outs, and with holders
// that are moved, released early or kept longer than the pool. A test borrows through getConn,
// works through the returned SAPooledConnection and checks the outcome in table c, which SetUp
// creates anew. exec and queryLong run on the fixture's own conn_, outside the pool, so they see
// what another client of the database would see.
class PoolTest : public SqlTest {
  protected:
    void SetUp() override {
        SqlTest::SetUp();
        exec("create table c (who integer)");
    }
};

TEST_F(PoolTest, SixteenThreadsNeverShareAConnection) {
    SAConnectionPool pool{SADataSource(cfg_), 4};
    std::mutex mu;
    std::set<SAConnection*> inUse;
    std::atomic<int> shared{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        // The thread number is copied because the loop goes on changing t; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Sixteen threads compete for four connections, so waiting is normal here; an
                // empty holder after ten seconds counts as a failure.
                SAPooledConnection pc = pool.getConn(milliseconds(10000));
                if (!pc) {
                    ++failures;
                    continue;
                }
                {
                    std::lock_guard<std::mutex> lock(mu);
                    // insert reports false when the pointer is already in the set, which means
                    // that two threads hold one connection at the same moment.
                    if (!inUse.insert(pc.ptr()).second)
                        ++shared;
                }
                // An exception leaving a thread function would end the whole process, so it is
                // counted instead.
                try {
                    SACommand cmd(pc.ptr(), "insert into c (who) values (:w)");
                    cmd.Param("w").setAsLong(t);
                    cmd.Execute();
                } catch (SAException&) {
                    ++failures;
                }
                // The pointer leaves the set while pc still holds the connection. Erased after the
                // return, it could still be there when the next holder inserts it, and be counted
                // as shared.
                std::lock_guard<std::mutex> lock(mu);
                inUse.erase(pc.ptr());
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pool.idle(), 4);
    EXPECT_EQ(queryLong("select count(*) from c"), 16 * 25);
}

TEST_F(PoolTest, TimeOutHandsOutNothing) {
    SAConnectionPool pool{SADataSource(cfg_), 2};
    SAPooledConnection a = pool.getConn(milliseconds(100));
    SAPooledConnection b = pool.getConn(milliseconds(100));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.ptr(), b.ptr());
    auto start = std::chrono::steady_clock::now();
    // a and b hold both connections, so this call has to wait its full 50 ms and come back empty.
    SAPooledConnection none = pool.getConn(milliseconds(50));
    EXPECT_EQ(static_cast<SAConnection*>(none), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));
    // A waiter gets the connection released meanwhile.
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(20));
        a.release();
    });
    SAPooledConnection later = pool.getConn(milliseconds(5000));
    releaser.join();
    EXPECT_NE(later.ptr(), nullptr);
}

TEST_F(PoolTest, ReturnedConnectionHasNoOpenTransactionOrStatement) {
    SAConnectionPool pool{SADataSource(cfg_), 1};
    {
        SAPooledConnection pc = pool.getConn(milliseconds(100));
        pc->BeginTransaction();
        SACommand ins(pc.ptr(), "insert into c (who) values (1)");
        ins.Execute();
        SACommand open(pc.ptr(), "select who from c");
        open.Execute();
        ASSERT_TRUE(open.FetchNext());  // a result set still open
        SAPooledConnection moved = std::move(pc);
        EXPECT_EQ(pc.ptr(), nullptr);
        // The connection goes back while ins and open still exist, with a transaction begun and a
        // result set half read.
        moved.release();
    }
    SAPooledConnection pc = pool.getConn(milliseconds(100));
    ASSERT_TRUE(pc);
    EXPECT_FALSE(pc->inTransaction());
    // conn_ would not see an uncommitted row either, so zero shows that nothing was committed; the
    // check before it covers a transaction left open.
    EXPECT_EQ(queryLong("select count(*) from c"), 0);
    // Another connection can write at once: nothing holds the database.
    exec("insert into c (who) values (2)");
}

TEST_F(PoolTest, ConnectionReturnedAfterPoolIsGone) {
    SAPooledConnection pc;
    {
        SAConnectionPool pool{SADataSource(cfg_), 1};
        pc = pool.getConn(milliseconds(100));
    }
    // The pool was destroyed at the end of the block, so the holder alone must keep the connection
    // usable.
    ASSERT_TRUE(pc);
    SACommand cmd(pc.ptr(), "select count(*) from c");
    cmd.Execute();
    EXPECT_TRUE(cmd.FetchNext());
}

TEST_F(PoolTest, BadDatabaseOrSizeThrows) {
    SADataSourceConfig bad = cfg_;
    // File path and connection string are both spoiled, so the test does not depend on which one
    // the engine reads.
    bad.database = dir_ + "/missing/folder/x.db";
    bad.conninfo += " dbname=missing_database";
    EXPECT_THROW(SAConnectionPool(SADataSource(bad), 2), SAException);
    EXPECT_THROW(SAConnectionPool(SADataSource(cfg_), 0), SAException);
    // Starts from the good settings again, so that the engine name is the one thing wrong.
    bad = cfg_;
    bad.engine = "oracle";
    EXPECT_THROW(SADataSource(bad).Connect(), SAException);
}

}  // namespace
