// A new SQLite file opened by two processes at once. The first connection of
// each switches the file to WAL; while one does, it holds the file's write
// lock in the rollback journal, and SQLite refuses the other's switch at once
// rather than let it wait (two waiting readers could deadlock). The test
// holds that lock on a new file with a connection of its own, as a process
// part way through its switch does, and opens the pool in a child process:
// the open waits within the busy time-out and succeeds once the lock goes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbcommon/DBCommon.h"
#include "setting/Setting.h"
#include "support/ProcessGate.h"
#include "support/SelfSpawn.h"
#include "support/TestEngine.h"
#include "trace/TraceClient.h"

namespace {

// Child job "open|file|folder": the process's pool opened on file, as the
// service's first call does; tells the test "open" or "failed".
int openJob(const std::vector<std::string>& a) {
    Tolvcommon::TraceClient::Instance()->setLevelMask(16, 0);
    testsupport::useExistingDatabase(a[1]);
    testsupport::ProcessGate gate(a[2], "opener");
    gate.tellWhenBlocked();
    const bool open = Tolvfmdb::CDBMaintain::instance()->Init(1) == 33000;
    gate.tell(open ? "open" : "failed");
    return open ? 0 : 1;
}

int runChildJob() {
    const std::vector<std::string> args = testsupport::jobParts(testsupport::childJob());
    if (args[0] == "open")
        std::exit(openJob(args));
    return 0;
}
const int g_childJob = runChildJob();

TEST(NewFileOpenedByTwoProcesses, TheOpenWaitsForTheOtherSwitchToWal) {
    SQLITE_ONLY();
    char folder[] = "/tmp/alarmdb_open_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder, file = dir + "/alarmdb.db";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    testsupport::ProcessGate::make(dir, "opener");
    testsupport::ProcessGate gate(dir, "opener");

    pid_t child = testsupport::spawnChild("open|" + file + "|" + dir);
    ASSERT_GT(child, 0);
    const std::string first = gate.await();
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(first, "blocked");
    std::string line = first;
    while (line == "blocked") line = gate.await();
    EXPECT_EQ(line, "open");
    EXPECT_EQ(testsupport::waitChild(child), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
