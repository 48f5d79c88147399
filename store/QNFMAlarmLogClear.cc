// Clear: the shared chunk walk with the clear statement and its six bound values.
#include "QNFMAlarmLogClear.h"

#include <fmcommon/ClearType.h>

#include "store/AlarmWriteSupport.h"

namespace {

// Marks the alarms in a list of keys as cleared and records who cleared them, when and in which
// way. A connection is tried first, so that a database out of reach ends the call before any
// update. Then the shared chunk walk runs the update, and doClearImpl takes a fresh connection for
// each statement it executes.
const alarmstore::ChunkUpdateTexts CLEAR_TEXTS = {
    "QNFMAlarmLogClear::ClearAlarm", "QNFMAlarmLogClear::ClearAlarm, clear attempt failed.",
    "QNFMAlarmLogClear::doAction", FMDB_DB_FAIL};

const short CLEARED = 1;

// Answers whether a connection can be had now; the caller does not keep it.
long checkConnection() {
    // The guard gives the connection back when this function returns, before the first chunk asks
    // for one.
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    return FMDB_SUCCESS;
}

}  // namespace

long QNFMAlarmLogClear::ClearAlarm(long clearOperator, const std::list<long>& csns, long clearTime,
                                   long clearUtc, long clearDst, const std::string& table,
                                   long reserved) {
    return doAction(clearOperator, 1, csns, clearTime, clearUtc, clearDst, table, reserved);
}

long QNFMAlarmLogClear::doAction(long clearOperator, long keyKind, const std::list<long>& csns,
                                 long clearTime, long clearUtc, long clearDst,
                                 const std::string& table, long) {
    // A named object, so it lasts until doAction returns and covers the chunks as well; an unnamed
    // temporary would end on this line.
    Tolvfmdb::CFMThreadLimitSingle limit(__FILE__, __LINE__);
    // The connection goes back before the chunks: each attempt takes its own,
    // so a pool of one connection still serves the clear.
    long r = checkConnection();
    if (r != FMDB_SUCCESS)
        return r;
    // Derived from the operator as passed in, not from the stored one. A clear by
    // CLEAR_OPERATOR_SYNC is stored under CLEAR_OPERATOR_SYSTEM, yet its clear type still comes
    // from the sync operator. Using storedOperator here would lose that difference.
    const long clearType = Tolvfm::getClearType(0, static_cast<int>(clearOperator));
    const long storedOperator = clearOperator == Tolvfm::CLEAR_OPERATOR_SYNC
                                    ? Tolvfm::CLEAR_OPERATOR_SYSTEM
                                    : clearOperator;
    // The six placeholders must keep the order of the values bound in doClearImpl; a new column
    // needs a change in both places.
    const std::string head = " update " + table +
                             " set IsCleared = :v1,ClearOperator = :v2,ClearTime = :v3,ClearUtc = "
                             ":v4,ClearDst = :v5,AlarmClearType = :v6 ";
    return alarmstore::runChunkUpdate(CLEAR_TEXTS, csns, head, alarmstore::keyColumnOfKind(keyKind),
                                      [&](const std::string& sql, long& rows) {
                                          return doClearImpl(table, sql, storedOperator, clearTime,
                                                             clearUtc, clearDst, clearType, rows);
                                      });
}

long QNFMAlarmLogClear::doClearImpl(const std::string& table, const std::string& sql,
                                    long clearOperator, long clearTime, long clearUtc,
                                    long clearDst, long clearType, long& rows) {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    using alarmstore::BoundValue;
    try {
        // IsCleared is bound as a short and the other five values as longs. The row count reaches
        // the chunk walk through the reference parameter and is set only if the statement
        // succeeds.
        rows = alarmstore::runBoundStatement(
            conn.ptr(), sql,
            {BoundValue::shortValue(CLEARED), BoundValue::longValue(clearOperator),
             BoundValue::longValue(clearTime), BoundValue::longValue(clearUtc),
             BoundValue::longValue(clearDst), BoundValue::longValue(clearType)},
            table);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("QNFMAlarmLogClear::ClearAlarm", FMDB_DB_FAIL)
}
