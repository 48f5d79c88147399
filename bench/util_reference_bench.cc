// Correlation identifiers read whole and repeat counts deleted by serial
// numbers of a log table, each beside the same work done by plain sqlite3 on a
// connection opened as the library's are; the two take turns; prints the best
// and median of each and their ratio.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <dbcommon/DBCommon.h>
#include <setting/Setting.h>

#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "CIntermittentCountOperator.h"
#include "FMDBResultCode.h"
#include "bench/BenchSupport.h"

namespace {

const long kRows = 100000;
// Times the step of 10 used for the serial numbers below, this must not exceed kRows: the largest
// is 1 + 9999 * 10 = 99991, still a row of the log table.
const long kCsnsToDelete = 10000;

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv,
                           "util_reference_bench: correlation identifiers read whole and repeat "
                           "counts deleted, against plain sqlite3");
    char tmpl[] = "/tmp/alarmdb_refbench_XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so dir is copied from it only afterwards.
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    std::string dir = tmpl;
    std::string file = dir + "/bench.db";
    // The path has to be set before Init, so that the library works on the same file the plain
    // connection opens below.
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, file);
    bench::require(Tolvfmdb::CDBMaintain::instance()->Init(1), "Init");
    // Has to come before refill, which empties and fills tbl_intermittent_count through the plain
    // connection.
    CFMDBInit::createIntermittentCountTable();
    sqlite3* db = bench::openLikeLibrary(file);
    bench::exec(db,
                "create table tbl_alm_correlated_id (Csn INTEGER NOT NULL, CorrId VARCHAR(255))");
    bench::rawInsert(db, "insert into tbl_alm_correlated_id values (?, ?)", kRows,
                     [](sqlite3_stmt* st, long i) {
                         // The static string keeps its buffer from row to row. SQLITE_TRANSIENT
                         // makes sqlite3 take a copy, so overwriting the text for the next row
                         // does no harm. The texts repeat after 977 rows: i = 977 gives "corr-0"
                         // again, under Csn 978.
                         static std::string text;
                         text = "corr-" + std::to_string(i % 977);
                         sqlite3_bind_int64(st, 1, i + 1);
                         sqlite3_bind_text(st, 2, text.c_str(), -1, SQLITE_TRANSIENT);
                     });
    std::map<long, std::string> ids;
    bench::compare(
        "getCorrIdFromDB 100k", "sqlite3", program.runs(5), [] {},
        [&] { bench::require(Tolvfmdb::CFMDBUtil::getCorrIdFromDB(ids), "corr"); },
        [&] {
            std::map<long, std::string> raw;
            sqlite3_stmt* st = nullptr;
            bench::checkSqlite(
                sqlite3_prepare_v2(db, "select Csn,CorrId from tbl_alm_correlated_id", -1, &st,
                                   nullptr),
                db);
            while (sqlite3_step(st) == SQLITE_ROW) {
                // The text pointer is valid only until the next step, and emplace copies it into a
                // std::string in time. A NULL would not be allowed here; the rows inserted above
                // have a text each.
                raw.emplace(sqlite3_column_int64(st, 0),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            }
            sqlite3_finalize(st);
        });

    bench::exec(db, "create table tbl_alm_log_b (Csn INTEGER PRIMARY KEY, preLogId INTEGER)");
    // Links serial numbers to the keys of the repeat counts: Csn 1 has preLogId 1000000 and Csn 11
    // has 1000010.
    bench::rawInsert(db, "insert into tbl_alm_log_b values (?, ?)", kRows,
                     [](sqlite3_stmt* st, long i) {
                         sqlite3_bind_int64(st, 1, i + 1);
                         sqlite3_bind_int64(st, 2, 1000000 + i);
                     });
    std::set<long> csns;
    // Takes one serial number in ten, 1, 11, 21 up to 99991, so a run deletes 10,000 of the
    // 100,000 repeat counts, spread evenly over the table.
    for (long i = 0; i < kCsnsToDelete; ++i) csns.insert(1 + i * 10);
    // A run removes the rows it is measured on, so they must be put back before another can do the
    // same work. The first column repeats the preLogId values of tbl_alm_log_b; the plain delete
    // does not look at the second.
    auto refill = [&] {
        bench::exec(db, "delete from tbl_intermittent_count");
        bench::rawInsert(db, "insert into tbl_intermittent_count values (?, ?)", kRows,
                         [](sqlite3_stmt* st, long i) {
                             sqlite3_bind_int64(st, 1, 1000000 + i);
                             sqlite3_bind_int64(st, 2, i % 9);
                         });
    };
    bench::compare(
        "deleteIntermittentCountByCsnSeq 10k", "sqlite3", program.runs(5), refill,
        [&] {
            long deleted = 0;
            bench::require(Tolvfmdb::CIntermittentCountOperator::deleteIntermittentCountByCsnSeq(
                               csns, "tbl_alm_log_b", deleted),
                           "delete");
        },
        [&] {
            // The same statements: 200 serial numbers each, autocommitted.
            auto it = csns.begin();
            // The inner loop moves the same iterator, so the 10,000 serial numbers end up in 50
            // statements. The outer test guarantees at least one number per statement, so cond is
            // never empty.
            while (it != csns.end()) {
                std::string cond;
                // Only the first term goes without "or": "Csn = 1 or Csn = 11 or Csn = 21". 200
                // terms stay well below sqlite3's default limit of 1000 on expression depth.
                for (int n = 0; n < 200 && it != csns.end(); ++n, ++it)
                    cond += (n ? " or Csn = " : "Csn = ") + std::to_string(*it);
                bench::exec(db,
                            "delete from tbl_intermittent_count where preLogId in (select "
                            "preLogId from tbl_alm_log_b where " +
                                cond + ")");
            }
        });

    // Both users of the file let go of it before the folder is removed.
    sqlite3_close(db);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str());
}
