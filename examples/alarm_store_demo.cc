// The library's main job on the embedded SQLite default: set up the alarm
// tables as the service does, store a batch of alarms, remove some by serial
// number, and read the rest back through the sorted index and by serial number.
//
// Usage: alarm_store_demo [database file]   (settings: $ALARMDB_SETTINGS)
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "CAlmDBProviderMgr.h"
#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "FMDBResultCode.h"
#include "FMDBStringConst.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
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

int fail(const char* what, long code) {
    std::fprintf(stderr, "%s failed: %ld\n", what, code);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    TolvSetting::Setting* settings = TolvSetting::Setting::instance();
    if (argc > 1) settings->setParamValue(TolvSetting::keys::DB_FILE, std::string(argv[1]));

    // What the service prepares before it stores its first alarm.
    try {
        CFMDBInit::connectDatabase();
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

    CAlmDBProviderMgr::Destroy();
    QNFMAlarmLogFieldBinderManagerPool::cleanup();
    QNFMAlarmExtFieldResource::cleanup();
    return 0;
}
