// Batch write speed: 100,000 rows of 40 columns through SACommand batch mode
// against the same rows through sqlite3's own prepared statement; the two
// take turns, each into its table made anew.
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

// Must be a multiple of kRowsPerExecute, because both writers finish a group only when it is full:
// 100,000 rows make 100 groups of 1000, and a leftover part would be neither executed nor
// committed.
const int kRows = 100000;
// Must stay even: the loops take columns in pairs and touch c + 1, so with 41 columns the last
// step would reach for a column 41 that the table lacks.
const int kColumns = 40;  // even columns integers, odd ones texts
const int kRowsPerExecute = 1000;

// The input for both sides, made once in memory so that building the texts is not part of either
// timing.
struct Data {
    std::string dir, file;
    std::vector<long> numbers;       // kRows * kColumns / 2
    std::vector<std::string> texts;  // kRows * kColumns / 2
    std::string create, insert;

    Data() {
        char tmpl[] = "/tmp/sqlaccess_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        file = dir + "/bench.db";
        // The %s stands for the table name and is filled in by sql(), so one form serves both
        // tables. Placeholders count from 1, columns from 0: column c39 takes ?40.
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
                // Column 0 holds the row number and so is unique, as the primary key needs. One
                // number and one text are added per step, in the order the writers read them back.
                // Row 1000 at c = 2 gives 31002 and "NE=23,Board=2,Port=12".
                numbers.push_back(c == 0 ? r : r * 31 + c);
                texts.push_back("NE=" + std::to_string(r % 977) + ",Board=" + std::to_string(c) +
                                ",Port=" + std::to_string(r % 13));
            }
        }
    }
    // Runs at program exit, since data() holds the object as a static; main has closed both
    // connections by then.
    ~Data() { std::filesystem::remove_all(dir); }

    std::string sql(const std::string& form, const char* table) const {
        char buf[4096];
        snprintf(buf, sizeof buf, form.c_str(), table);
        return buf;
    }
};

// Built on the first call, which main makes through config() before any run starts.
Data& data() {
    static Data d;
    return d;
}

SADataSourceConfig config() {
    SADataSourceConfig cfg;
    cfg.database = data().file;
    return cfg;
}

void recreate(SAConnection& conn, const char* table) {
    SACommand drop(&conn, SAString("drop table if exists ") + table);
    drop.Execute();
    SACommand create(&conn, data().sql(data().create, table));
    create.Execute();
}

// Walks the two arrays with plain pointers in the order they were filled. ParamByIndex counts from
// 0, unlike the sqlite3 bindings in writeRaw.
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
            cmd.ParamByIndex(c).setAsLong(*n++);
            cmd.ParamByIndex(c + 1).setAsString() = *t++;
        }
        cmd.EndRow();
        // True first at r = 999, when rows 0 to 999 have been ended and go out together.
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
        // BEGIN comes before rows 0, 1000, 2000 and so on, and COMMIT after rows 999, 1999 and so
        // on, which matches the group size of the library's side.
        if (r % kRowsPerExecute == 0)
            bench::checkSqlite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        for (int c = 0; c < kColumns; c += 2) {
            sqlite3_bind_int64(st, c + 1, *n++);
            // SQLITE_STATIC makes sqlite3 keep the pointer and not copy the text. That holds
            // because the texts stay unchanged in Data until exit.
            sqlite3_bind_text(st, c + 2, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
            ++t;
        }
        bench::checkSqlite(sqlite3_step(st), db);
        // A stepped statement refuses new bindings until it is reset. The old values survive the
        // reset, but the next row overwrites the full set of 40.
        sqlite3_reset(st);
        if ((r + 1) % kRowsPerExecute == 0)
            bench::checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sqlite3_finalize(st);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(
        argc, argv,
        "sqlaccess_batch_bench: 100,000 rows of 40 columns through SACommand batch mode against "
        "sqlite3's own prepared statement, 1000 rows a transaction");
    {
        auto conn = SADataSource(config()).Connect();
        sqlite3* db = bench::openLikeLibrary(data().file);
        bench::compare(
            bench::format("%d rows x %d columns", kRows, kColumns), "sqlite3", program.runs(8),
            [] {},
            [&] {
                // The table is dropped and made again before the clock starts, so only the writing
                // is timed. The raw side does the same, also through the library's connection, and
                // prepares its insert afterwards.
                recreate(*conn, "t_sa");
                return bench::timed([&] { writeThroughCommand(*conn); });
            },
            [&] {
                recreate(*conn, "t_raw");
                return bench::timed([&] { writeRaw(db); });
            },
            bench::MS, bench::Per{static_cast<double>(kRows), bench::US, "row"});
        sqlite3_close_v2(db);
    }
    return 0;
}
