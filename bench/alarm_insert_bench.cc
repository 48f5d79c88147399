// Alarm insert speed on SQLite with realistic FDNs: QNFMAlarmLogInputer::addRecords
// against plain sqlite3 doing the same work, numbering the new FDNs in
// tbl_fdn_mgr included, at 10,000 and 100,000 alarms; and the single-record
// road (addRecord) against a transaction per record.
// Every run starts from a new database file and, on the library's side, a
// pool opened anew, so the FDN map's cache is empty and every FDN is numbered
// inside the timed run on both sides. The two sides take turns.
// Options: --short (10,000 alarms only), --runs=N, synchronous=NORMAL (the
// commit durability of both sides; FULL, the library's default, otherwise).
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "QNFMAlarmLogInputer.h"
#include "bench/AlarmData.h"
#include "bench/BenchSupport.h"
#include "bench/LibraryAlarms.h"
#include "bench/RawSqliteAlarms.h"
#include "setting/Setting.h"

namespace {

const char* const TABLE = "tbl_alm_log";
const size_t ROWS_PER_TRANSACTION = 1000;  // the library's batch
const long SINGLE_RECORDS = 1000;

// Where each run's database files go, and the tables of an empty database
// as the library makes them (what the raw side starts from).
struct Files {
    std::string root;
    std::string synchronous = "FULL";
    std::vector<std::string> schema;
    int next = 0;

    std::string fresh(const char* side) {
        const std::string dir = root + "/" + side + std::to_string(next++);
        std::filesystem::create_directory(dir);
        return dir + "/alarms.db";
    }
    static void remove(std::string& file) {
        if (!file.empty())
            std::filesystem::remove_all(std::filesystem::path(file).parent_path());
        file.clear();
    }
};

// The library's side: a new file, a pool opened anew and the table made;
// the previous run's file goes.
void libraryDatabase(Files& files, std::string& current) {
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    Files::remove(current);
    current = files.fresh("library");
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, current);
    bench::openFreshPool();
    bench::createAlarmTable(TABLE);
}

// The raw side: a new file with the same tables, created by plain sqlite3.
sqlite3* rawDatabase(Files& files, std::string& current) {
    Files::remove(current);
    current = files.fresh("raw");
    sqlite3* db = bench::openLikeLibrary(current, files.synchronous);
    for (const std::string& sql : files.schema) bench::exec(db, sql);
    return db;
}

// The statements that made the library's tables in file, indexes after tables.
std::vector<std::string> schemaOf(const std::string& file) {
    sqlite3* db = bench::openLikeLibrary(file);
    bench::Statement st(db, std::string("select sql from sqlite_master where sql is not null and "
                                        "tbl_name in ('") +
                                TABLE + "', '" + bench::FDN_TABLE + "') order by type desc");
    std::vector<std::string> schema;
    while (st.step()) schema.push_back(st.text(0));
    st.reset();
    sqlite3_close_v2(db);
    return schema;
}

long countOf(sqlite3* db, const std::string& sql) {
    bench::Statement st(db, sql);
    st.step();
    return sqlite3_column_int64(st.get(), 0);
}

// Both sides stored the same alarms and the same FDN names (whatever numbers
// each gave them); ends the program otherwise.
void checkSame(const std::string& libraryFile, const std::string& rawFile, long alarms,
               long names) {
    sqlite3* db = bench::openLikeLibrary(libraryFile);
    bench::exec(db, "attach database '" + rawFile + "' as raw");
    const long differences = countOf(db, bench::countDifferences("main", "raw", TABLE));
    const long libraryRows = countOf(db, std::string("select count(*) from main.") + TABLE);
    const long libraryNames =
        countOf(db, std::string("select count(*) from main.") + bench::FDN_TABLE);
    const long rawNames = countOf(db, std::string("select count(*) from raw.") + bench::FDN_TABLE);
    sqlite3_close_v2(db);
    if (differences != 0 || libraryRows != alarms || libraryNames != names || rawNames != names)
        bench::fail(
            bench::format("the two sides stored different data: %ld rows differ, %ld "
                          "alarms, %ld and %ld FDN names (expected %ld and %ld)",
                          differences, libraryRows, libraryNames, rawNames, alarms, names));
}

// The library's write of the alarms against the raw writer with rawBatch
// alarms a transaction, in turns, each into a new database; with check, a
// first, untimed round checks that both store the same.
template <class LibraryWrite>
void compareWrites(Files& files, const std::vector<bench::Alarm>& alarms, int runs,
                   const std::string& what, size_t rawBatch, bool check,
                   LibraryWrite libraryWrite) {
    std::string libraryFile, rawFile;
    auto library = [&] {
        libraryDatabase(files, libraryFile);
        return bench::timed(libraryWrite);
    };
    auto raw = [&] {
        sqlite3* db = rawDatabase(files, rawFile);
        const double seconds =
            bench::timed([&] { bench::SqliteAlarmWriter(db, TABLE).write(alarms, rawBatch); });
        sqlite3_close_v2(db);
        return seconds;
    };
    if (check) {
        library();
        raw();
        checkSame(libraryFile, rawFile, static_cast<long>(alarms.size()),
                  bench::distinctFdnNames(alarms));
    }
    bench::compare(
        what + bench::format(", synchronous=%s", files.synchronous.c_str()), "sqlite3", runs, [] {},
        library, raw, bench::MS,
        bench::Per{static_cast<double>(alarms.size()), bench::US, "alarm"});
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    Files::remove(libraryFile);
    Files::remove(rawFile);
}

// addRecords of all the alarms against a transaction per 1000 alarms.
void compareBatches(Files& files, const std::vector<bench::Alarm>& alarms, int runs) {
    const Tolvfm::AlmRecordPtrList records = bench::toRecords(alarms);
    QNFMAlarmLogInputer inputer(TABLE);
    compareWrites(files, alarms, runs,
                  bench::format("addRecords %zu alarms (%ld FDN names)", alarms.size(),
                                bench::distinctFdnNames(alarms)),
                  ROWS_PER_TRANSACTION, true, [&] {
                      Tolvfm::AlmRecordPtrList failed;
                      if (inputer.addRecords(records, TABLE, failed) != 33000 || !failed.empty())
                          bench::fail("addRecords");
                  });
}

// addRecord, one record a call, against a transaction per record.
void compareSingles(Files& files, const std::vector<bench::Alarm>& alarms, int runs) {
    const Tolvfm::AlmRecordPtrList records = bench::toRecords(alarms);
    QNFMAlarmLogInputer inputer(TABLE);
    compareWrites(files, alarms, runs,
                  bench::format("addRecord x %zu (one record a call)", alarms.size()), 1, false,
                  [&] {
                      for (const Tolvfm::AlmRecordSmartPtr& r : records) {
                          if (inputer.addRecord(*r, TABLE, 5) != 33000)
                              bench::fail("addRecord");
                      }
                  });
}

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(
        argc, argv,
        "alarm_insert_bench: addRecords on SQLite against plain sqlite3 doing the same work "
        "(a transaction per 1000 alarms, in it the batch's new FDNs read and numbered in "
        "tbl_fdn_mgr, then one prepared insert per row)");
    Files files;
    for (const std::string& a : program.args()) {
        if (a == "synchronous=NORMAL" || a == "synchronous=FULL")
            files.synchronous = a.substr(12);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/alarm_insert_bench_XXXXXX";
    if (mkdtemp(&tmpl[0]) == nullptr)
        bench::fail("mkdtemp");
    files.root = tmpl;

    TolvSetting::Setting* settings = TolvSetting::Setting::instance();
    settings->setParamValue(TolvSetting::keys::DB_SYNCHRONOUS, files.synchronous);
    std::string reference = files.fresh("reference");
    settings->setParamValue(TolvSetting::keys::DB_FILE, reference);
    bench::openFreshPool();
    bench::createAlarmTable(TABLE);
    bench::registerAlarmTable(TABLE, true);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    files.schema = schemaOf(reference);
    Files::remove(reference);

    std::vector<long> sizes{10000};
    if (!program.isShort())
        sizes.push_back(100000);
    for (long size : sizes)
        compareBatches(files, bench::makeAlarms(size), program.runs(size > 10000 ? 5 : 7));
    std::vector<bench::Alarm> singles = bench::makeAlarms(SINGLE_RECORDS);
    compareSingles(files, singles, program.runs(3));

    bench::closeLibrary();
    std::filesystem::remove_all(files.root);
    return 0;
}
