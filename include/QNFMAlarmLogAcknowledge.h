// Acknowledges and un-acknowledges stored alarm records by serial number, 201
// a statement, each statement tried up to five times.
#ifndef ALARMDB_QNFMALARMLOGACKNOWLEDGE_H_
#define ALARMDB_QNFMALARMLOGACKNOWLEDGE_H_

#include <list>
#include <string>

#pragma GCC visibility push(default)

class QNFMAlarmLogAcknowledge {
  public:
    explicit QNFMAlarmLogAcknowledge(const std::string& logName) : m_logName(logName) {}
    QNFMAlarmLogAcknowledge(const QNFMAlarmLogAcknowledge&) = default;
    QNFMAlarmLogAcknowledge& operator=(const QNFMAlarmLogAcknowledge&) = default;
    ~QNFMAlarmLogAcknowledge() = default;

    // FMDB_SUCCESS when a row changed per serial number given (also for
    // none given), FMDB_PARTLY_DONE for fewer, FMDB_DB_FAIL for none.
    // The trailing argument has no effect.
    long AckAlarm(long ackOperator, const std::list<long>& csns, long ackUtc, long ackDst,
                  const std::string& table, long reserved = 0);
    // Flag 0 with the operator, time 0 and offset 0; answers as AckAlarm.
    long UnAckAlarm(long ackOperator, const std::list<long>& csns, const std::string& table,
                    long reserved = 0);

    // One attempt at one statement on a connection of its own: FMDB_SUCCESS
    // with the rows changed, FMDB_NO_CONNECTION or FMDB_DB_FAIL.
    long doAckImpl(const std::string& table, const std::string& sql, char ackFlag, long ackOperator,
                   long ackUtc, long ackDst, long& rows);

  private:
    long DoAckAlarm(long ackOperator, long keyKind, const std::list<long>& csns, char ackFlag,
                    long ackUtc, long ackDst, const std::string& table, long reserved);

    std::string m_logName;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGACKNOWLEDGE_H_
