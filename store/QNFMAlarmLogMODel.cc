// The delete of a managed object's alarms: their serial numbers are read
// first, on one connection, and deleted afterwards through the key chunks.
#include "QNFMAlarmLogMODel.h"

#include <dbcommon/BulkHelpers.h>
#include <fmcommon/CFdnManager.h>
#include <fmcommon/FMLogTableName.h>

#include "QNFMAlarmLogDeleter.h"
#include "QNFMAlarmLogTableReader.h"
#include "common/FMDBFrame.h"

namespace {

// The serial numbers of the rows of table meeting cond, read on conn.
// FMDB_SUCCESS, or FMDB_DB_FAIL when the read failed at any point.
long readCsns(SAConnection* conn, const std::string& logName, const std::string& table,
              const std::string& cond, std::set<long>& csns) {
    try {
        SABulkReaderHelper bulk;
        bulk.setConnection(conn);
        bulk.addTable(table);
        bulk.addField("Csn", table);
        bulk.AddCondition(SAString(cond));
        QNFMAlarmLogTableReader reader(logName, &bulk, {"Csn"});
        Tolvfm::AlmRecord_t record;
        while (reader.getAlarm(record, false) == 0) csns.insert(record.getLogId());
        // The end of the rows and a failed fetch look alike until asked.
        return reader.isReaderValid() ? FMDB_SUCCESS : FMDB_DB_FAIL;
    }
    FMDB_CATCH_RETURN("QNFMAlarmLogMODel::deleteAlamrByMO", FMDB_DB_FAIL)
}

}  // namespace

long QNFMAlarmLogMODel::deleteAlamrByMO(const std::string& neFdn, std::set<long>& csns,
                                        const std::string& table) {
    // Before the connection: numbering an FDN may need one of its own. An
    // identifier that cannot be had is no key: nothing is read or deleted.
    long neId = Tolvfm::CFdnManager::FDN_ID_UNRESOLVED;
    if (Tolvfm::CFdnManager::instance()->ResolveIntFdn(neFdn, neId) != FMDB_SUCCESS) {
        FMDB_TRACE(5, "QNFMAlarmLogMODel::deleteAlamrByMO, no FDN identifier:%s", neFdn.c_str());
        return FMDB_DB_FAIL;
    }
    SAString cond;
    cond.Format(" NEFDNId = %ld ", neId);
    {
        FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
        Tolvfm::getBaseLogTableName(table, m_baseTableName);
        std::set<long> read;
        if (readCsns(conn.ptr(), m_baseTableName, table, cond, read) != FMDB_SUCCESS) {
            FMDB_TRACE(5, "QNFMAlarmLogMODel::deleteAlamrByMO, read failed, table:%s",
                       table.c_str());
            return FMDB_DB_FAIL;
        }
        csns.insert(read.begin(), read.end());
        if (csns.empty())
            return FMDB_SUCCESS;
    }
    // The reading connection is back in the pool before the deletes take theirs.
    long count = 0;
    return QNFMAlarmLogDeleter().deleteAlarmByCsnSeq(csns, table, count);
}
