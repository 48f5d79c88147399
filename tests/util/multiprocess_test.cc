// The utilities run by two processes at once on one database. One process is
// held at a statement inside its operation; the other runs the same or a
// conflicting operation, must be seen waiting for the first one's lock, and
// both are let go: each answers as if it had run alone, and neither's work is
// lost. On SQLite and PostgreSQL alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "CFMTempTableNames.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "support/ProcessGate.h"

namespace {

using testsupport::ProcessGate;
using Tolvfmdb::CFMDBUtil;

const char* const kAlarmTable =
    "create table tbl_a (Csn INTEGER NOT NULL PRIMARY KEY, FDNId INTEGER, LinkFDN "
    "VARCHAR(255), LinkType INTEGER, para8 INTEGER)";

// What a child process runs, given its gate; answers the operation's result.
typedef std::function<long(ProcessGate&)> ChildOp;

class UtilProcessTest : public ::testing::Test {
  protected:
    void SetUp() override { db_.exec(kAlarmTable); }

    ProcessGate& gate(const std::string& name) {
        ProcessGate::make(db_.dir(), name);
        gates_.push_back(std::make_unique<ProcessGate>(db_.dir(), name));
        return *gates_.back();
    }

    // Runs op in a child process with a pool of its own; the child tells
    // "done <result>" at its end. Nothing open crosses the fork.
    pid_t start(ProcessGate& g, const ChildOp& op) {
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            long result = Tolvfmdb::CDBMaintain::instance()->Init(1) == FMDB_SUCCESS ? op(g) : -1;
            g.tell("done " + std::to_string(result));
            Tolvfmdb::CDBMaintain::instance()->Shutdown();
            _exit(0);
        }
        EXPECT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), FMDB_SUCCESS);
        children_.push_back(pid);
        return pid;
    }

    // The child's next line other than "blocked" (SQLite tells it each time
    // its connection starts to wait).
    static std::string nextNotBlocked(ProcessGate& g) {
        std::string line;
        while ((line = g.await()) == "blocked") {
        }
        return line;
    }

    // After a failed assertion a child may still wait at its gate for a go
    // that never comes: it is killed, not waited for.
    void TearDown() override {
        const bool failed = HasFailure();
        for (pid_t pid : children_) {
            if (failed)
                kill(pid, SIGKILL);
            int status = 0;
            EXPECT_EQ(waitpid(pid, &status, 0), pid);
            if (!failed) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
        }
    }

    TempDatabase db_;
    std::vector<std::unique_ptr<ProcessGate>> gates_;
    std::vector<pid_t> children_;
};

// One interleaving: the holder stops before the nth statement that contains
// holdAt; the waiter (started then, or before the holder when it prepares and
// tells "ready") must wait for the holder's lock. Both answer `result`, and
// each check query then answers its number.
struct Interleaving {
    const char* name;
    std::function<void(TempDatabase&)> setup;
    ChildOp holder;
    const char* holdAt;
    int nth;
    ChildOp waiter;
    bool waiterPrepares;
    long result;
    std::vector<std::pair<std::string, long>> checks;
};

void PrintTo(const Interleaving& c, std::ostream* os) {
    *os << c.name;
}

class Interleaved : public UtilProcessTest, public ::testing::WithParamInterface<Interleaving> {};

TEST_P(Interleaved, TheSecondProcessWaitsAndNeitherLosesItsWork) {
    const Interleaving& c = GetParam();
    if (c.setup)
        c.setup(db_);
    ProcessGate& holder = gate("holder");
    ProcessGate& waiter = gate("waiter");
    const ChildOp waiterOp = c.waiter;
    auto waiting = [waiterOp](ProcessGate& g) {
        g.tellWhenBlocked();
        return waiterOp(g);
    };
    if (c.waiterPrepares) {
        start(waiter, waiting);
        ASSERT_EQ(waiter.await(), "ready");
    }
    const ChildOp holderOp = c.holder;
    const std::string holdAt = c.holdAt;
    const int nth = c.nth;
    start(holder, [holderOp, holdAt, nth](ProcessGate& g) {
        g.holdAtStatement(holdAt, "holding", nth);
        return holderOp(g);
    });
    ASSERT_EQ(holder.await(), "holding");
    if (c.waiterPrepares)
        waiter.go();
    else
        start(waiter, waiting);
    const std::string first = waiter.awaitBlockedOrTold(db_.file());
    EXPECT_EQ(first, "blocked");
    holder.go();
    const std::string done = "done " + std::to_string(c.result);
    EXPECT_EQ(holder.await(), done);
    EXPECT_EQ(first == "blocked" ? nextNotBlocked(waiter) : first, done);
    for (const auto& check : c.checks)
        EXPECT_EQ(db_.queryLong(check.first), check.second) << check.first;
}

void addAlarms(TempDatabase& db, long count) {
    for (long csn = 1; csn <= count; ++csn) {
        db.exec("insert into tbl_a values (" + std::to_string(csn) + ", " + std::to_string(csn) +
                ", 'Link=x', 2, 0)");
    }
}

// Maps FDN identifiers first..last to themselves plus offset.
std::map<long, long> shifted(long first, long last, long offset) {
    std::map<long, long> m;
    for (long id = first; id <= last; ++id) m[id] = id + offset;
    return m;
}

long rewrite(const std::map<long, long>& m) {
    return CFMDBUtil::updateAlmByFDNIDMap({"tbl_a"}, m);
}

std::vector<Interleaving> interleavings() {
    auto twoHundred = [](TempDatabase& db) {
        addAlarms(db, 200);
        // The work table exists whatever a getter of this process knows.
        std::string work = "tbl_fdnid_update_tmp";
        CFMDBInit::createTblForFDNIDUpdate(work);
    };
    auto one = [](TempDatabase& db) { addAlarms(db, 1); };
    auto three = [](TempDatabase& db) { addAlarms(db, 3); };
    const std::vector<std::pair<std::string, long>> bothRewrites = {
        {"select count(*) from tbl_a where FDNId = Csn + 1000 and Csn <= 100", 100},
        {"select count(*) from tbl_a where FDNId = Csn + 2000 and Csn > 100", 100}};
    return {
        // Another process's rewrite fills the work table only after this
        // one's updates have read it.
        {"fdn_rewrite_against_rewrite", twoHundred,
         [](ProcessGate&) { return rewrite(shifted(1, 100, 1000)); }, "UPDATE tbl_a", 1,
         [](ProcessGate& g) {
             std::string work;
             Tolvfm::CFMTempTableNames::getTmpTableForFDNIDUpdate(work);
             g.holdHere("ready");
             return rewrite(shifted(101, 200, 2000));
         },
         true, FMDB_SUCCESS, bothRewrites},
        // The first use of the work table in another process drops it: it
        // waits until this rewrite is done with it.
        {"fdn_rewrite_against_first_use", twoHundred,
         [](ProcessGate&) { return rewrite(shifted(1, 100, 1000)); }, "UPDATE tbl_a", 1,
         [](ProcessGate&) { return rewrite(shifted(101, 200, 2000)); }, false, FMDB_SUCCESS,
         bothRewrites},
        // Two flags of one word, set by two processes: both stay set.
        {"flag_against_flag",
         one,
         [](ProcessGate&) { return CFMDBUtil::modifyAlarmIdentifier("tbl_a", 1, 1, 1); },
         "update tbl_a set para8",
         1,
         [](ProcessGate&) { return CFMDBUtil::modifyAlarmIdentifier("tbl_a", 2, 1, 1); },
         false,
         FMDB_SUCCESS,
         {{"select para8 from tbl_a where Csn = 1", 6}}},
        // Two batches of words over the same rows: the rows end with one
        // batch's words, never some of each.
        {"batch_against_batch",
         three,
         [](ProcessGate&) {
             return CFMDBUtil::batchModifyAlarmIdentifier("tbl_a", {{1, 10}, {2, 10}, {3, 10}});
         },
         "set para8 = :v1",
         2,
         [](ProcessGate&) {
             return CFMDBUtil::batchModifyAlarmIdentifier("tbl_a", {{1, 20}, {2, 20}, {3, 20}});
         },
         false,
         FMDB_SUCCESS,
         {{"select count(*) from tbl_a where para8 = 20", 3}}},
        // A row moved to another link while its old link is deleted keeps the
        // new link.
        {"link_delete_against_move",
         three,
         [](ProcessGate&) { return CFMDBUtil::deleteLink("tbl_a", "Link=x"); },
         "set LinkFDN = :1",
         1,
         [](ProcessGate&) {
             return Tolvfmdb::CFMDBTools::ExecuteSQL(
                 "update tbl_a set LinkFDN = 'Link=y' where Csn = 1", 5, true);
         },
         false,
         FMDB_SUCCESS,
         {{"select count(*) from tbl_a where Csn = 1 and LinkFDN = 'Link=y'", 1},
          {"select count(*) from tbl_a where Csn > 1 and LinkFDN is null", 2}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Utilities, Interleaved, ::testing::ValuesIn(interleavings()),
                         [](const ::testing::TestParamInfo<Interleaving>& i) {
                             return std::string(i.param.name);
                         });

// An identifier-map delete of 450 identifiers, held before its second
// statement: another process sees the map whole until it commits.
TEST_F(UtilProcessTest, IdentifierMapDeleteIsSeenWholeOrNotAtAll) {
    db_.exec("create table tbl_id_map_x (ID INTEGER NOT NULL PRIMARY KEY, Value VARCHAR(240))");
    std::map<int, std::string> ids;
    for (int id = 1; id <= 450; ++id) ids[id] = "v" + std::to_string(id);
    ASSERT_EQ(CFMDBUtil::addRecordIntoIdMap("tbl_id_map_x", ids), FMDB_SUCCESS);
    ProcessGate& deleter = gate("deleter");
    start(deleter, [&ids](ProcessGate& g) {
        g.holdAtStatement(" delete from tbl_id_map_x", "holding", 2);
        return CFMDBUtil::deleteRecordOfIdMap("tbl_id_map_x", ids);
    });
    ASSERT_EQ(deleter.await(), "holding");
    std::map<int, std::string> seen;
    EXPECT_EQ(CFMDBUtil::getIdMapNameValueList("tbl_id_map_x", seen), FMDB_SUCCESS);
    EXPECT_EQ(seen.size(), 450u);
    deleter.go();
    EXPECT_EQ(deleter.await(), "done " + std::to_string(FMDB_SUCCESS));
    EXPECT_EQ(db_.queryLong("select count(*) from tbl_id_map_x"), 0);
}

}  // namespace
