// Work-table bulk inserts and the FDN identifier rewrite, each beside the same
// work done by plain sqlite3 on a connection opened as the library's are;
// the two take turns; prints the best and median of each and their ratio.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <dbcommon/DBCommon.h>
#include <setting/Setting.h>

#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "CFMTempTableNames.h"
#include "FMDBResultCode.h"
#include "bench/BenchSupport.h"

namespace {

const long kRecords = 100000;
const long kKeys = 100000;
const long kTableRows = 100000;
// Times the step of 5 used for the map, this gives 50,000, the number of different FDNId values in
// the tables, so each old identifier in the map occurs there.
const long kMapEntries = 10000;

std::string g_file;

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv,
                           "util_worktable_bench: work-table bulk inserts and the FDN identifier "
                           "rewrite, against plain sqlite3");
    char tmpl[] = "/tmp/alarmdb_utilbench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    std::string dir = tmpl;
    g_file = dir + "/bench.db";
    // Init comes after this setting and the work tables after Init; the plain connection is opened
    // last and finds the tables in place.
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, g_file);
    bench::require(Tolvfmdb::CDBMaintain::instance()->Init(1), "Init");
    // The plain statements below spell out the same two names, so a change here has to be made
    // there too.
    std::string clearTable = "tbl_log_clear_tmp", delTable = "tbl_log_del_tmp";
    CFMDBInit::createAlmLogTmpTableForClear(clearTable);
    CFMDBInit::createAlmLogTmpTableForDel(delTable);
    sqlite3* db = bench::openLikeLibrary(g_file);

    Tolvfm::AlmRecordPtrList records;
    for (long i = 0; i < kRecords; ++i) {
        // The record is handed to a smart pointer at the end of the step, so nothing here deletes
        // it.
        auto* r = new Tolvfm::AlmRecord_t("tbl_alm_log");
        r->setRelatedLogId(i + 1);
        r->setIsCleared(1);
        r->setClearOperator(i % 7);
        // The plain side binds the same number, 1700000000 + i, to its last column,
        // AlarmClearedTime.
        r->setPara(1, 1700000000 + i);
        records.push_back(Tolvfm::AlmRecordSmartPtr(r));
    }
    bench::compare(
        "insertClearAlarmsTempTable 100k", "sqlite3", program.runs(5), [] {},
        [&] {
            bench::require(Tolvfmdb::CFMDBUtil::insertClearAlarmsTempTable(clearTable, records),
                           "clear");
        },
        [&] {
            // Emptying the table is part of this side's measured work, as the preparation step of
            // this comparison is empty. It removes what the run before left in the shared table.
            bench::exec(db, "delete from tbl_log_clear_tmp");
            bench::rawInsert(
                db,
                "insert into tbl_log_clear_tmp (ReleateLogId, IsCleared, AlarmClearCategory, "
                "AlarmClearType, ClearOperator, ClearTime, ClearUtc, ClearDst, "
                "AlarmClearedTime) values (?,?,?,?,?,?,?,?,?)",
                kRecords, [&](sqlite3_stmt* st, long i) {
                    // The values stand in the order of the column list above, with 0 for the
                    // fields the records do not set. For i = 8 they are 9, 1, 0, 0, 1, 0, 0, 0,
                    // 1700000008. Bindings count from 1, hence c + 1.
                    const long v[] = {i + 1, 1, 0, 0, i % 7, 0, 0, 0, 1700000000 + i};
                    for (int c = 0; c < 9; ++c) sqlite3_bind_int64(st, c + 1, v[c]);
                });
        });

    std::set<long> keys;
    for (long i = 0; i < kKeys; ++i) keys.insert(i + 1);
    bench::compare(
        "batchInsertListKeyToTempTable 100k", "sqlite3", program.runs(5),
        [&] { bench::exec(db, "delete from tbl_log_del_tmp"); },
        [&] {
            bench::require(Tolvfmdb::CFMDBUtil::batchInsertListKeyToTempTable(delTable, keys),
                           "keys");
        },
        [&] {
            bench::rawInsert(db, "insert into tbl_log_del_tmp values (?)", kKeys,
                             [](sqlite3_stmt* st, long i) { sqlite3_bind_int64(st, 1, i + 1); });
        });

    // Each identifier from 0 to 49,999 occurs twice in a table: Csn 1 and Csn 50001 both have
    // FDNId 0.
    for (const char* t : {"tbl_fdn_a", "tbl_fdn_b"}) {
        bench::exec(db,
                    std::string("create table ") + t + " (Csn INTEGER PRIMARY KEY, FDNId INTEGER)");
        bench::rawInsert(db, std::string("insert into ") + t + " values (?, ?)", kTableRows,
                         [](sqlite3_stmt* st, long i) {
                             sqlite3_bind_int64(st, 1, i + 1);
                             sqlite3_bind_int64(st, 2, i % 50000);
                         });
    }
    std::map<long, long> fdnMap;
    // Maps 0 to 900000, 5 to 900001 and so on up to 49995 to 909999. The new values lie above the
    // old range, so a rewritten identifier never matches another entry of the map. With two rows
    // per identifier, 20,000 rows change in each table.
    for (long i = 0; i < kMapEntries; ++i) fdnMap[i * 5] = 900000 + i;
    std::string work;
    // The name comes from the library, so the plain side fills and joins the work table the
    // library names for this job.
    Tolvfm::CFMTempTableNames::getTmpTableForFDNIDUpdate(work);
    bench::compare(
        "updateAlmByFDNIDMap 10k over 2x100k", "sqlite3", program.runs(5),
        [&] {
            // Brings back the values first inserted: Csn was i + 1, so (Csn - 1) % 50000 equals i
            // % 50000. Without this, a second run would find none of the old identifiers left to
            // rewrite.
            bench::exec(db, "update tbl_fdn_a set FDNId = (Csn - 1) % 50000");
            bench::exec(db, "update tbl_fdn_b set FDNId = (Csn - 1) % 50000");
        },
        [&] {
            bench::require(
                Tolvfmdb::CFMDBUtil::updateAlmByFDNIDMap({"tbl_fdn_a", "tbl_fdn_b"}, fdnMap),
                "rewrite");
        },
        [&] {
            // Old pairs must go first, or a row could match more than one entry in the join below.
            bench::exec(db, "delete from " + work);
            // One transaction holds the 10,000 inserts; without it sqlite3 would commit after each
            // of them.
            bench::exec(db, "BEGIN");
            sqlite3_stmt* st = nullptr;
            bench::checkSqlite(
                sqlite3_prepare_v2(db, ("insert into " + work + " values (?, ?)").c_str(), -1, &st,
                                   nullptr),
                db);
            for (const auto& e : fdnMap) {
                sqlite3_bind_int64(st, 1, e.first);
                sqlite3_bind_int64(st, 2, e.second);
                bench::checkSqlite(sqlite3_step(st), db);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            bench::exec(db, "COMMIT");
            for (const char* t : {"tbl_fdn_a", "tbl_fdn_b"}) {
                // Joins the table to the work table on the old identifier. A row with FDNId 5 gets
                // 900001, while one with FDNId 6 has no match and stays as it is. Each table's
                // update commits by itself, after the pairs are committed.
                bench::exec(db, std::string("UPDATE ") + t + " SET FDNId = " + work +
                                    ".NewFDNID FROM " + work + " WHERE " + work +
                                    ".OldFDNID = " + t + ".FDNId");
            }
        });

    // The plain connection and the library are both closed before the folder with the database
    // goes.
    sqlite3_close(db);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str());
}
