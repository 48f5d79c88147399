// The PostgreSQL engine against a server that stops answering or whose
// connection breaks: every call ends within the deadline, a server that does
// not answer costs one deadline and not one per call, a commit whose answer
// was lost is settled with the server, and rows are read as they arrive.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "pg_fixture.h"
#include "support/PgFaults.h"

namespace {

using std::chrono::milliseconds;

const long kDeadlineMs = 1000;
// Longer than any wait the library may make: a stop the library does not
// end in time ends by itself then, and the test fails instead of hanging.
const milliseconds kAtMost(15000);

template <class F>
long msTaken(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return static_cast<long>(
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

// The native code f throws, 0 when it throws nothing.
template <class F>
int codeOf(F&& f, std::string* text = nullptr) {
    try {
        f();
        return 0;
    } catch (const SAException& e) {
        if (text)
            *text = e.ErrText();
        return e.ErrNativeCode();
    }
}

// Retries f until it succeeds or `most` has passed: the end of a back-off.
template <class F>
bool succeedsWithin(milliseconds most, F&& f) {
    const auto until = std::chrono::steady_clock::now() + most;
    for (;;) {
        if (codeOf(f) == 0)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
}

class PgFaultTest : public PgTest {
  protected:
    void SetUp() override {
        PgTest::SetUp();
        if (IsSkipped())
            return;
        relay_ = std::make_unique<testsupport::PgRelay>(dir_);
        relayed_ = cfg_;
        relayed_.conninfo = relay_->conninfo(db_);
        relayed_.callTimeoutMs = kDeadlineMs;
    }
    void TearDown() override {
        relay_.reset();
        PgTest::TearDown();
    }

    static void run(SAConnection* c, const std::string& sql) { testsupport::execSql(c, sql); }

    // A batch of rows count from first (Csn first.., Name "n<Csn>").
    static long batch(SAConnection* c, long first, long count) {
        SACommand ins(c);
        ins.SetExecBatch(true);
        ins.SetTable("w");
        ins.SetBatchMaxRowCount(count);
        for (long k = first; k < first + count; ++k) {
            ins.Param("Csn").setAsLong(k);
            ins.Param("Name").setAsString() = "n" + std::to_string(k);
            ins.EndRow();
        }
        ins.Execute(count);
        return ins.RowsAffected();
    }

    std::unique_ptr<testsupport::PgRelay> relay_;
    SADataSourceConfig relayed_;  // through the relay, with a short deadline
};

TEST_F(PgFaultTest, StatementOnAStoppedServerProcessFailsWithinTheDeadline) {
    SADataSourceConfig cfg = cfg_;
    cfg.callTimeoutMs = kDeadlineMs;
    auto stopped = SADataSource(cfg).Connect();
    auto other = SADataSource(cfg).Connect();
    const pid_t pid =
        static_cast<pid_t>(testsupport::queryLong(stopped.get(), "select pg_backend_pid()"));
    {
        testsupport::StoppedBackend stop(pid, kAtMost);
        int code = 0;
        const long ms = msTaken(
            [&] { code = codeOf([&] { run(stopped.get(), "insert into w values (3, 'c')"); }); });
        // Sent, unanswered: it may yet be done when the process goes on.
        EXPECT_EQ(code, SA_ERR_OUTCOME_UNKNOWN);
        EXPECT_GE(ms, kDeadlineMs - 50);
        EXPECT_LT(ms, 3 * kDeadlineMs);
        // For a while the server is taken not to answer: another connection
        // to it fails at once instead of waiting too, its write not sent.
        const long otherMs = msTaken([&] {
            EXPECT_EQ(codeOf([&] { run(other.get(), "insert into w values (4, 'd')"); }),
                      SA_ERR_CONNECTION_LOST);
        });
        EXPECT_LT(otherMs, kDeadlineMs / 2);
    }
    // Then the dropped connection is opened again.
    EXPECT_TRUE(
        succeedsWithin(milliseconds(5 * kDeadlineMs), [&] { run(stopped.get(), "select 1"); }));
}

TEST_F(PgFaultTest, ServerThatStopsAnsweringCostsOneDeadlineNotOnePerCall) {
    SAConnectionPool pool{SADataSource(relayed_), 3};
    const auto call = [&] {
        SAPooledConnection pc = pool.getConn(milliseconds(2000));
        run(pc.ptr(), "select count(*) from w");
    };
    ASSERT_EQ(codeOf(call), 0);
    relay_->stall(kAtMost);
    std::string first;
    const long ms = msTaken([&] {
        EXPECT_EQ(codeOf(call, &first), SA_ERR_CONNECTION_LOST);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(codeOf(call), SA_ERR_CONNECTION_LOST) << i;
    });
    EXPECT_NE(first.find("did not answer within 1000 ms"), std::string::npos) << first;
    EXPECT_LT(ms, 2 * kDeadlineMs);
    EXPECT_EQ(pool.idle(), 3);
    relay_->resume();
    EXPECT_TRUE(succeedsWithin(milliseconds(5 * kDeadlineMs), call));
}

TEST_F(PgFaultTest, ConnectingToAServerThatDoesNotAnswerEndsWithinTheDeadline) {
    relay_->stall(kAtMost);
    std::string text;
    const long ms = msTaken([&] {
        EXPECT_EQ(codeOf([&] { SADataSource(relayed_).Connect(); }, &text), SA_ERR_CONNECTION_LOST);
    });
    EXPECT_LT(ms, 2 * kDeadlineMs);
    EXPECT_NE(text.find("no answer within"), std::string::npos) << text;
    // Tried again at once, it is not tried at all.
    const long again = msTaken([&] {
        EXPECT_EQ(codeOf([&] { SADataSource(relayed_).Connect(); }, &text), SA_ERR_CONNECTION_LOST);
    });
    EXPECT_LT(again, kDeadlineMs / 2);
    EXPECT_NE(text.find("no new connection is tried"), std::string::npos) << text;
}

TEST_F(PgFaultTest, ConnectionLostInABatchLeavesNothingOfItBehind) {
    auto conn = SADataSource(relayed_).Connect();
    relay_->cutAfter("BEGIN", 20000, kAtMost);
    std::string text;
    EXPECT_EQ(codeOf([&] { batch(conn.get(), 10, 1500); }, &text), SA_ERR_CONNECTION_LOST);
    EXPECT_TRUE(relay_->fired());
    EXPECT_EQ(text.find("pipeline"), std::string::npos) << text;
    EXPECT_EQ(queryLong("select count(*) from w where Csn >= 10"), 0);
    // The connection is opened again (once the server is tried again), in a
    // clean state.
    EXPECT_TRUE(
        succeedsWithin(milliseconds(5 * kDeadlineMs), [&] { run(conn.get(), "select 1"); }));
    EXPECT_EQ(batch(conn.get(), 10, 1500), 1500);
    EXPECT_EQ(testsupport::queryLong(conn.get(), "select count(*) from w"), 1502);
}

// How the answer to a COMMIT goes missing, and what the caller must hear.
enum class Loss { AnswerLost, RequestCut, ServerUnreachable };

struct CommitCase {
    const char* what;
    bool batch;  // the batch's own transaction, else BeginTransaction
    Loss loss;
    int code;     // what Commit (or the batch) throws, 0 for nothing
    bool stored;  // what the server really did
};

const CommitCase kCommitCases[] = {
    {"explicit_answer_lost_is_committed", false, Loss::AnswerLost, 0, true},
    {"explicit_request_cut_is_rolled_back", false, Loss::RequestCut, SA_ERR_CONNECTION_LOST, false},
    {"explicit_server_unreachable_is_unknown", false, Loss::ServerUnreachable,
     SA_ERR_OUTCOME_UNKNOWN, true},
    {"batch_answer_lost_is_committed", true, Loss::AnswerLost, 0, true},
    {"batch_request_cut_is_rolled_back", true, Loss::RequestCut, SA_ERR_CONNECTION_LOST, false},
    {"batch_server_unreachable_is_unknown", true, Loss::ServerUnreachable, SA_ERR_OUTCOME_UNKNOWN,
     true},
};

void PrintTo(const CommitCase& c, std::ostream* os) {
    *os << c.what;
}

class PgCommitLost : public PgFaultTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(PgCommitLost, IsSettledWithTheServer) {
    const CommitCase& c = GetParam();
    auto conn = SADataSource(relayed_).Connect();
    if (!c.batch) {
        conn->BeginTransaction();
        for (long k = 10; k < 20; ++k)
            run(conn.get(), "insert into w values (" + std::to_string(k) + ", 'x')");
    }
    if (c.loss == Loss::RequestCut)
        relay_->cutAfter("COMMIT", 0, kAtMost);
    else
        relay_->loseAnswersAfter("COMMIT", kAtMost);
    if (c.loss == Loss::ServerUnreachable)
        relay_->holdNewConnections(true);
    std::string text;
    long written = 0;
    const int code = codeOf(
        [&] {
            if (c.batch)
                written = batch(conn.get(), 10, 1500);
            else
                conn->Commit();
        },
        &text);
    relay_->holdNewConnections(false);
    EXPECT_TRUE(relay_->fired());
    EXPECT_EQ(code, c.code) << text;
    if (c.batch && code == 0) {
        EXPECT_EQ(written, 1500);
    }
    // The server's own answer, once it is through with the dropped session.
    const std::string count = "select count(*) from w where Csn >= 10";
    const long expected = c.stored ? (c.batch ? 1500 : 10) : 0;
    EXPECT_TRUE(succeedsWithin(milliseconds(kAtMost), [&] {
        if (queryLong(count) != expected)
            throw SAException(SA_ERR_LIBRARY, "not yet");
    })) << queryLong(count);
}

INSTANTIATE_TEST_SUITE_P(Commits, PgCommitLost, ::testing::ValuesIn(kCommitCases),
                         [](const ::testing::TestParamInfo<CommitCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(PgFaultTest, BatchBrokenAtAnyMomentIsReportedAsItEnded) {
    relayed_.callTimeoutMs = 500;
    auto conn = SADataSource(relayed_).Connect();
    int code = 0;
    std::string text;
    const int moments = testsupport::breakAtManyMoments(
        *relay_, "BEGIN", 37, kAtMost,
        [&] {
            exec("delete from w where Csn >= 10");
            EXPECT_TRUE(succeedsWithin(milliseconds(10 * kDeadlineMs),
                                       [&] { run(conn.get(), "select 1"); }));
            code = codeOf([&] { batch(conn.get(), 10, 1500); }, &text);
        },
        [&](const std::string& where) {
            const long stored = queryLong("select count(*) from w where Csn >= 10");
            if (code == 0) {
                EXPECT_EQ(stored, 1500) << where;
            } else if (code == SA_ERR_CONNECTION_LOST) {
                EXPECT_EQ(stored, 0) << where << ": " << text;
            } else {
                ADD_FAILURE() << where << ": " << code << " " << text;
            }
        });
    EXPECT_GT(moments, 7);
}

TEST_F(PgFaultTest, RowsAreReadAsTheServerSendsThem) {
    // The second row waits for a lock this test holds; a notice sent first
    // makes the server send the first row on its way before it waits.
    exec(
        "create function second_row() returns text language plpgsql as $$ begin"
        " raise notice 'first row sent'; perform pg_advisory_lock_shared(4242);"
        " return 'y'; end $$");
    exec("select pg_advisory_lock(4242)");
    auto conn = SADataSource(cfg_).Connect();
    SACommand q(conn.get(),
                "select g, case when g = 1 then 'x' else second_row() end as t"
                " from generate_series(1, 2) g");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    EXPECT_EQ(q.Field("t").asString(), "x");
    exec("select pg_advisory_unlock(4242)");
    ASSERT_TRUE(q.FetchNext());
    EXPECT_EQ(q.Field("t").asString(), "y");
    EXPECT_FALSE(q.FetchNext());
}

TEST_F(PgFaultTest, AnotherStatementWhileRowsAreReadStillGetsEveryRow) {
    exec("insert into w values (3, 'c')");
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "on its own");
        if (inTransaction)
            conn_->BeginTransaction();
        SACommand q(conn_.get(), "select Csn, 10 / (3 - Csn) as d from w order by Csn");
        q.Execute();
        ASSERT_TRUE(q.FetchNext());
        EXPECT_EQ(q.Field("d").asLong(), 5);
        // The query fails on its third row; an insert on the same connection
        // runs meanwhile, and an open transaction stays usable.
        exec("insert into w values (10, 'd')");
        ASSERT_TRUE(q.FetchNext());
        EXPECT_EQ(q.Field("d").asLong(), 10);
        EXPECT_THROW(q.FetchNext(), SAException);
        exec("insert into w values (11, 'e')");
        if (inTransaction)
            conn_->Commit();
        EXPECT_EQ(queryLong("select count(*) from w"), 5);
        exec("delete from w where Csn >= 10");
    }
}

TEST_F(PgFaultTest, StatementsOfATransactionTakeOneRoundTripEach) {
    auto conn = SADataSource(relayed_).Connect();
    conn->BeginTransaction();
    const long before = relay_->roundsEnded();
    const int statements = 20;
    for (int i = 0; i < statements; ++i) {
        SACommand ins(conn.get(), "insert into w values (:1, :2)");
        ins.ParamByIndex(0).setAsLong(10 + i);
        ins.ParamByIndex(1).setAsString() = "t";
        ins.Execute();
    }
    EXPECT_LE(relay_->roundsEnded() - before, statements);
    // Each still runs under its savepoint: a failed one leaves the rest.
    EXPECT_THROW(run(conn.get(), "insert into w values (10, 'dup')"), SAException);
    run(conn.get(), "insert into w values (99, 'z')");
    conn->Commit();
    EXPECT_EQ(queryLong("select count(*) from w where Csn >= 10"), statements + 1);
}

TEST_F(PgFaultTest, TextsRunOnceAreNotPreparedOnTheServer) {
    for (int i = 0; i < 30; ++i)
        run(conn_.get(), "delete from w where Csn = " + std::to_string(100 + i));
    EXPECT_EQ(queryLong("select count(*) from pg_prepared_statements"), 0);
    run(conn_.get(), "delete from w where Csn = 100");
    // Seen again: now worth preparing.
    EXPECT_EQ(queryLong("select count(*) from pg_prepared_statements where statement like "
                        "'delete from w where Csn = 100%'"),
              1);
}

// The socket libpq opened to the relay's TCP port, found among this process's.
int socketTo(int port) {
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_in peer{};
        socklen_t n = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

TEST_F(PgFaultTest, TcpConnectionsProbeAnIdlePeer) {
    testsupport::PgRelay tcp(dir_, true);
    for (const char* given : {"", " keepalives_idle=7"}) {
        SADataSourceConfig cfg = cfg_;
        cfg.conninfo = tcp.conninfo(db_) + given;
        auto conn = SADataSource(cfg).Connect();
        const int fd = socketTo(tcp.port());
        ASSERT_GE(fd, 0);
        int on = 0, idle = 0, interval = 0, count = 0;
        socklen_t n = sizeof(int);
        getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &n);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &n);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &n);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &n);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(idle, *given ? 7 : 30);
        EXPECT_EQ(interval, 10);
        EXPECT_EQ(count, 3);
    }
}

}  // namespace
