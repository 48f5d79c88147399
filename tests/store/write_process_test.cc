// Two processes writing the same stored alarm at once, as the service's
// processes on several hosts do. A process is held inside its write at a
// statement (tests/support/ProcessGate.h) while the other runs into it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"
#include "support/ProcessGate.h"

namespace {

const long CSN = 7;

Tolvfm::AlmRecordPtrList alarmWithLocation(const std::string& location) {
    Tolvfm::AlmRecordPtrList list = makeAlarms(CSN, 1);
    list.front()->setExtendInfo(location);
    return list;
}

class WriteProcessTest : public InsertTest {
  protected:
    // A forked child on a pool of its own: gets ready (hooks, gates), runs the
    // write and tells its result; exits 0 when the write answered 33000.
    pid_t forkWriter(const std::function<void()>& ready, const std::function<long()>& write,
                     testsupport::ProcessGate& gate) {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid != 0)
            return pid;
        int code = 1;
        if (Tolvfmdb::CDBMaintain::instance()->Init(1) == 33000) {
            ready();
            const long r = write();
            gate.tell("result " + std::to_string(r));
            code = r == 33000 ? 0 : 2;
        }
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        _exit(code);
    }
    static int exitCode(pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The child's next line that is not a lock wait (SQLite tells each one).
    static std::string nextResult(testsupport::ProcessGate& gate) {
        std::string line;
        while ((line = gate.await()) == "blocked") {
        }
        return line;
    }
    std::string storedLocation() {
        return testsupport::queryString(
            conn_.get(),
            "select ExtendInfo from " + std::string(TABLE) + " where Csn = " + std::to_string(CSN));
    }
};

// The single-record insert that meets a stored row deletes it and inserts
// the record again in one transaction: a second process storing the same
// alarm meanwhile waits for it, then replaces the first one's row in turn.
// One row stays, the last writer's, and both answer success.
TEST_F(WriteProcessTest, TwoProcessesReplacingOneAlarmLeaveOneRowTheLastWritersOwn) {
    Tolvfm::AlmRecordPtrList failed;
    ASSERT_EQ(QNFMAlarmLogInputer(TABLE).addRecords(alarmWithLocation("stored"), TABLE, failed),
              33000);
    conn_.reset();
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    testsupport::ProcessGate::make(dir_, "first");
    testsupport::ProcessGate::make(dir_, "second");
    testsupport::ProcessGate first(dir_, "first");
    testsupport::ProcessGate second(dir_, "second");
    auto store = [](const std::string& location) {
        Tolvfm::AlmRecordPtrList failed;
        long r = QNFMAlarmLogInputer(TABLE).addRecords(alarmWithLocation(location), TABLE, failed);
        return failed.empty() ? r : 33002L;
    };

    // The first insert meets the stored row; the second is the new insert,
    // after the delete, inside the replacing transaction.
    pid_t a =
        forkWriter([&] { first.holdAtStatement("insert into tbl_alm_log values", "replacing", 2); },
                   [&] { return store("from first"); }, first);
    ASSERT_EQ(first.await(), "replacing");
    pid_t b =
        forkWriter([&] { second.tellWhenBlocked(); }, [&] { return store("from second"); }, second);
    EXPECT_EQ(second.awaitBlockedOrTold(dir_ + "/alarms.db"), "blocked");
    first.go();
    EXPECT_EQ(nextResult(first), "result 33000");
    EXPECT_EQ(exitCode(a), 0);
    EXPECT_EQ(nextResult(second), "result 33000");
    EXPECT_EQ(exitCode(b), 0);

    ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
    conn_ = SADataSource(testsupport::configFor(dir_ + "/alarms.db")).Connect();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(storedLocation(), "from second");
}

}  // namespace
