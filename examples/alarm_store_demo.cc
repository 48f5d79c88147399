// The library's main job on the embedded SQLite default: set up the alarm
// tables as the service does, store a batch of alarms, remove some by serial
// number, read the rest back through the sorted index and by serial number,
// then acknowledge, clear and delete part of them, counting the alarms that
// are ready to be dumped (acknowledged and cleared) before and after.
//
// Usage: alarm_store_demo [database file]   (settings: $ALARMDB_SETTINGS; with
// engine=postgres the server of the conninfo setting)
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "CAlmDBProviderMgr.h"
#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "FMDBResultCode.h"
#include "FMDBStringConst.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogAcknowledge.h"
#include "QNFMAlarmLogClear.h"
#include "QNFMAlarmLogDeleter.h"
#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogFieldManager.h"
#include "QNFMAlarmLogInputer.h"
#include "QNFMAlarmLogQuery.h"
#include "dbcommon/DBCommon.h"
#include "fmcommon/QNFMSortHelper.h"
#include "fmcommon/TargetConditionCode.h"
#include "setting/Setting.h"

namespace {

const long ALARM_COUNT = 5000;
const long FIRST_CSN = 3000000000L;  // above 2^31 on purpose

Tolvfm::AlmRecord_t makeAlarm(long i) {
    Tolvfm::AlmRecord_t r;
    r.setLogId(FIRST_CSN + i);
    r.setListId(i);
    r.setCategory(1);
    r.setAlmLevel(static_cast<char>(1 + i % 4));
    r.setType(2);
    r.setAlarmId(1000 + i % 17);
    r.setNEType(7);
    r.setDevCsn(i);
    r.setNEFDN("NE=" + std::to_string(i % 20));
    r.setFDN("NE=" + std::to_string(i % 20) + ",Board=" + std::to_string(i % 6));
    r.setExtendInfo("shelf 1, slot " + std::to_string(i % 12));
    r.setOccurUtcTime(1766736000 + i);
    return r;
}

// What the result codes that these calls can answer mean; the full list is in
// FMDBResultCode.h.
const std::pair<long, const char*> RESULT_MEANINGS[] = {
    {FMDB_SUCCESS, "success"},
    {FMDB_PARTLY_DONE, "partly done (see the failed list)"},
    {FMDB_DB_FAIL, "database failure"},
    {FMDB_PARAM_ERROR, "bad parameter"},
    {FMDB_INSERT_FAIL, "insert failed"},
    {FMDB_DELETE_FAIL, "delete failed"},
    {FMDB_NO_CONNECTION, "no free connection"},
    {FMDB_TABLE_NOT_EXIST, "no such table"},
    {FMDB_RECORD_NOT_FOUND, "record not found"},
};

const char* meaning(long code) {
    for (const auto& m : RESULT_MEANINGS) {
        if (m.first == code) {
            return m.second;
        }
    }
    return "failure (see FMDBResultCode.h)";
}

void printLegend() {
    std::printf("result codes:");
    for (const auto& m : RESULT_MEANINGS) std::printf(" %ld %s;", m.first, m.second);
    std::printf(" any other a failure\n");
}

int fail(const char* what, long code) {
    std::fprintf(stderr, "%s failed: %ld, %s\n", what, code, meaning(code));
    return 1;
}

// Serial numbers FIRST_CSN + first, + first + step, ... below FIRST_CSN + end.
std::list<long> csnsOf(long first, long end, long step) {
    std::list<long> csns;
    for (long i = first; i < end; i += step) csns.push_back(FIRST_CSN + i);
    return csns;
}

// Acknowledges and clears part of the stored alarms, deletes some of those and
// a range of others; the count of dumpable alarms shows what changed.
int changeSome(QNFMAlarmLogQuery& query, const std::string& table) {
    const std::string dumpable = " IsConfirmed = 1 and IsCleared = 1 ";
    std::printf("getNeedDumpCount(acknowledged and cleared): %ld\n",
                query.getNeedDumpCount(table, dumpable));
    // The odd serial numbers: the even ones below 900 were deleted above.
    const std::list<long> odd = csnsOf(1, 2001, 2);
    long rc = QNFMAlarmLogAcknowledge(table).AckAlarm(7, odd, 1766740000, 0, table);
    std::printf("AckAlarm(%ld): %ld\n", static_cast<long>(odd.size()), rc);
    if (rc != FMDB_SUCCESS) return fail("AckAlarm", rc);
    const std::list<long> cleared = csnsOf(1, 1001, 2);
    rc = QNFMAlarmLogClear(table).ClearAlarm(7, cleared, 1766740100, 1766740100, 0, table);
    std::printf("ClearAlarm(%ld): %ld\n", static_cast<long>(cleared.size()), rc);
    if (rc != FMDB_SUCCESS) return fail("ClearAlarm", rc);
    std::printf("getNeedDumpCount(acknowledged and cleared): %ld\n",
                query.getNeedDumpCount(table, dumpable));

    // The dumped ones go: the first 100 of the cleared, then a range.
    const std::list<long> dumped = csnsOf(1, 201, 2);
    long count = 0;
    QNFMAlarmLogDeleter deleter;
    rc = deleter.deleteAlarmByCsnSeq(std::set<long>(dumped.begin(), dumped.end()), table, count);
    std::printf("deleteAlarmByCsnSeq(%ld): %ld, deleted %ld\n",
                static_cast<long>(dumped.size()), rc, count);
    if (rc != FMDB_SUCCESS) return fail("deleteAlarmByCsnSeq", rc);
    long rows = deleter.deleteAlarmByCsnRang(FIRST_CSN + 4000, FIRST_CSN + ALARM_COUNT - 1, table);
    std::printf("deleteAlarmByCsnRang(%ld..%ld): deleted %ld\n", FIRST_CSN + 4000,
                FIRST_CSN + ALARM_COUNT - 1, rows);
    std::printf("getNeedDumpCount(acknowledged and cleared): %ld\n",
                query.getNeedDumpCount(table, dumpable));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TolvSetting::Setting* settings = TolvSetting::Setting::instance();
    if (argc > 1) settings->setParamValue(TolvSetting::keys::DB_FILE, std::string(argv[1]));

    // What the service prepares before it stores its first alarm.
    try {
        CFMDBInit::connectDatabase();
        // The file, or the server with its connection options (never a secret).
        std::printf("database: %s\n",
                    Tolvfmdb::CDBMaintain::instance()->GetDatabaseRef()->Describe().c_str());
        printLegend();
        CFMDBInit::createTables();
        CFMDBInit::createTablesMsg();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database set-up failed: %s\n", e.what());
        return 1;
    }
    long rc = FMDB_SUCCESS;
    const std::string table = Tolvfmdb::TBL_CUR_ALM;
    auto* fields = new QNFMAlarmLogFieldManager();
    rc = fields->initialize(table);
    if (rc != FMDB_SUCCESS) return fail("field list", rc);
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager(table, fields);
    CAlmDBProviderMgr::instance()->Initialize({table});

    // A fresh start each run: remove what an earlier run stored.
    std::set<long> all;
    for (long i = 0; i < ALARM_COUNT; ++i) all.insert(FIRST_CSN + i);
    long deleted = 0;
    Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq(all, table, deleted, "Csn");

    Tolvfm::AlmRecordPtrList batch, failed;
    for (long i = 0; i < ALARM_COUNT; ++i) batch.emplace_back(new Tolvfm::AlmRecord_t(makeAlarm(i)));
    rc = QNFMAlarmLogInputer(table).addRecords(batch, table, failed);
    std::printf("addRecords(%ld alarms): %ld, failed %ld\n", ALARM_COUNT, rc,
                static_cast<long>(failed.size()));
    if (rc != FMDB_SUCCESS) return fail("addRecords", rc);

    std::set<long> gone;
    for (long i = 0; i < 450; ++i) gone.insert(FIRST_CSN + i * 2);
    rc = Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq(gone, table, deleted, "Csn");
    std::printf("deleteSpecialRecordByCsnSeq(%ld keys): %ld, deleted %ld\n",
                static_cast<long>(gone.size()), rc, deleted);
    if (rc != FMDB_SUCCESS) return fail("delete", rc);

    // The index of the most severe alarms first (level 1), then by serial number.
    QNFMAlarmLogQuery query(table);
    std::list<Tolvfm::FieldSortItem_t> sort{Tolvfm::FieldSortItem_t(4), Tolvfm::FieldSortItem_t(1)};
    Tolvfm::TargetConditionCode filter;
    filter.addCondition("AlmLevel", Tolvfm::TargetConditionCode::OP_LE, 2);
    std::deque<long> index;
    rc = query.queryIndex(sort, filter, 0, {table}, index, nullptr);
    std::printf("queryIndex(level <= 2): %ld, %ld serial numbers\n", rc,
                static_cast<long>(index.size()));
    if (rc != FMDB_SUCCESS) return fail("queryIndex", rc);

    std::list<long> first(index.begin(), index.begin() + std::min<size_t>(5, index.size()));
    std::list<Tolvfm::AlmRecord_t> records;
    rc = query.getAlmsByCsns(first, records, table);
    std::printf("getAlmsByCsns(%ld): %ld\n", static_cast<long>(first.size()), rc);
    if (rc != FMDB_SUCCESS) return fail("getAlmsByCsns", rc);
    for (const Tolvfm::AlmRecord_t& r : records) {
        std::printf("  Csn %ld level %d FDN %s location %s\n", r.getLogId(), r.getAlmLevel(),
                    r.getFDN().c_str(), r.getExtendInfo().c_str());
    }
    if (changeSome(query, table) != 0) return 1;

    // The library's shut-down order: providers, binders and field lists, then
    // the pool, whose closing leaves every committed alarm in the file itself.
    CAlmDBProviderMgr::Destroy();
    QNFMAlarmLogFieldBinderManagerPool::cleanup();
    QNFMAlarmExtFieldResource::cleanup();
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    return 0;
}
