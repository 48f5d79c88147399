// Helpers shared by the benchmark programs: wall-clock timing of a piece of
// work and the plain sqlite3 connection they compare the library against.
#ifndef BENCH_BENCHSUPPORT_H_
#define BENCH_BENCHSUPPORT_H_

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Seconds that fn takes.
template <class Fn>
double timed(Fn&& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fastest and the median of several runs' seconds (not empty).
inline double best(const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
}
inline double median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    const size_t n = runs.size();
    return n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
}

// A sqlite3 failure ends the program: its figures would mean nothing.
inline void checkSqlite(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// A sqlite3 connection to file with the settings the library's connections
// run with.
inline sqlite3* openLikeLibrary(const std::string& file) {
    sqlite3* db = nullptr;
    checkSqlite(
        sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
        db);
    checkSqlite(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr,
                             nullptr, nullptr),
                db);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

}  // namespace bench

#endif  // BENCH_BENCHSUPPORT_H_
