// Batch write speed: 100,000 rows of 40 columns through SACommand batch mode
// against the same rows through sqlite3's own prepared statement.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sqlaccess/SQLAccess.h"

namespace {

const int kRows = 100000;
const int kColumns = 40;  // even columns integers, odd ones texts
const int kRowsPerExecute = 1000;

struct Data {
    std::string dir, file;
    std::vector<long> numbers;       // kRows * kColumns / 2
    std::vector<std::string> texts;  // kRows * kColumns / 2
    std::string create, insert;

    Data() {
        char tmpl[] = "/tmp/sqlaccess_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        file = dir + "/bench.db";
        create = "create table %s (c0 integer primary key";
        insert = "insert into %s values (?1";
        for (int c = 1; c < kColumns; ++c) {
            create += ", c" + std::to_string(c) + (c % 2 ? " varchar(64)" : " integer");
            insert += ", ?" + std::to_string(c + 1);
        }
        create += ")";
        insert += ")";
        numbers.reserve(kRows * kColumns / 2);
        texts.reserve(kRows * kColumns / 2);
        for (long r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; c += 2) {
                numbers.push_back(c == 0 ? r : r * 31 + c);
                texts.push_back("NE=" + std::to_string(r % 977) + ",Board=" + std::to_string(c) +
                                ",Port=" + std::to_string(r % 13));
            }
        }
    }
    ~Data() { std::filesystem::remove_all(dir); }

    std::string sql(const std::string& form, const char* table) const {
        char buf[4096];
        snprintf(buf, sizeof buf, form.c_str(), table);
        return buf;
    }
};

Data& data() {
    static Data d;
    return d;
}

double g_seconds[2];  // per run: SACommand, raw sqlite3

SADataSourceConfig config() {
    SADataSourceConfig cfg;
    cfg.database = data().file;
    return cfg;
}

void report(benchmark::State& state, double seconds, int slot) {
    g_seconds[slot] = seconds / static_cast<double>(state.iterations());
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void recreate(SAConnection& conn, const char* table) {
    SACommand drop(&conn, SAString("drop table if exists ") + table);
    drop.Execute();
    SACommand create(&conn, data().sql(data().create, table));
    create.Execute();
}

void BM_SACommandBatch(benchmark::State& state) {
    Data& d = data();
    auto conn = SADataSource(config()).Connect();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recreate(*conn, "t_sa");
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        SACommand cmd(conn.get());
        cmd.SetExecBatch(true);
        cmd.SetTable("t_sa");
        cmd.SetBatchMaxRowCount(kRowsPerExecute);
        const long* n = d.numbers.data();
        const std::string* t = d.texts.data();
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; c += 2) {
                cmd.ParamByIndex(c).setAsLong(*n++);
                cmd.ParamByIndex(c + 1).setAsString() = *t++;
            }
            cmd.EndRow();
            if ((r + 1) % kRowsPerExecute == 0)
                cmd.Execute(kRowsPerExecute);
        }
        cmd.SetExecBatch(false);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total, 0);
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        abort();
    }
}

void BM_RawSqlite(benchmark::State& state) {
    Data& d = data();
    auto conn = SADataSource(config()).Connect();  // for the table only
    sqlite3* db = nullptr;
    check(
        sqlite3_open_v2(d.file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
        db);
    // The settings the library's connections run with.
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                       nullptr),
          db);
    sqlite3_busy_timeout(db, 5000);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recreate(*conn, "t_raw");
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* st = nullptr;
        std::string insert = d.sql(d.insert, "t_raw");
        check(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), db);
        const long* n = d.numbers.data();
        const std::string* t = d.texts.data();
        for (int r = 0; r < kRows; ++r) {
            if (r % kRowsPerExecute == 0)
                check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            for (int c = 0; c < kColumns; c += 2) {
                sqlite3_bind_int64(st, c + 1, *n++);
                sqlite3_bind_text(st, c + 2, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
                ++t;
            }
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
            if ((r + 1) % kRowsPerExecute == 0) {
                check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
            }
        }
        sqlite3_finalize(st);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    sqlite3_close_v2(db);
    report(state, total, 1);
}

BENCHMARK(BM_SACommandBatch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_seconds[0] > 0 && g_seconds[1] > 0) {
        printf(
            "100000 rows x 40 columns, 1000 rows per transaction: SACommand batch %.1f ms, "
            "raw sqlite3 %.1f ms, ratio %.3f\n",
            g_seconds[0] * 1000, g_seconds[1] * 1000, g_seconds[0] / g_seconds[1]);
    }
    return 0;
}
