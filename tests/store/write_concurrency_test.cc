// The writers on many threads at once: acknowledge, clear, attribute update
// and the set and range deletes over disjoint stored ranges of one table,
// while batches of new alarms are inserted into it, on a pool smaller than
// the threads. Each call must answer as if it ran alone.
#include <atomic>
#include <functional>
#include <thread>

#include "CAlmDBProviderMgr.h"
#include "QNFMAlarmLogAcknowledge.h"
#include "QNFMAlarmLogClear.h"
#include "QNFMAlarmLogDeleter.h"
#include "QNFMAlarmLogInputer.h"
#include "QNFMAlarmLogUpdater.h"
#include "store/write_test_support.h"

namespace {

using Tolvfmdb::TBL_ALM_LOG;
using writetest::TABLE;
using writetest::WriteDbTest;

const long PER_WRITER = 1000;  // stored rows each writer changes
const long PER_CALL = 250;     // serial numbers of one call
const long INSERTED = 600;     // rows each inserter adds

class WriteConcurrencyTest : public WriteDbTest {
  protected:
    WriteConcurrencyTest() : WriteDbTest(3) {}
    void SetUp() override {
        WriteDbTest::SetUp();
        CAlmDBProviderMgr::instance()->Initialize({TBL_ALM_LOG});
    }
    void TearDown() override {
        CAlmDBProviderMgr::Destroy();
        WriteDbTest::TearDown();
    }
};

// One writer thread: calls over [first, first + PER_WRITER) in slices of PER_CALL.
struct SliceWriter {
    long first;
    // Answers a result code; the deletes add the rows they deleted.
    std::function<long(long sliceFirst, long& rows)> call;
    long success;  // what each call must answer
};

TEST_F(WriteConcurrencyTest, DisjointWritersAndInsertersAnswerAsAlone) {
    for (long first : {1, 2001, 4001, 6001, 8001}) storeRange(first, PER_WRITER);
    const SliceWriter writers[] = {
        {1,
         [](long f, long& rows) {
             return QNFMAlarmLogAcknowledge("log").AckAlarm(5, csnRange(f, PER_CALL), 100, 0,
                                                            TABLE);
         },
         FMDB_SUCCESS},
        {2001,
         [](long f, long& rows) {
             return QNFMAlarmLogClear("log").ClearAlarm(6, csnRange(f, PER_CALL), 1, 2, 0, TABLE);
         },
         FMDB_SUCCESS},
        {4001,
         [](long f, long& rows) {
             std::map<long, std::list<long>> failures;
             long r = QNFMAlarmLogUpdater().setAlarmAttribute(
                 Tolvfm::AlarmAttribute_t(csnRange(f, PER_CALL), {{"para1", "99"}}), failures,
                 TABLE);
             return failures.empty() ? r : FMDB_DB_FAIL;
         },
         FMDB_SUCCESS},
        {6001,
         [](long f, long& rows) {
             const std::list<long> l = csnRange(f, PER_CALL);
             return QNFMAlarmLogDeleter().deleteAlarmByCsnSeq(std::set<long>(l.begin(), l.end()),
                                                              TABLE, rows);
         },
         FMDB_SUCCESS},
        {8001,
         [](long f, long& rows) {
             rows += QNFMAlarmLogDeleter().deleteAlarmByCsnRang(f, f + PER_CALL - 1, TABLE);
             return FMDB_SUCCESS;
         },
         FMDB_SUCCESS},
    };
    const size_t writerCount = sizeof(writers) / sizeof(writers[0]);
    std::vector<long> rows(writerCount, 0);
    std::atomic<long> wrongAnswers{0};
    std::vector<std::thread> threads;
    for (size_t w = 0; w < writerCount; ++w) {
        threads.emplace_back([&, w] {
            for (long f = writers[w].first; f < writers[w].first + PER_WRITER; f += PER_CALL) {
                if (writers[w].call(f, rows[w]) != writers[w].success)
                    ++wrongAnswers;
            }
        });
    }
    std::atomic<long> insertFailures{0};
    for (long first : {100001L, 200001L}) {
        threads.emplace_back([&, first] {
            QNFMAlarmLogInputer inputer(TBL_ALM_LOG);
            for (long f = first; f < first + INSERTED; f += 150) {
                Tolvfm::AlmRecordPtrList batch, failed;
                for (long csn = f; csn < f + 150; ++csn)
                    batch.emplace_back(new Tolvfm::AlmRecord_t(makeRecord(csn, TBL_ALM_LOG)));
                if (inputer.addRecords(batch, TABLE, failed) != FMDB_SUCCESS || !failed.empty())
                    ++insertFailures;
            }
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(insertFailures.load(), 0);
    EXPECT_EQ(rows[3], PER_WRITER);
    EXPECT_EQ(rows[4], PER_WRITER);
    EXPECT_EQ(rowsWhere("Csn between 1 and 1000 and IsConfirmed = 1 and Operator = 5"), 1000);
    EXPECT_EQ(rowsWhere("Csn between 2001 and 3000 and IsCleared = 1 and ClearOperator = 6"), 1000);
    EXPECT_EQ(rowsWhere("Csn between 4001 and 5000 and para1 = 99"), 1000);
    EXPECT_EQ(rowsWhere("Csn between 6001 and 9000"), 0);
    EXPECT_EQ(rowsWhere("Csn > 100000"), 2 * INSERTED);
    EXPECT_EQ(rowsWhere(), 3 * PER_WRITER + 2 * INSERTED);
    // Nothing else changed: the inserted rows keep their stored values.
    EXPECT_EQ(rowsWhere("Csn > 100000 and para1 = 99"), 0);
    expectPauses(0);
    EXPECT_EQ(pool()->idle(), pool()->size());
}

}  // namespace
