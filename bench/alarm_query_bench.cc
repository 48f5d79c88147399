// Index query over 3 x 100,000 alarms and reads of 10,000 alarms by serial number,
// each beside the same work in sqlite3; prints the ratios and the peak memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <dbcommon/DBCommon.h>
#include <fieldprop/QNFMAlarmFieldDBInterface.h>
#include <fieldprop/QNFMAlarmFieldProp.h>
#include <fieldprop/QNFMAlarmFieldPropManagerFactory.h>
#include <fmcommon/QNFMSortHelper.h>
#include <fmcommon/TargetConditionCode.h>
#include <setting/Setting.h>

#include "FMDBResultCode.h"
#include "FMDBStringConst.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogFieldManager.h"
#include "QNFMAlarmLogQuery.h"
#include "bench/BenchSupport.h"

namespace {

// Measures two library reads against plain sqlite3 on a throwaway database. populate must run
// first: it makes three tables through the library, fills them over a direct sqlite3 connection
// and draws the serial numbers to look up. Each benchmark then goes through sideBySide, which
// times the library and sqlite3 in turn and leaves the fastest run of each in g_best. main reads
// g_best and g_peakKb once the benchmarks have ended, prints the ratios and removes the folder.
const long ROWS_PER_TABLE = 100000;
const long CSNS_TO_READ = 10000;
const std::vector<std::string> TABLES = {Tolvfmdb::TBL_CUR_ALM, Tolvfmdb::TBL_EVENT_LOG,
                                         Tolvfmdb::TBL_ALM_LOG};

std::string g_dir;
std::string g_file;
std::list<long> g_csns;
// Largest growth in kB seen during a queryIndex run; -1 until one has been measured.
long g_peakKb = -1;

// db has to be the connection that the failing call used, since the message is read from it.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Columns of a table with whether each holds text.
std::vector<std::pair<std::string, bool>> columnsOf(const std::string& log) {
    QNFMAlarmLogFieldManager m;
    m.initialize(log);
    std::list<QNFMAlarmFieldProp*> props;
    m.getFieldList(props);
    std::vector<std::pair<std::string, bool>> cols;
    // Names and flags are copied out, so nothing in the result points into m. The order of the
    // list matters: populate binds its values by position in it.
    for (QNFMAlarmFieldProp* p : props) {
        bool text = p->getDbType() == QNFMAlarmFieldProp::DB_TYPE_STRING ||
                    p->getDbType() == QNFMAlarmFieldProp::DB_TYPE_STRING_EXT;
        cols.emplace_back(p->getDbName(), text);
    }
    return cols;
}

void populate() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/alarmdb_query_bench_XXXXXX";
    if (!mkdtemp(tmpl))
        std::exit(1);
    g_dir = tmpl;
    g_file = g_dir + "/alarms.db";
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, g_file);
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != FMDB_SUCCESS)
        std::exit(1);
    for (const std::string& t : TABLES) {
        QNFMAlarmFieldPropManagerFactory factory;
        // The caller owns log and deletes it once the table is made; the field manager below is
        // instead handed to QNFMAlarmExtFieldResource, which main cleans up at the end.
        QNFMAlarmFieldLog* log = factory.getConcreteAlarmFieldLog(t, false, true);
        QNFMAlarmFieldDBInterface db;
        if (db.createTable(log, true) != 0)
            std::exit(1);
        delete log;
        QNFMAlarmLogFieldManager* m = new QNFMAlarmLogFieldManager();
        m->initialize(t);
        QNFMAlarmExtFieldResource::setAlarmLogFieldManager(t, m);
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(g_file.c_str(), &db), db, "open");
    // One transaction holds all 300,000 inserts; without it each would be a commit of its own.
    check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db, "begin");
    // Not reset between tables: the first holds serial numbers 1 to 100,000, the second 100,001 to
    // 200,000, the third 200,001 to 300,000.
    long csn = 1;
    for (const std::string& t : TABLES) {
        auto cols = columnsOf(t);
        std::string sql = "insert into " + t + " values (";
        for (size_t i = 0; i < cols.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
        // A fixed seed makes the data the same from run to run.
        std::mt19937 rng(7);
        for (long i = 0; i < ROWS_PER_TABLE; ++i, ++csn) {
            for (size_t c = 0; c < cols.size(); ++c) {
                const std::string& name = cols[c].first;
                int idx = static_cast<int>(c) + 1;
                if (cols[c].second) {
                    std::string v = name + " of alarm " + std::to_string(csn);
                    // SQLITE_TRANSIENT makes sqlite3 take its own copy, because v is gone before
                    // the statement is stepped.
                    sqlite3_bind_text(st, idx, v.c_str(), -1, SQLITE_TRANSIENT);
                } else if (name == "Csn") {
                    sqlite3_bind_int64(st, idx, csn);
                } else if (name == "AlmLevel") {
                    // Levels 1 to 4 and types 0 to 4 give 20 pairs, so about 15,000 of the 300,000
                    // rows tie on each sort key.
                    sqlite3_bind_int64(st, idx, 1 + static_cast<long>(rng() % 4));
                } else if (name == "Type") {
                    sqlite3_bind_int64(st, idx, static_cast<long>(rng() % 5));
                } else if (name == "FDNId" || name == "NEFDNId" || name == "LinkFDNId") {
                    sqlite3_bind_int64(st, idx, -1);
                } else {
                    // A number that varies by row and column: serial number 10 in the column at
                    // index 4 gives 34.
                    sqlite3_bind_int64(st, idx, csn * 3 + static_cast<long>(c));
                }
            }
            check(sqlite3_step(st), db, "insert");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    std::mt19937 rng(11);
    // Draws from 1 to 100,000, the numbers held by the first table, TBL_CUR_ALM, which both
    // lookups read. A number can be drawn more than once, and both sides must then return its row
    // once per draw.
    for (long i = 0; i < CSNS_TO_READ; ++i)
        g_csns.push_back(1 + static_cast<long>(rng() % ROWS_PER_TABLE));
}

long vmKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // key includes the colon. atol skips the blanks after it and stops at the unit, so "VmRSS:
        // 5120 kB" gives 5120.
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

// Resets the peak resident size so the next VmHWM is that of what follows.
void resetPeak() {
    // The temporary stream is closed at the end of the statement, so the write has gone out before
    // the query starts.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::list<Tolvfm::FieldSortItem_t> sortItems() {
    // Must stay the same order as the "order by" in sqliteIndex, level and then type descending,
    // or the two sides sort differently.
    return {Tolvfm::FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL),
            Tolvfm::FieldSortItem_t(Tolvfm::SORT_ITEM_TYPE, true)};
}

// Fastest of the runs of each side: the least disturbed by other load.
std::map<std::string, double> g_best;

void keepBest(const std::string& name, double seconds) {
    auto it = g_best.find(name);
    if (it == g_best.end() || seconds < it->second)
        g_best[name] = seconds;
}

bool libraryIndex() {
    std::list<std::string> tables(TABLES.begin(), TABLES.end());
    QNFMAlarmLogQuery q(Tolvfmdb::TBL_CUR_ALM);
    std::deque<long> index;
    // The resident size is read first and the peak reset after it, so the difference is what the
    // query added: 50,000 kB before and a peak of 62,000 kB count as 12,000.
    long before = vmKb("VmRSS:");
    resetPeak();
    long r = q.queryIndex(sortItems(), Tolvfm::TargetConditionCode(), 0, tables, index, nullptr);
    long peak = vmKb("VmHWM:") - before;
    // The largest growth is kept because a later run can reuse memory that is already resident and
    // so show less.
    if (peak > g_peakKb)
        g_peakKb = peak;
    // The condition is left empty, so a right answer has all 3 x 100,000 serial numbers.
    return r == FMDB_SUCCESS && index.size() == TABLES.size() * ROWS_PER_TABLE;
}

void sqliteIndex(sqlite3* db) {
    std::string sql = "select Csn from (";
    for (size_t i = 0; i < TABLES.size(); ++i) {
        if (i)
            sql += " union all ";
        // The inner selects carry AlmLevel and Type for the outer sort, though just Csn is
        // returned.
        sql += "select Csn, AlmLevel, Type from " + TABLES[i];
    }
    sql += ") order by AlmLevel, Type desc";
    std::deque<long> index;
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) index.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(index.size());
}

bool libraryCsns() {
    QNFMAlarmLogQuery q(Tolvfmdb::TBL_CUR_ALM);
    std::list<Tolvfm::AlmRecord_t> records;
    long r = q.getAlmsByCsns(g_csns, records, Tolvfmdb::TBL_CUR_ALM);
    // Repeated serial numbers count here: the list must be as long as g_csns, not as the set of
    // distinct numbers.
    return r == FMDB_SUCCESS && records.size() == g_csns.size();
}

// One row as sqlite3 hands it out: every column, integers and texts.
struct RawRow {
    std::vector<long> numbers;
    std::vector<std::string> texts;
};

void sqliteCsns(sqlite3* db, const std::vector<std::pair<std::string, bool>>& cols) {
    std::string select = "select ";
    for (size_t i = 0; i < cols.size(); ++i) select += (i ? ", " : "") + cols[i].first;
    select += " from " + Tolvfmdb::TBL_CUR_ALM + " where Csn in (";
    std::map<long, RawRow> found;
    auto next = g_csns.begin();
    while (next != g_csns.end()) {
        std::string sql = select;
        // At most 200 numbers go into one statement, so 10,000 take 50 statements, each prepared
        // anew from the common select text.
        for (int n = 0; n < 200 && next != g_csns.end(); ++n, ++next) {
            sql += (n ? ", " : "") + std::to_string(*next);
        }
        sql += ")";
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
        while (sqlite3_step(st) == SQLITE_ROW) {
            RawRow row;
            for (size_t c = 0; c < cols.size(); ++c) {
                int i = static_cast<int>(c);
                if (cols[c].second) {
                    const unsigned char* t = sqlite3_column_text(st, i);
                    // A NULL column comes back as a null pointer, which std::string cannot take.
                    // The text is copied because sqlite3 may drop it at the next step.
                    row.texts.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
                } else {
                    row.numbers.push_back(sqlite3_column_int64(st, i));
                }
            }
            // Relies on Csn being the first non-text column in cols. It is read before row is
            // moved from.
            long csn = row.numbers.front();
            found.emplace(csn, std::move(row));
        }
        sqlite3_finalize(st);
    }
    std::list<RawRow> records;
    // Rows arrive in sqlite3's order, so this pass restores the order of g_csns. It copies instead
    // of moving, as a repeated number needs its row again.
    for (long csn : g_csns) records.push_back(found[csn]);
    benchmark::DoNotOptimize(records.size());
}

// Each iteration runs the library and then sqlite3 on the same data, so that
// both sides see the same load; the counters are the fastest run of each,
// kept as "<name>_library" and "<name>_sqlite".
template <class Library, class Sqlite>
void sideBySide(benchmark::State& state, const std::string& name, const char* failure,
                Library&& library, Sqlite&& sqlite) {
    // Opened once, outside the timed parts, so the sqlite3 figure has no connection cost in it.
    sqlite3* db = nullptr;
    check(sqlite3_open(g_file.c_str(), &db), db, "open");
    for (auto _ : state) {
        bool ok = true;
        // timed drops what fn returns, so the outcome is passed out through ok.
        keepBest(name + "_library", bench::timed([&] { ok = library(); }));
        if (!ok) {
            state.SkipWithError(failure);
            break;
        }
        keepBest(name + "_sqlite", bench::timed([&] { sqlite(db); }));
    }
    sqlite3_close(db);
    state.counters["library_ms"] = g_best[name + "_library"] * 1000;
    state.counters["sqlite_ms"] = g_best[name + "_sqlite"] * 1000;
}

void BM_QueryIndex(benchmark::State& state) {
    sideBySide(state, "index", "queryIndex failed", libraryIndex, sqliteIndex);
    state.counters["peak_MB"] = static_cast<double>(g_peakKb) / 1024.0;
}

void BM_GetAlmsByCsns(benchmark::State& state) {
    // Worked out ahead of the loop to keep the catalogue lookup out of sqlite3's time.
    auto cols = columnsOf(Tolvfmdb::TBL_CUR_ALM);
    sideBySide(state, "csns", "getAlmsByCsns failed", libraryCsns,
               [&](sqlite3* db) { sqliteCsns(db, cols); });
}

// The time the benchmark library reports per iteration covers both sides together; the separate
// figures are in the counters.
BENCHMARK(BM_QueryIndex)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GetAlmsByCsns)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    populate();
    benchmark::RunSpecifiedBenchmarks();
    auto ratio = [](const char* a, const char* b) {
        // Gives -1 when a side has no time, for instance when a filter left its benchmark out. The
        // test for > 0 also covers entries of 0 that g_best[...] creates in the printf arguments,
        // whose order of evaluation is not fixed.
        return g_best.count(a) && g_best.count(b) && g_best[b] > 0 ? g_best[a] / g_best[b] : -1.0;
    };
    std::printf(
        "queryIndex 3 x %ld rows, two sort items: library/sqlite3 = %.2f (%.1f ms vs %.1f ms)\n",
        ROWS_PER_TABLE, ratio("index_library", "index_sqlite"), g_best["index_library"] * 1000,
        g_best["index_sqlite"] * 1000);
    std::printf("getAlmsByCsns %ld serial numbers: library/sqlite3 = %.2f (%.1f ms vs %.1f ms)\n",
                CSNS_TO_READ, ratio("csns_library", "csns_sqlite"), g_best["csns_library"] * 1000,
                g_best["csns_sqlite"] * 1000);
    std::printf("queryIndex peak memory above the resident size before it: %.1f MB\n",
                static_cast<double>(g_peakKb) / 1024.0);
    // The binder pool and the field managers are released while the connection pool is still up;
    // the folder goes last, after Shutdown.
    QNFMAlarmLogFieldBinderManagerPool::cleanup();
    QNFMAlarmExtFieldResource::cleanup();
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    std::string cmd = "rm -rf '" + g_dir + "'";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
