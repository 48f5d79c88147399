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

inline void exec(sqlite3* db, const std::string& sql) {
    checkSqlite(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
}

// Rows through one prepared statement, a transaction per 1000; bind(stmt, i)
// binds row i.
template <class Bind>
void rawInsert(sqlite3* db, const std::string& sql, long rows, Bind bind) {
    sqlite3_stmt* st = nullptr;
    checkSqlite(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db);
    for (long i = 0; i < rows; ++i) {
        if (i % 1000 == 0)
            exec(db, "BEGIN");
        bind(st, i);
        checkSqlite(sqlite3_step(st), db);
        sqlite3_reset(st);
        if (i % 1000 == 999 || i == rows - 1)
            exec(db, "COMMIT");
    }
    sqlite3_finalize(st);
}

// The best of `runs` timings of the library and of plain sqlite3 doing the
// same work, with prepare run (untimed) before each; prints both and the ratio.
template <class Prepare, class Lib, class Raw>
void compare(const char* what, Prepare prepare, Lib lib, Raw raw, int runs = 5) {
    double bestLib = 1e9, bestRaw = 1e9;
    for (int i = 0; i < runs; ++i) {
        prepare();
        bestLib = std::min(bestLib, timed(lib));
        prepare();
        bestRaw = std::min(bestRaw, timed(raw));
    }
    std::printf("%-36s library %8.3f s   sqlite3 %8.3f s   ratio %.2f\n", what, bestLib, bestRaw,
                bestLib / bestRaw);
}

}  // namespace bench

#endif  // BENCH_BENCHSUPPORT_H_
