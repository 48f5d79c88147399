// Acknowledge, un-acknowledge, clear and the two key deletes of 10,000 serial
// numbers over 20,000 stored alarms with every catalogue column, against
// sqlite3 running the same statements (the same 201-key chunks, each its own
// autocommit statement, on a connection opened as the library's are). Rows
// are restored outside the timing; the two sides take turns.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CAlmDBProviderMgr.h"
#include "FMDBResultCode.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogAcknowledge.h"
#include "QNFMAlarmLogClear.h"
#include "QNFMAlarmLogDeleter.h"
#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogFieldManager.h"
#include "QNFMAlarmLogInputer.h"
#include "bench/BenchSupport.h"
#include "dbcommon/DBCommon.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "setting/Setting.h"
#include "tests/support/SampleAlarm.h"

namespace {

const long STORED = 20000;
// Must divide STORED evenly, as main steps through the serial numbers by STORED / CHANGED, which
// is 2 here.
const long CHANGED = 10000;  // every other stored serial number
// 10,000 keys make 50 statements: 49 full ones cover 9,849 keys and the last takes 151.
const size_t KEYS_PER_STATEMENT = 201;
const int RUNS = 5;
const char* const TABLE = "tbl_cur_alm";

// What sqlite3 runs for one operation: a statement head, the text of the key
// condition of each chunk, and the values bound to it.
struct RawStatement {
    // Ends in "where", so it is complete only once a condition is appended.
    std::string head;
    std::string (*condition)(const std::vector<long>& chunk);
    // The order must follow the first appearance of the :v names in head, because runRaw binds by
    // position.
    std::vector<long> values;  // bound as integers, :v1 onwards
};

// The keys 1, 3 and 5 give " Csn in (1,3,5)".
std::string inList(const std::vector<long>& chunk) {
    std::string s = " Csn in (";
    for (size_t i = 0; i < chunk.size(); ++i) s += (i ? "," : "") + std::to_string(chunk[i]);
    return s + ")";
}

// The keys 1 and 3 give two comparisons joined by "or". An empty chunk would give no text at all
// and leave the statement ending in "where".
std::string orTerms(const std::vector<long>& chunk) {
    std::string s;
    for (size_t i = 0; i < chunk.size(); ++i)
        s += (i ? " or " : "") + std::string(" Csn = ") + std::to_string(chunk[i]) + " ";
    return s;
}

void runRaw(sqlite3* db, const RawStatement& st, const std::list<long>& csns) {
    std::vector<long> chunk;
    // The keys are part of the SQL text, so each chunk needs its own prepare; only the column
    // values are bound. No transaction is opened, so every step commits by itself.
    auto flush = [&] {
        const std::string sql = st.head + st.condition(chunk);
        sqlite3_stmt* stmt = nullptr;
        bench::checkSqlite(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
        for (size_t i = 0; i < st.values.size(); ++i)
            sqlite3_bind_int64(stmt, static_cast<int>(i) + 1, st.values[i]);
        bench::checkSqlite(sqlite3_step(stmt), db);
        sqlite3_finalize(stmt);
        chunk.clear();
    };
    for (long csn : csns) {
        chunk.push_back(csn);
        if (chunk.size() == KEYS_PER_STATEMENT)
            flush();
    }
    // Takes the keys left after the last full chunk. When the count is a multiple of 201 nothing
    // is left, and an empty condition must not be run.
    if (!chunk.empty())
        flush();
}

// Pairs a library call, which returns true on success, with the statement that makes the same
// change. If one side's values are edited, the other's must follow or the timings stop being
// comparable.
struct Operation {
    const char* name;
    std::function<bool(const std::list<long>& csns)> library;
    RawStatement raw;
};

// Set by setUp and removed at the end of main, once the database in it is closed.
std::string dataDir;

// Builds the stored alarms through the library, then opens the plain connection into db and takes
// the backup that restore copies from. The caller closes db.
void setUp(sqlite3*& db) {
    char tmpl[] = "/tmp/alarm_write_bench_XXXXXX";
    dataDir = mkdtemp(tmpl);
    const std::string file = dataDir + "/alarms.db";
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, file);
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != FMDB_SUCCESS)
        std::exit(1);
    QNFMAlarmFieldPropManagerFactory factory;
    std::unique_ptr<QNFMAlarmFieldLog> log(factory.getConcreteAlarmFieldLog(TABLE, false, true));
    if (QNFMAlarmFieldDBInterface().createTable(log.get(), false) != 0)
        std::exit(1);
    // Handed over to the resource class and not deleted here; main calls that class's cleanup() at
    // the end.
    auto* manager = new QNFMAlarmLogFieldManager();
    manager->initialize(TABLE);
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager(TABLE, manager);
    CAlmDBProviderMgr::instance()->Initialize({TABLE});
    Tolvfm::AlmRecordPtrList records, failed;
    // main builds its records with the same two arguments, so those given to deleteAlarms match
    // the rows stored here.
    for (long csn = 1; csn <= STORED; ++csn)
        records.emplace_back(new Tolvfm::AlmRecord_t(makeSampleAlarm(csn, 977)));
    if (QNFMAlarmLogInputer(TABLE).addRecords(records, TABLE, failed) != FMDB_SUCCESS)
        std::exit(1);
    db = bench::openLikeLibrary(file);
    // Taken after loading, so it holds all 20,000 untouched rows. The columns keep their order,
    // which lets restore use "select *" in both directions.
    bench::checkSqlite(sqlite3_exec(db, "create table bak as select * from tbl_cur_alm", nullptr,
                                    nullptr, nullptr),
                       db);
}

// Puts back deleted rows and undoes updated columns, so each run starts from the same table.
// Without it a second delete would find none of its keys. One transaction covers the delete and
// the insert, sparing a commit for each.
void restore(sqlite3* db) {
    bench::checkSqlite(sqlite3_exec(db,
                                    "begin; delete from tbl_cur_alm; insert into tbl_cur_alm "
                                    "select * from bak; commit",
                                    nullptr, nullptr, nullptr),
                       db);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv,
                           "alarm_write_bench: acknowledge, clear and the deleters, against plain "
                           "sqlite3 running the same statements");
    sqlite3* db = nullptr;
    setUp(db);
    std::list<long> csns;
    // Gives 1, 3, 5 up to 19,999, so the changed rows are spread over the whole table.
    for (long csn = 1; csn <= STORED; csn += STORED / CHANGED) csns.push_back(csn);
    // The same keys in the forms the two deleters take, a set here and full records below, built
    // once so that no run is timed making them.
    const std::set<long> csnSet(csns.begin(), csns.end());
    std::list<Tolvfm::AlmRecord_t> records;
    for (long csn : csns) records.push_back(makeSampleAlarm(csn, 977));
    const long expected = static_cast<long>(csns.size());
    const std::string table = TABLE;

    const Operation ops[] = {
        {"AckAlarm",
         [&](const std::list<long>& c) {
             // The arguments 7, 1700000000 and 60 come back in the bound values as Operator,
             // AckUtc and AckDst, after a 1 for IsConfirmed.
             return QNFMAlarmLogAcknowledge(table).AckAlarm(7, c, 1700000000, 60, table) ==
                    FMDB_SUCCESS;
         },
         {" update " + table +
              " set IsConfirmed = :v1,Operator = :v2,AckUtc = :v3,AckDst = :v4  where ",
          inList,
          {1, 7, 1700000000, 60}}},
        {"UnAckAlarm",
         [&](const std::list<long>& c) {
             // Only the operator is passed; the bound values reset the flag and both times to 0
             // but still store 7 as Operator.
             return QNFMAlarmLogAcknowledge(table).UnAckAlarm(7, c, table) == FMDB_SUCCESS;
         },
         {" update " + table +
              " set IsConfirmed = :v1,Operator = :v2,AckUtc = :v3,AckDst = :v4  where ",
          inList,
          {0, 7, 0, 0}}},
        {"ClearAlarm",
         [&](const std::list<long>& c) {
             // The bound values are 1 for IsCleared, then the arguments 7, 1, 2 and 60, then a 2
             // for AlarmClearType, which is not an argument of the call.
             return QNFMAlarmLogClear(table).ClearAlarm(7, c, 1, 2, 60, table) == FMDB_SUCCESS;
         },
         {" update " + table +
              " set IsCleared = :v1,ClearOperator = :v2,ClearTime = :v3,ClearUtc = :v4,ClearDst "
              "= :v5,AlarmClearType = :v6  where ",
          inList,
          {1, 7, 1, 2, 60, 2}}},
        {"deleteAlarmByCsnSeq",
         [&](const std::list<long>&) {
             // The reported count must be exactly 10,000, so a delete that misses rows fails the
             // run even when it returns success.
             long count = 0;
             return QNFMAlarmLogDeleter().deleteAlarmByCsnSeq(csnSet, table, count) ==
                        FMDB_SUCCESS &&
                    count == expected;
         },
         {" delete from " + table + " where ", inList, {}}},
        {"deleteAlarms",
         [&](const std::list<long>&) {
             // Works from the captured records and ignores the key list. The sqlite3 side uses
             // orTerms here, unlike the other operations.
             return QNFMAlarmLogDeleter().deleteAlarms(records, table) == FMDB_SUCCESS;
         },
         {" delete from " + table + " where ", orTerms, {}}},
    };

    std::printf("%ld serial numbers of %ld stored alarms, %zu keys a statement\n", expected, STORED,
                KEYS_PER_STATEMENT);
    for (const Operation& op : ops) {
        // Both sides change the same table, so the restore is passed as the preparation step and
        // stays out of the measured lambdas.
        bench::compare(
            op.name, "sqlite3", program.runs(RUNS), [&] { restore(db); },
            [&] {
                if (!op.library(csns))
                    bench::fail(std::string(op.name) + " failed");
            },
            [&] { runRaw(db, op.raw, csns); });
    }
    // The plain connection closes first, then the library's objects go, then its database is shut
    // down; the directory is deleted last because the database file is inside it.
    sqlite3_close(db);
    CAlmDBProviderMgr::Destroy();
    QNFMAlarmLogFieldBinderManagerPool::cleanup();
    QNFMAlarmExtFieldResource::cleanup();
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    std::filesystem::remove_all(dataDir);
    return 0;
}
