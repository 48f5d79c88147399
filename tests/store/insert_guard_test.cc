// The table-operation guard around the batch and single inserts: writers of
// one table in one process take turns, so none of them meets the database
// locked by another, even when a connection does not wait on a lock at all.
#include <thread>
#include <vector>

#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"

namespace {

class InsertGuardTest : public InsertTest {
  protected:
    void SetUp() override {
        // No busy wait: a writer that meets another's lock fails at once.
        TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_BUSY_TIMEOUT, 0L);
        setUpDatabase(1);
    }
};

TEST_F(InsertGuardTest, BatchAndSingleWritersOfOneTableTakeTurns) {
    const long BATCH_WRITERS = 2, SINGLE_WRITERS = 2, ROUNDS = 10, BATCH = 200, SINGLES = 40;
    const long perWriter = ROUNDS * BATCH;
    // Every FDN numbered first: numbering writes too, outside the guard.
    Tolvfm::AlmRecordPtrList all = makeAlarms(1, (BATCH_WRITERS + SINGLE_WRITERS) * perWriter);
    CAlmDBProviderMgr::instance()->ResolveFdnIds(all, TABLE);
    Tolvcommon::ScopedTraceCapture traces;

    std::vector<long> failures(BATCH_WRITERS + SINGLE_WRITERS, 0);
    std::vector<std::thread> writers;
    for (long w = 0; w < BATCH_WRITERS + SINGLE_WRITERS; ++w) {
        writers.emplace_back([&, w] {
            QNFMAlarmLogInputer inputer(TABLE);
            const long first = 1 + w * perWriter;
            for (long round = 0; round < ROUNDS; ++round) {
                if (w < BATCH_WRITERS) {
                    Tolvfm::AlmRecordPtrList failed;
                    if (inputer.addRecords(makeAlarms(first + round * BATCH, BATCH), TABLE,
                                           failed) != 33000) {
                        ++failures[w];
                    }
                    continue;
                }
                for (long i = 0; i < SINGLES; ++i) {
                    if (inputer.addRecord(makeAlarm(first + round * SINGLES + i), TABLE, 1) !=
                        33000) {
                        ++failures[w];
                    }
                }
            }
        });
    }
    for (std::thread& t : writers) t.join();

    for (long f : failures) EXPECT_EQ(f, 0);
    EXPECT_EQ(sleeper_.count(), 0);
    EXPECT_FALSE(traces->contains("locked"));
    EXPECT_EQ(rows(), BATCH_WRITERS * perWriter + SINGLE_WRITERS * ROUNDS * SINGLES);
}

}  // namespace
