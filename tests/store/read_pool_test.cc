// The binder manager pool: smallest fitting manager first, sorted release,
// cleanup while a manager is out, logs without a field list, many threads.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <trace/TraceCapture.h>

#include "read_test_support.h"

namespace readtest {
namespace {

using Pool = QNFMAlarmLogFieldBinderManagerPool;

class ReadPoolTest : public ReadDbTest {};

// One step of a pool script: acquire a size into a slot, or release a slot;
// then the idle sizes of the log, front to back.
struct PoolStep {
    char op;       // 'a' acquire, 'r' release
    int slot;      // which held manager
    long rows;     // acquire: rows asked for
    long gotSize;  // acquire: buffer size handed out
    int sameAs;    // acquire: the slot whose manager must come back (-1: any)
    std::list<long> idleAfter;
};

TEST_F(ReadPoolTest, SequenceOfAcquiresAndReleases) {
    const std::string log = Tolvfmdb::TBL_CUR_ALM;
    const PoolStep steps[] = {
        {'a', 0, 0, 0, -1, {}},
        {'a', 1, 200, 200, -1, {}},
        {'a', 2, 1000, 1000, -1, {}},
        {'r', 2, 0, 0, -1, {1000}},
        {'r', 0, 0, 0, -1, {0, 1000}},
        {'r', 1, 0, 0, -1, {0, 200, 1000}},
        // Smallest that fits: the 200, not the 1000.
        {'a', 3, 200, 200, 1, {0, 1000}},
        // Only the 1000 fits now.
        {'a', 4, 200, 1000, 2, {0}},
        // Nothing fits: a new one of 200.
        {'a', 5, 200, 200, -1, {0}},
        {'r', 4, 0, 0, -1, {0, 1000}},
        {'r', 3, 0, 0, -1, {0, 200, 1000}},
        // Equal sizes: the released one goes after those idle already.
        {'r', 5, 0, 0, -1, {0, 200, 200, 1000}},
        {'a', 6, 200, 200, 3, {0, 200, 1000}},
        {'a', 7, 200, 200, 5, {0, 1000}},
        // Any size serves a request of 0: the smallest.
        {'a', 8, 0, 0, 0, {1000}},
    };
    std::map<int, QNFMAlarmLogFieldBinderManager*> held;
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        const PoolStep& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (s.op == 'a') {
            QNFMAlarmLogFieldBinderManager* m = Pool::aquireFieldBinderManager(log, s.rows);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->getBufferSize(), s.gotSize);
            EXPECT_EQ(m->getLogName(), log);
            if (s.sameAs >= 0) {
                EXPECT_EQ(m, held[s.sameAs]);
            }
            held[s.slot] = m;
        } else {
            Pool::releaseFieldBinderManager(held[s.slot]);
        }
        EXPECT_EQ(Pool::getIdleBufferSizes(log), s.idleAfter);
    }
    for (int slot : {6, 7, 8}) Pool::releaseFieldBinderManager(held[slot]);
    EXPECT_EQ(Pool::getIdleBufferSizes(log), (std::list<long>{0, 200, 200, 1000}));
}

TEST_F(ReadPoolTest, ReleaseOfNullIsIgnored) {
    Pool::releaseFieldBinderManager(nullptr);
    EXPECT_TRUE(Pool::getIdleBufferSizes(Tolvfmdb::TBL_CUR_ALM).empty());
}

TEST_F(ReadPoolTest, CleanupWhileAManagerIsOut) {
    const std::string log = Tolvfmdb::TBL_EVENT_LOG;
    QNFMAlarmLogFieldBinderManager* idle = Pool::aquireFieldBinderManager(log, 200);
    QNFMAlarmLogFieldBinderManager* out = Pool::aquireFieldBinderManager(log, 1000);
    Pool::releaseFieldBinderManager(idle);
    Pool::cleanup();
    EXPECT_TRUE(Pool::getIdleBufferSizes(log).empty());
    // The manager handed out survives and enters a fresh list.
    EXPECT_EQ(out->getBufferSize(), 1000);
    Pool::releaseFieldBinderManager(out);
    EXPECT_EQ(Pool::getIdleBufferSizes(log), std::list<long>{1000});
    EXPECT_EQ(Pool::aquireFieldBinderManager(log, 1), out);
    Pool::releaseFieldBinderManager(out);
}

TEST_F(ReadPoolTest, LogWithoutFieldManagerDoesNotGrowThePool) {
    const std::string log = "tbl_no_such_log";
    Tolvcommon::ScopedTraceCapture capture;
    for (int i = 0; i < 5; ++i) {
        QNFMAlarmLogFieldBinderManager* m = Pool::aquireFieldBinderManager(log, 200);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getBufferSize(), 0);
        EXPECT_EQ(m->getBinderCount(), 0);
        Pool::releaseFieldBinderManager(m);
        EXPECT_TRUE(Pool::getIdleBufferSizes(log).empty());
    }
    EXPECT_EQ(capture->count("QNFMAlarmLogFieldBinderManager::initialize, QNFMAlarmLogFieldManager "
                             "is null, table name:tbl_no_such_log",
                             5),
              5);
}

TEST_F(ReadPoolTest, EchoBufferListsIdleSizesPerLog) {
    const std::string log = Tolvfmdb::TBL_CUR_ALM;
    QNFMAlarmLogFieldBinderManager* a = Pool::aquireFieldBinderManager(log, 0);
    QNFMAlarmLogFieldBinderManager* b = Pool::aquireFieldBinderManager(log, 200);
    Pool::releaseFieldBinderManager(b);
    Pool::releaseFieldBinderManager(a);
    Tolvcommon::ScopedTraceCapture capture;
    Pool::echoBuffer();
    EXPECT_TRUE(capture->hasExact("QNFMAlarmLogFieldBinderManagerPool, Buffer Information ...", 2));
    EXPECT_TRUE(capture->hasExact(
        "QNFMAlarmLogFieldBinderManagerPool, Buffer of log tbl_cur_alm : 0, 200, ", 2));
}

TEST_F(ReadPoolTest, ManyThreadsNeverShareAManager) {
    const std::string log = Tolvfmdb::TBL_ALM_LOG;
    const long sizes[] = {0, 200, 1000};
    std::mutex heldLock;
    std::set<QNFMAlarmLogFieldBinderManager*> held;
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                long rows = sizes[(t + i) % 3];
                QNFMAlarmLogFieldBinderManager* m = Pool::aquireFieldBinderManager(log, rows);
                {
                    std::lock_guard<std::mutex> g(heldLock);
                    if (!held.insert(m).second || m->getBufferSize() < rows)
                        ++faults;
                }
                {
                    std::lock_guard<std::mutex> g(heldLock);
                    held.erase(m);
                }
                Pool::releaseFieldBinderManager(m);
                if (i % 50 == 0 && t == 0)
                    Pool::echoBuffer();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(faults.load(), 0);
    std::list<long> idle = Pool::getIdleBufferSizes(log);
    EXPECT_LE(idle.size(), 24u);  // at most one manager per thread and size
    std::list<long> sorted = idle;
    sorted.sort();
    EXPECT_EQ(idle, sorted);
}

}  // namespace
}  // namespace readtest
