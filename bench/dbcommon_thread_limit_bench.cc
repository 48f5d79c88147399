// Cost of the per-call-site thread limit that every database call takes first,
// on one thread and on eight threads at the same and at different sites,
// against the least a hand-written program would do to count the calls in
// progress at a site: an atomic counter per site, up on entry, down on exit.
// The two take turns.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "dbcommon/DBCommon.h"

namespace {

const long CALLS_PER_THREAD = 2000000;
const char* const FILES[] = {"a.cc", "b.cc", "c.cc", "d.cc", "e.cc", "f.cc", "g.cc", "h.cc"};

// The raw program's counters, one per site, each on its own cache line.
struct alignas(64) Counter {
    std::atomic<long> active{0};
};
Counter g_counters[8];

// Seconds for threads threads to make CALLS_PER_THREAD calls each, thread t
// at site t when sitePerThread, else all at site 0.
template <class Call>
double onThreads(int threads, bool sitePerThread, Call call) {
    return bench::timed([&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            const int site = sitePerThread ? t : 0;
            pool.emplace_back([&call, site] {
                for (long i = 0; i < CALLS_PER_THREAD; ++i) call(site);
            });
        }
        for (std::thread& th : pool) th.join();
    });
}

void compareAt(const bench::Program& program, const char* what, int threads, bool sitePerThread) {
    bench::compare(
        what, "atomic counter", program.runs(7), [] {},
        [&] {
            return onThreads(threads, sitePerThread, [](int site) {
                Tolvfmdb::CFMThreadLimitSingle limit(FILES[site], 100);
                std::atomic_signal_fence(std::memory_order_seq_cst);
            });
        },
        [&] {
            return onThreads(threads, sitePerThread, [](int site) {
                g_counters[site].active.fetch_add(1, std::memory_order_acq_rel);
                std::atomic_signal_fence(std::memory_order_seq_cst);
                g_counters[site].active.fetch_sub(1, std::memory_order_acq_rel);
            });
        },
        bench::MS, bench::Per{static_cast<double>(CALLS_PER_THREAD), bench::NS, "call"});
}

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv,
                           "dbcommon_thread_limit_bench: the thread limit's entry and exit against "
                           "an atomic counter per call site (2,000,000 calls a thread)");
    compareAt(program, "one thread", 1, false);
    compareAt(program, "8 threads, one site", 8, false);
    compareAt(program, "8 threads, a site per thread", 8, true);
    return 0;
}
