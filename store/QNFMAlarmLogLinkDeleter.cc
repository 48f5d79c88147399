// The link reset: the rows of deleted links keep their alarms, detached.
#include "QNFMAlarmLogLinkDeleter.h"

#include <fmcommon/CFdnManager.h>
#include <fmcommon/CTempTableGuard.h>

#include "store/AlarmWriteSupport.h"

namespace {
// What LinkFDNId and LinkType hold for no link.
const long NO_LINK = -1;
}  // namespace

// Turns the link texts into numeric identifiers and then sets LinkFDNId and LinkType to -1 with a
// single update, for the rows that point at one of those links. No row is removed.
long QNFMAlarmLogLinkDeleter::deleteLink(const std::set<std::string>& linkFdns,
                                         const std::string& table) {
    // No links means nothing to detach, so this is a success and no statement is run.
    if (linkFdns.empty()) {
        FMDB_TRACE(5, "QNFMAlarmLogLinkDeleter::deleteLink:fdnset is empty.");
        return FMDB_SUCCESS;
    }
    std::set<long> ids;
    long r = Tolvfm::CFdnManager::instance()->GetIntFdnSet(linkFdns, ids);
    if (r != FMDB_SUCCESS) {
        FMDB_TRACE(5, "QNFMAlarmLogLinkDeleter::deleteLink:get fdnset error.");
        return r;
    }
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    std::string sql =
        "update " + table + " set LinkFDNId = :v1, LinkType = :v2 where LinkFDNId in ";
    // Supplies the condition on the identifiers. It is declared at this level so that it lives
    // until the statement using that condition has run.
    Tolvfm::CTempTableGuard tmpGuard("");
    std::string inCond;
    if (!tmpGuard.getSqlInCond(ids, inCond)) {
        FMDB_TRACE(5, "QNFMAlarmLogLinkDeleter::deleteLink:create in cond error.");
        return FMDB_DB_FAIL;
    }
    sql += inCond;
    try {
        alarmstore::runBoundStatement(conn.ptr(), sql,
                                      {alarmstore::BoundValue::longValue(NO_LINK),
                                       alarmstore::BoundValue::longValue(NO_LINK)},
                                      table);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("QNFMAlarmLogLinkDeleter::deleteLink", FMDB_DB_FAIL)
}
