// The counted record pointer: copies on many threads, assignment and
// self-assignment, and the hand-out of the pooled mutexes.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "FMSmartPoint.h"

namespace {

std::atomic<int> g_destroyed{0};

struct Tracked {
    int value = 0;
    ~Tracked() { ++g_destroyed; }
};

typedef Tolvfm::FMSmartPointPoolLockStrategy<10> Pool;
typedef Tolvfm::FMSmartPoint<Tracked, Pool> Ptr;

TEST(InsertPointerTest, CopiesDestroyedOnManyThreadsDestroyTheRecordOnce) {
    for (int round = 0; round < 20; ++round) {
        g_destroyed = 0;
        std::vector<Ptr> copies;
        {
            Ptr original(new Tracked());
            for (int i = 0; i < 64; ++i) copies.push_back(original);
        }
        std::shuffle(copies.begin(), copies.end(), std::mt19937(round));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            std::vector<Ptr> mine(copies.begin() + t * 8, copies.begin() + (t + 1) * 8);
            threads.emplace_back([share = std::move(mine)]() mutable {
                // More copies made and dropped on this thread meanwhile.
                for (int k = 0; k < 100; ++k) Ptr extra = share[k % share.size()];
                while (!share.empty()) share.pop_back();
            });
        }
        copies.clear();  // the last copy may be here or on any thread
        for (auto& th : threads) th.join();
        EXPECT_EQ(g_destroyed.load(), 1);
    }
}

TEST(InsertPointerTest, AssignmentCountsAndSelfAssignmentKeepsTheRecord) {
    g_destroyed = 0;
    Ptr a(new Tracked());
    a->value = 1;
    Ptr b(new Tracked());
    b->value = 2;
    a = b;  // a's first record has no pointer left
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_EQ(a->value, 2);
    const Ptr& alias = a;
    a = alias;  // self-assignment
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_EQ((*a).value, 2);
    b = Ptr();
    EXPECT_EQ(g_destroyed.load(), 1);  // a still holds it
    a = Ptr();
    EXPECT_EQ(g_destroyed.load(), 2);
    Ptr empty;
    empty = empty;
    EXPECT_TRUE(empty.isNull());
}

TEST(InsertPointerTest, EleventhMutexIsTheFirst) {
    std::vector<ACE_Thread_Mutex*> handed;
    for (int i = 0; i < 21; ++i)
        handed.push_back(Tolvfm::FMSmartPointPoolLockStrategy<10>::nextMutex());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(handed[i], handed[i + 10]);
        for (int j = i + 1; j < 10; ++j) EXPECT_NE(handed[i], handed[j]);
    }
    EXPECT_EQ(handed[20], handed[0]);
}

}  // namespace
