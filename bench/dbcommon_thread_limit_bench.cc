// Cost of the per-call-site thread limit that every database call takes first,
// on one thread and on many threads at the same and at different sites.
#include <benchmark/benchmark.h>

#include "dbcommon/DBCommon.h"

namespace {

void BM_ThreadLimitOneSite(benchmark::State& state) {
    for (auto _ : state) {
        Tolvfmdb::CFMThreadLimitSingle limit(__FILE__, __LINE__);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThreadLimitOneSite)->Threads(1)->Threads(8)->UseRealTime();

void BM_ThreadLimitSitePerThread(benchmark::State& state) {
    static const char* const kFiles[] = {"a.cc", "b.cc", "c.cc", "d.cc",
                                         "e.cc", "f.cc", "g.cc", "h.cc"};
    const char* file = kFiles[state.thread_index() % 8];
    for (auto _ : state) {
        Tolvfmdb::CFMThreadLimitSingle limit(file, 100);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThreadLimitSitePerThread)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
