// Alarm insert speed: 100,000 alarms with every catalogue column through
// QNFMAlarmLogInputer::addRecords, against the same rows written by sqlite3's
// own prepared statement (one transaction per 1000 rows); and the
// single-record road per record; under each commit durability (synchronous).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CAlmDBProviderMgr.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldManager.h"
#include "QNFMAlarmLogInputer.h"
#include "bench/AlarmRow.h"
#include "bench/BenchSupport.h"
#include "dbcommon/DBCommon.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManager.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "fmcommon/CFdnManager.h"
#include "setting/Setting.h"
#include "tests/support/SampleAlarm.h"

namespace {

const long kRows = 100000;
const long kRowsPerTransaction = 1000;
const long kSingleRows = 2000;
const char* const kTable = "tbl_alm_log";
const char* const kRawTable = "tbl_alm_log_raw";

// The sample record over 977 NEs, its level and acknowledgement varying.
Tolvfm::AlmRecord_t makeAlarm(long csn) {
    Tolvfm::AlmRecord_t r = makeSampleAlarm(csn, 977);
    r.setAlmLevel(static_cast<char>(csn % 4));
    r.setIsConfirmed(static_cast<char>(csn % 2));
    return r;
}

struct Setup {
    std::string dir, file;
    Tolvfm::AlmRecordPtrList records;

    Setup() {
        char tmpl[] = "/tmp/alarm_insert_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        file = dir + "/alarms.db";
        TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, file);
        Tolvfmdb::CDBMaintain::instance()->Init(1);
        recreate(kTable);
        auto* manager = new QNFMAlarmLogFieldManager();
        manager->initialize(kTable);
        QNFMAlarmExtFieldResource::setAlarmLogFieldManager(kTable, manager);
        CAlmDBProviderMgr::instance()->Initialize({kTable});
        for (long i = 1; i <= kRows; ++i)
            records.emplace_back(new Tolvfm::AlmRecord_t(makeAlarm(i)));
        numberFdns();
    }
    ~Setup() {
        CAlmDBProviderMgr::Destroy();
        QNFMAlarmExtFieldResource::cleanup();
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        std::filesystem::remove_all(dir);
    }

    // Every FDN is read or numbered into the process cache before anything
    // is timed: numbering is the one-time cost of a new FDN, and it must not
    // run inside the raw writer's own transaction (SQLite has one writer at
    // a time). A pool opened anew starts with an empty cache.
    void numberFdns() { CAlmDBProviderMgr::instance()->ResolveFdnIds(records, kTable); }

    static void recreate(const std::string& table) {
        Tolvfmdb::CFMDBTools::DropTable(table);
        QNFMAlarmFieldPropManagerFactory factory;
        std::unique_ptr<QNFMAlarmFieldLog> log(
            factory.getConcreteAlarmFieldLog(table, false, true));
        QNFMAlarmFieldDBInterface().createTable(log.get(), false);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The commit durabilities, chosen by each benchmark's argument.
const char* const kModes[] = {"FULL", "NORMAL"};
// Per mode, the seconds of each write of the batch road and of raw sqlite3.
std::vector<double> g_batchRuns[2], g_rawRuns[2];
double g_singleSeconds[2] = {};

// Reopens the pool in the run's mode when it differs; answers the mode's index.
int useMode(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    TolvSetting::Setting* settings = TolvSetting::Setting::instance();
    if (settings->getString(TolvSetting::keys::DB_SYNCHRONOUS, "") != kModes[m]) {
        settings->setParamValue(TolvSetting::keys::DB_SYNCHRONOUS, kModes[m]);
        Tolvfmdb::CDBMaintain::instance()->Shutdown();  // the next call opens it anew
        setup().numberFdns();
    }
    state.SetLabel(std::string("synchronous=") + kModes[m]);
    return m;
}

// Runs write once an iteration into table created anew (not timed); answers
// the mean seconds of one write, keeps each write's seconds in runs (when
// not null) and sets the rows/s counter.
template <class Write>
double timeWrites(benchmark::State& state, const char* table, long rowsPerWrite,
                  std::vector<double>* runs, Write&& write) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Setup::recreate(table);
        state.ResumeTiming();
        const double seconds = bench::timed(write);
        total += seconds;
        if (runs != nullptr)
            runs->push_back(seconds);
    }
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(rowsPerWrite) * state.iterations(), benchmark::Counter::kIsRate);
    return total / static_cast<double>(state.iterations());
}

void BM_InputerAddRecords(benchmark::State& state) {
    Setup& s = setup();
    const int m = useMode(state);
    QNFMAlarmLogInputer inputer(kTable);
    timeWrites(state, kTable, kRows, &g_batchRuns[m], [&] {
        Tolvfm::AlmRecordPtrList failed;
        if (inputer.addRecords(s.records, kTable, failed) != 33000 || !failed.empty())
            state.SkipWithError("addRecords failed");
    });
}

void bindText(sqlite3_stmt* st, int& i, const std::string& text) {
    if (text.empty()) {
        sqlite3_bind_null(st, i++);
    } else {
        sqlite3_bind_text(st, i++, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
}

// The same rows in the catalogue's column order, written straight from the
// records with one prepared statement.
void BM_RawSqlite(benchmark::State& state) {
    Setup& s = setup();
    const int m = useMode(state);
    sqlite3* db = bench::openLikeLibrary(s.file, kModes[m]);
    const size_t columns = QNFMAlarmFieldPropManager::instance()->getAllProps().size();
    std::string insert = std::string("insert into ") + kRawTable + " values (?1";
    for (size_t c = 2; c <= columns; ++c) insert += ", ?" + std::to_string(c);
    insert += ")";
    timeWrites(state, kRawTable, kRows, &g_rawRuns[m], [&] {
        sqlite3_stmt* st = nullptr;
        bench::checkSqlite(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), db);
        long n = 0;
        for (const Tolvfm::AlmRecordSmartPtr& p : s.records) {
            const Tolvfm::AlmRecord_t& r = *p;
            if (n % kRowsPerTransaction == 0)
                bench::checkSqlite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            int i = 1;
            const bench::AlarmRow row(r);
            for (long v : row.numbers) sqlite3_bind_int64(st, i++, v);
            for (const std::string* text : row.texts) bindText(st, i, *text);
            bench::checkSqlite(sqlite3_step(st), db);
            sqlite3_reset(st);
            if (++n % kRowsPerTransaction == 0) {
                bench::checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
            }
        }
        if (n % kRowsPerTransaction != 0)
            bench::checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_finalize(st);
    });
    sqlite3_close_v2(db);
}

void BM_InputerAddRecordEach(benchmark::State& state) {
    Setup& s = setup();
    const int m = useMode(state);
    QNFMAlarmLogInputer inputer(kTable);
    double perWrite = timeWrites(state, kTable, kSingleRows, nullptr, [&] {
        long n = 0;
        for (const Tolvfm::AlmRecordSmartPtr& p : s.records) {
            if (n++ == kSingleRows)
                break;
            if (inputer.addRecord(*p, kTable, 5) != 33000)
                state.SkipWithError("addRecord failed");
        }
    });
    g_singleSeconds[m] = perWrite / kSingleRows;
}

// Several runs of each: the ratio is printed for the best and the median.
const int kRuns = 7;
BENCHMARK(BM_InputerAddRecords)->Unit(benchmark::kMillisecond)->Iterations(kRuns)->DenseRange(0, 1);
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(kRuns)->DenseRange(0, 1);
BENCHMARK(BM_InputerAddRecordEach)->Unit(benchmark::kMillisecond)->Iterations(2)->DenseRange(0, 1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int m = 0; m < 2; ++m) {
        const std::vector<double>&batch = g_batchRuns[m], &raw = g_rawRuns[m];
        if (!batch.empty() && !raw.empty()) {
            printf(
                "synchronous=%s: 100000 alarms x %ld columns, %zu runs each: addRecords best "
                "%.1f ms, median %.1f ms; raw sqlite3 (1000 rows per transaction) best %.1f ms, "
                "median %.1f ms; ratio best %.3f, median %.3f\n",
                kModes[m], (long)QNFMAlarmFieldPropManager::instance()->getAllProps().size(),
                batch.size(), bench::best(batch) * 1000, bench::median(batch) * 1000,
                bench::best(raw) * 1000, bench::median(raw) * 1000,
                bench::best(batch) / bench::best(raw), bench::median(batch) / bench::median(raw));
        }
        if (g_singleSeconds[m] > 0) {
            printf("synchronous=%s: addRecord, one record per call: %.1f us per record\n",
                   kModes[m], g_singleSeconds[m] * 1e6);
        }
    }
    return 0;
}
