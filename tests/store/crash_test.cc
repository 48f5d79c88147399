// A process storing alarm batches is killed (SIGKILL) at random moments: the
// database stays sound and every batch is either wholly stored or absent.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"

namespace {

const int kKills = 20;
const long kBatchRows = 400;         // one array insert each
const long kBatchStride = 1000;      // batch b holds Csn b*1000 .. b*1000+399
const long kBatchesPerChild = 1000;  // more than a child lives to write

class CrashTest : public InsertTest {
  protected:
    // Stores batches until it is killed; never returns.
    [[noreturn]] static void storeBatchesUntilKilled(long firstBatch) {
        QNFMAlarmLogInputer inputer(TABLE);
        for (long b = firstBatch; b < firstBatch + kBatchesPerChild; ++b) {
            Tolvfm::AlmRecordPtrList failed;
            inputer.addRecords(makeAlarms(b * kBatchStride, kBatchRows), TABLE, failed);
        }
        _exit(0);
    }
};

TEST_F(CrashTest, KilledWriterLeavesEveryBatchWholeOrAbsent) {
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(2, 60);
    // The child opens a pool of its own: no connection may cross the fork.
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    for (int kill = 0; kill < kKills; ++kill) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            storeBatchesUntilKilled(static_cast<long>(kill) * kBatchesPerChild);
        // The first writer is seen to store a batch, however slow the machine.
        for (int wait = 0; kill == 0 && wait < 2000 && rows() == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
    }

    if (!testsupport::onPostgres()) {
        EXPECT_EQ(testsupport::queryString(conn_.get(), "PRAGMA integrity_check"), "ok");
    }
    SACommand batches(conn_.get(),
                      "select Csn / 1000, count(*) from tbl_alm_log group by Csn / 1000");
    batches.Execute();
    long whole = 0;
    while (batches.FetchNext()) {
        EXPECT_EQ(batches.Field(2).asLong(), kBatchRows)
            << "batch " << batches.Field(1).asLong() << " is stored in part";
        ++whole;
    }
    EXPECT_GT(whole, 0) << "no writer lived to store a batch";
}

}  // namespace
