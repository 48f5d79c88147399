// Acknowledge and un-acknowledge: the shared chunk walk with the acknowledge
// statement and its four bound values.
#include "QNFMAlarmLogAcknowledge.h"

#include "store/AlarmWriteSupport.h"

namespace {

// Sets or resets the acknowledge state of the alarms in a list of keys. Both public calls end in
// DoAckAlarm, which writes the start of the update statement and gives it to the shared chunk walk
// together with a callback; the callback runs a finished statement through doAckImpl on a
// connection of its own. The values are bound in the order of the placeholders :v1 to :v4.
const alarmstore::ChunkUpdateTexts ACK_TEXTS = {
    "QNFMAlarmLogAcknowledge::DoAckAlarm", "QNFMAlarmLogAcknowledge::DoAckAlarm failed.",
    "QNFMAlarmLogAcknowledge::DoAckAlarm", FMDB_SUCCESS};

// These are the numbers 1 and 0, not the digits '1' and '0'; doAckImpl binds them as short values.
const char ACKNOWLEDGED = 1;
const char NOT_ACKNOWLEDGED = 0;

}  // namespace

long QNFMAlarmLogAcknowledge::AckAlarm(long ackOperator, const std::list<long>& csns, long ackUtc,
                                       long ackDst, const std::string& table, long reserved) {
    return DoAckAlarm(ackOperator, 1, csns, ACKNOWLEDGED, ackUtc, ackDst, table, reserved);
}

// Writes 0 to both time columns, but still stores the operator, so the row then names who withdrew
// the acknowledgement.
long QNFMAlarmLogAcknowledge::UnAckAlarm(long ackOperator, const std::list<long>& csns,
                                         const std::string& table, long reserved) {
    return DoAckAlarm(ackOperator, 1, csns, NOT_ACKNOWLEDGED, 0, 0, table, reserved);
}

long QNFMAlarmLogAcknowledge::DoAckAlarm(long ackOperator, long keyKind,
                                         const std::list<long>& csns, char ackFlag, long ackUtc,
                                         long ackDst, const std::string& table, long) {
    // A table name cannot be a bound parameter, so it is part of the text. The trailing space
    // separates the head from whatever the chunk walk appends.
    const std::string head =
        " update " + table + " set IsConfirmed = :v1,Operator = :v2,AckUtc = :v3,AckDst = :v4 ";
    return alarmstore::runChunkUpdate(ACK_TEXTS, csns, head, alarmstore::keyColumnOfKind(keyKind),
                                      [&](const std::string& sql, long& rows) {
                                          return doAckImpl(table, sql, ackFlag, ackOperator, ackUtc,
                                                           ackDst, rows);
                                      });
}

long QNFMAlarmLogAcknowledge::doAckImpl(const std::string& table, const std::string& sql,
                                        char ackFlag, long ackOperator, long ackUtc, long ackDst,
                                        long& rows) {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    using alarmstore::BoundValue;
    try {
        // The order of this list must follow :v1 to :v4 in the head: flag, operator, UTC time, DST
        // value. If the statement throws, rows keeps its old value.
        rows = alarmstore::runBoundStatement(
            conn.ptr(), sql,
            {BoundValue::shortValue(static_cast<signed char>(ackFlag)),
             BoundValue::longValue(ackOperator), BoundValue::longValue(ackUtc),
             BoundValue::longValue(ackDst)},
            table);
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        FMDB_TRACE(5, "QNFMAlarmLogAcknowledge::doAckImpl failed, operation type:%d",
                   static_cast<int>(ackFlag));
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, "QNFMAlarmLogAcknowledge::doAckImpl");
        return FMDB_DB_FAIL;
    }
}
