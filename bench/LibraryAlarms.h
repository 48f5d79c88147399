// The library's side of the alarm benchmarks: the plain alarms as the
// library's records, an alarm table made and registered as a service does it,
// and a pool opened anew (so the FDN map's cache starts empty).
#ifndef BENCH_LIBRARYALARMS_H_
#define BENCH_LIBRARYALARMS_H_

#include <memory>
#include <string>
#include <vector>

#include "CAlmDBProviderMgr.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogFieldManager.h"
#include "bench/AlarmData.h"
#include "bench/BenchSupport.h"
#include "dbcommon/DBCommon.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "fmcommon/CFdnManager.h"
#include "record/AlmRecord.h"

namespace bench {

inline Tolvfm::AlmRecord_t toRecord(const Alarm& a) {
    const long* n = a.numbers;
    Tolvfm::AlmRecord_t r;
    r.setLogId(n[CSN]);
    r.setListId(n[LIST_ID]);
    r.setRelatedLogId(n[PRE_LOG_ID]);
    r.setAlarmId(n[ALARM_ID]);
    r.setCategory(static_cast<char>(n[CATEGORY]));
    r.setType(static_cast<char>(n[TYPE]));
    r.setAlmLevel(static_cast<char>(n[LEVEL]));
    r.setNEType(n[NE_TYPE]);
    r.setLinkType(n[LINK_TYPE]);
    r.setDevCsn(n[DEV_CSN]);
    r.setReasonId(n[REASON_ID]);
    r.setOccurNeTime(n[OCCUR_TIME]);
    r.setOccurUtcTime(n[OCCUR_UTC]);
    r.setOccurDst(n[OCCUR_DST]);
    r.setFirstOccurNeTime(n[FIRST_OCCUR_TIME]);
    r.setFirstOccurUtcTime(n[FIRST_OCCUR_UTC]);
    r.setFirstOccurDst(n[FIRST_OCCUR_DST]);
    r.setOccurCount(n[OCCUR_COUNT]);
    r.setIsCleared(static_cast<char>(n[IS_CLEARED]));
    r.setClearOperator(n[CLEAR_OPERATOR]);
    r.setClearNeTime(n[CLEAR_TIME]);
    r.setClearUtcTime(n[CLEAR_UTC]);
    r.setClearDst(n[CLEAR_DST]);
    r.setClearType(n[CLEAR_TYPE]);
    r.setClearCategory(n[CLEAR_CATEGORY]);
    r.setIsConfirmed(static_cast<char>(n[IS_CONFIRMED]));
    r.setOperator(n[OPERATOR]);
    r.setAckUtcTime(n[ACK_UTC]);
    r.setAckDst(n[ACK_DST]);
    for (int p = 0; p < 10; ++p) r.setPara(p, n[PARA1 + p]);
    r.setFDN(a.texts[FDN]);
    r.setNEFDN(a.texts[NEFDN]);
    r.setLinkFDN(a.texts[LINKFDN]);
    r.setExtendInfo(a.texts[EXTEND_INFO]);
    r.setAddtionalText(a.texts[APPEND_INFO]);
    r.setDevRootID(a.texts[DEV_ROOT_ID]);
    return r;
}

inline Tolvfm::AlmRecordPtrList toRecords(const std::vector<Alarm>& alarms) {
    Tolvfm::AlmRecordPtrList records;
    for (const Alarm& a : alarms) records.emplace_back(new Tolvfm::AlmRecord_t(toRecord(a)));
    return records;
}

// Makes the alarm table anew with the catalogue's columns.
inline void createAlarmTable(const std::string& table) {
    Tolvfmdb::CFMDBTools::DropTable(table);
    QNFMAlarmFieldPropManagerFactory factory;
    std::unique_ptr<QNFMAlarmFieldLog> log(factory.getConcreteAlarmFieldLog(table, false, true));
    if (QNFMAlarmFieldDBInterface().createTable(log.get(), false) != 0)
        fail("cannot create " + table);
}

// Registers the table's field list (for reads) and, with providers, the
// value providers of its inserts.
inline void registerAlarmTable(const std::string& table, bool providers) {
    auto* manager = new QNFMAlarmLogFieldManager();
    manager->initialize(table);
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager(table, manager);
    if (providers)
        CAlmDBProviderMgr::instance()->Initialize({table});
}

// Opens the pool anew, as a process starting: the FDN map's cache is then
// empty. Its own connection is opened and its table made or checked before
// anything is timed, as in a service that has already run: a look-up of an
// identifier that no FDN has reads nothing into the cache.
inline void openFreshPool() {
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    require(Tolvfmdb::CDBMaintain::instance()->Init(1), "Init");
    Tolvfm::CFdnManager::instance()->GetStrFdn(1L << 60);
}

inline void closeLibrary() {
    CAlmDBProviderMgr::Destroy();
    QNFMAlarmLogFieldBinderManagerPool::cleanup();
    QNFMAlarmExtFieldResource::cleanup();
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
}

}  // namespace bench

#endif  // BENCH_LIBRARYALARMS_H_
