// Batch write speed: 100,000 rows of 40 columns through SACommand batch mode
// against the same rows through sqlite3's own prepared statement.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "sqlaccess/SQLAccess.h"

namespace {

// Writes identical generated rows through the SACommand batch interface and through raw sqlite3
// and compares the times. Data builds the values and the SQL templates once and owns the temporary
// directory; both writers walk its two arrays in the same order. The benchmark function recreates
// the target table before each write and leaves its results in globals, from which main prints a
// summary after the run.
const int kRows = 100000;
const int kColumns = 40;  // even columns integers, odd ones texts
// Both writers finish work only at full groups of this size, so kRows must be a multiple of it:
// 100,000 rows make exactly 100 groups.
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
        // The %s is filled with a table name later by sql, so one template serves both tables.
        create = "create table %s (c0 integer primary key";
        insert = "insert into %s values (?1";
        // c = 1 adds ", c1 varchar(64)" and ", ?2"; the last pass, c = 39, adds ", c39
        // varchar(64)" and ", ?40".
        for (int c = 1; c < kColumns; ++c) {
            create += ", c" + std::to_string(c) + (c % 2 ? " varchar(64)" : " integer");
            insert += ", ?" + std::to_string(c + 1);
        }
        create += ")";
        insert += ")";
        numbers.reserve(kRows * kColumns / 2);
        texts.reserve(kRows * kColumns / 2);
        // Values are stored row by row, 20 numbers and 20 texts each, so a writer needs only one
        // advancing pointer per array.
        for (long r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; c += 2) {
                // Column 0 is the primary key and takes the row number, which is unique. Other
                // columns need not be: row 2, column 4 gives 2 * 31 + 4 = 66.
                numbers.push_back(c == 0 ? r : r * 31 + c);
                texts.push_back("NE=" + std::to_string(r % 977) + ",Board=" + std::to_string(c) +
                                ",Port=" + std::to_string(r % 13));
            }
        }
    }
    // The only instance is the static in data, so this runs at normal process exit, after the
    // benchmark has closed its raw connection.
    ~Data() { std::filesystem::remove_all(dir); }

    std::string sql(const std::string& form, const char* table) const {
        char buf[4096];
        // snprintf cuts off what does not fit; the 40-column statements stay well below 4096
        // characters, but many more columns would need a larger buffer.
        snprintf(buf, sizeof buf, form.c_str(), table);
        return buf;
    }
};

Data& data() {
    // Built on the first call, which comes from config before the timed loop, so generating the
    // data is not measured.
    static Data d;
    return d;
}

SADataSourceConfig config() {
    SADataSourceConfig cfg;
    cfg.database = data().file;
    return cfg;
}

void recreate(SAConnection& conn, const char* table) {
    // Every write uses the keys 0 to 99,999 again, so without a new table the second round would
    // break the primary key.
    SACommand drop(&conn, SAString("drop table if exists ") + table);
    drop.Execute();
    SACommand create(&conn, data().sql(data().create, table));
    create.Execute();
}

void writeThroughCommand(SAConnection& conn) {
    Data& d = data();
    SACommand cmd(&conn);
    cmd.SetExecBatch(true);
    cmd.SetTable("t_sa");
    cmd.SetBatchMaxRowCount(kRowsPerExecute);
    const long* n = d.numbers.data();
    const std::string* t = d.texts.data();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; c += 2) {
            // Parameter indexes count from 0 here, whereas writeRaw binds from 1.
            cmd.ParamByIndex(c).setAsLong(*n++);
            cmd.ParamByIndex(c + 1).setAsString() = *t++;
        }
        // Closes the current row; the collected rows are executed after every thousandth one.
        cmd.EndRow();
        if ((r + 1) % kRowsPerExecute == 0)
            cmd.Execute(kRowsPerExecute);
    }
    cmd.SetExecBatch(false);
}

void writeRaw(sqlite3* db) {
    Data& d = data();
    sqlite3_stmt* st = nullptr;
    std::string insert = d.sql(d.insert, "t_raw");
    bench::checkSqlite(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), db);
    const long* n = d.numbers.data();
    const std::string* t = d.texts.data();
    for (int r = 0; r < kRows; ++r) {
        // Opens a transaction at rows 0, 1000, 2000 and so on; the matching commit follows rows
        // 999, 1999 and so on.
        if (r % kRowsPerExecute == 0)
            bench::checkSqlite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        for (int c = 0; c < kColumns; c += 2) {
            sqlite3_bind_int64(st, c + 1, *n++);
            // SQLITE_STATIC skips the copy, which is allowed because the texts in Data stay
            // unchanged and alive beyond the statement.
            sqlite3_bind_text(st, c + 2, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
            ++t;
        }
        bench::checkSqlite(sqlite3_step(st), db);
        // A stepped statement must be reset before it can take new bindings.
        sqlite3_reset(st);
        if ((r + 1) % kRowsPerExecute == 0)
            bench::checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sqlite3_finalize(st);
}

// Per writer (SACommand batch, raw sqlite3): mean and best time of one write.
// The best is the steadier figure on a shared machine.
double g_ms[2], g_best[2];

// Both writers in each iteration, in turns first, so that a busy machine or a
// growing file weighs on both alike.
void BM_BatchAgainstRaw(benchmark::State& state) {
    auto conn = SADataSource(config()).Connect();
    sqlite3* db = bench::openLikeLibrary(data().file);
    double total[2] = {0, 0};
    double best[2] = {1e300, 1e300};
    long round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            // Round 0 runs SACommand and then raw; round 1 runs raw and then SACommand.
            int which = (k + round) % 2;
            // Keeps dropping and creating the table out of the benchmark's own clock; ms covers
            // only the write in any case.
            state.PauseTiming();
            recreate(*conn, which == 0 ? "t_sa" : "t_raw");
            state.ResumeTiming();
            double ms = 1000 * bench::timed([&] {
                            if (which == 0) {
                                writeThroughCommand(*conn);
                            } else {
                                writeRaw(db);
                            }
                        });
            total[which] += ms;
            best[which] = std::min(best[which], ms);
        }
        ++round;
    }
    sqlite3_close_v2(db);
    for (int k = 0; k < 2; ++k) {
        g_ms[k] = total[k] / static_cast<double>(state.iterations());
        g_best[k] = best[k];
    }
    state.counters["sacommand_ms"] = g_ms[0];
    state.counters["raw_ms"] = g_ms[1];
    state.counters["ratio_mean"] = g_ms[0] / g_ms[1];
    state.counters["ratio_best"] = g_best[0] / g_best[1];
}

// An even number of iterations lets each writer go first equally often, four times.
BENCHMARK(BM_BatchAgainstRaw)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The globals stay 0 if the benchmark did not run, for example when a command-line filter
    // excludes it; the test then avoids a division by zero.
    if (g_ms[0] > 0 && g_ms[1] > 0) {
        printf("%d rows x %d columns, %d rows per transaction\n", kRows, kColumns, kRowsPerExecute);
        printf("  mean: SACommand batch %.1f ms, raw sqlite3 %.1f ms, ratio %.3f\n", g_ms[0],
               g_ms[1], g_ms[0] / g_ms[1]);
        printf("  best: SACommand batch %.1f ms, raw sqlite3 %.1f ms, ratio %.3f\n", g_best[0],
               g_best[1], g_best[0] / g_best[1]);
    }
    return 0;
}
