// Several processes storing alarms into one table at once, as the service's
// processes on several hosts do: every record ends stored exactly once or
// listed as failed by the process that wrote it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"

namespace {

const int kProcesses = 4;
const long kPerProcess = 5000;

// The first serial number of each process; the first two overlap by half.
long firstOf(int process) {
    const long first[kProcesses] = {1, kPerProcess / 2 + 1, 100001, 200001};
    return first[process];
}

class MultiProcessTest : public InsertTest {
  protected:
    std::string failedFile(int process) const {
        return dir_ + "/failed_" + std::to_string(process);
    }

    // In the child: its own pool, its records, its failed list to a file.
    [[noreturn]] void storeAndExit(int process) {
        int code = 1;
        if (Tolvfmdb::CDBMaintain::instance()->Init(1) == 33000) {
            QNFMAlarmLogInputer inputer(TABLE);
            Tolvfm::AlmRecordPtrList failed;
            long result =
                inputer.addRecords(makeAlarms(firstOf(process), kPerProcess), TABLE, failed);
            std::ofstream out(failedFile(process));
            for (const auto& r : failed) out << r->getLogId() << "\n";
            code = out && (result == 33000 || !failed.empty()) ? 0 : 2;
        }
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        _exit(code);
    }
};

TEST_F(MultiProcessTest, EveryRecordStoredOnceOrListedAsFailed) {
    // Nothing open crosses the fork: each process connects on its own.
    conn_.reset();
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            storeAndExit(p);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
    conn_ = SADataSource(testsupport::configFor(dir_ + "/alarms.db")).Connect();

    std::multiset<long> stored;
    SACommand q(conn_.get(), "select Csn from tbl_alm_log");
    q.Execute();
    while (q.FetchNext()) stored.insert(q.Field(1).asLong());
    for (int p = 0; p < kProcesses; ++p) {
        std::set<long> failed;
        std::ifstream in(failedFile(p));
        for (long csn; in >> csn;) failed.insert(csn);
        long missing = 0;
        for (long csn = firstOf(p); csn < firstOf(p) + kPerProcess; ++csn) {
            if (stored.count(csn) == 0 && failed.count(csn) == 0)
                ++missing;
        }
        EXPECT_EQ(missing, 0) << "process " << p;
    }
    long twice = 0;
    for (long csn : std::set<long>(stored.begin(), stored.end()))
        twice += stored.count(csn) > 1 ? 1 : 0;
    EXPECT_EQ(twice, 0);
}

}  // namespace
