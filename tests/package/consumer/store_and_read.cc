// An outside program of the installed library: stores one alarm in a new
// database file and reads it back by its serial number.
//
// Usage: store_and_read <database file>
#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "CAlmDBProviderMgr.h"
#include "FMDBResultCode.h"
#include "FMDBStringConst.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogFieldManager.h"
#include "QNFMAlarmLogInputer.h"
#include "QNFMAlarmLogQuery.h"
#include "dbcommon/DBCommon.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "setting/Setting.h"

namespace {

// Above 2147483647, the largest signed 32-bit number, so a serial number squeezed into 32 signed
// bits on the way would come back as -294967295 and fail the comparison.
const long CSN = 4000000001L;

// Makes the library ready in the order its parts build on each other: the connection pool, the
// alarm table, the field manager registered for that table, then the providers. The first failing
// step ends it with false, and main prints one message for them all.
bool prepare(const std::string& table) {
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != FMDB_SUCCESS)
        return false;
    QNFMAlarmFieldPropManagerFactory factory;
    std::unique_ptr<QNFMAlarmFieldLog> log(factory.getConcreteAlarmFieldLog(table, false, true));
    // The null test comes first, so createTable is never called without a field log.
    if (!log || QNFMAlarmFieldDBInterface().createTable(log.get(), false) != 0)
        return false;
    // Deleted here only when initialize fails. After that the pointer is handed to
    // QNFMAlarmExtFieldResource, and this function must not delete it.
    auto* fields = new QNFMAlarmLogFieldManager();
    if (fields->initialize(table) != FMDB_SUCCESS) {
        delete fields;
        return false;
    }
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager(table, fields);
    CAlmDBProviderMgr::instance()->Initialize({table});
    return true;
}

}  // namespace

// The exit status is the result for a calling script: 2 for wrong usage, 1 when preparing, storing
// or reading fails, 0 when the same alarm came back.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <database file>\n", argv[0]);
        return 2;
    }
    // Init is given no path, so the file name has to be in the settings before prepare calls it.
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE,
                                                    std::string(argv[1]));
    const std::string table = Tolvfmdb::TBL_CUR_ALM;
    if (!prepare(table)) {
        std::fprintf(stderr, "could not open %s or create %s\n", argv[1], table.c_str());
        return 1;
    }

    Tolvfm::AlmRecordPtrList batch, failed;
    batch.emplace_back(new Tolvfm::AlmRecord_t());
    batch.back()->setLogId(CSN);
    batch.back()->setAlmLevel(2);
    batch.back()->setNEFDN("NE=1");
    batch.back()->setFDN("NE=1,Board=3");
    long rc = QNFMAlarmLogInputer(table).addRecords(batch, table, failed);

    std::list<Tolvfm::AlmRecord_t> records;
    long readRc = QNFMAlarmLogQuery(table).getAlmsByCsns({CSN}, records, table);
    // The size is tested first because front() on an empty list is undefined. A second record
    // under the same serial number also counts as a failure.
    bool same = records.size() == 1 && records.front().getLogId() == CSN &&
                records.front().getAlmLevel() == 2 && records.front().getFDN() == "NE=1,Board=3";
    std::printf("addRecords: %ld, getAlmsByCsns: %ld, read back %s\n", rc, readRc,
                same ? "the stored alarm" : "something else");

    // The shared objects are released only after the last query. The outcome is already in rc,
    // readRc and same, so the return below needs none of them.
    CAlmDBProviderMgr::Destroy();
    QNFMAlarmLogFieldBinderManagerPool::cleanup();
    QNFMAlarmExtFieldResource::cleanup();
    return rc == FMDB_SUCCESS && readRc == FMDB_SUCCESS && same ? 0 : 1;
}
