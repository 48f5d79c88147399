// Helpers shared by the benchmark programs: wall-clock timing of a piece of
// work and the plain sqlite3 connection they compare the library against.
#ifndef BENCH_BENCHSUPPORT_H_
#define BENCH_BENCHSUPPORT_H_

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// Seconds that fn takes.
template <class Fn>
double timed(Fn&& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A sqlite3 failure ends the program: its figures would mean nothing.
inline void checkSqlite(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// A sqlite3 connection to file with the settings the library's connections
// run with (synchronous: the commit durability, FULL by default as there).
inline sqlite3* openLikeLibrary(const std::string& file, const std::string& synchronous = "FULL") {
    sqlite3* db = nullptr;
    checkSqlite(
        sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
        db);
    const std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=" + synchronous;
    checkSqlite(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

}  // namespace bench

#endif  // BENCH_BENCHSUPPORT_H_
