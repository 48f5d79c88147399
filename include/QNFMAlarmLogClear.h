// Clears stored alarm records by serial number, 201 a statement, each
// statement tried up to five times.
#ifndef ALARMDB_QNFMALARMLOGCLEAR_H_
#define ALARMDB_QNFMALARMLOGCLEAR_H_

#include <list>
#include <string>

#pragma GCC visibility push(default)

class QNFMAlarmLogClear {
  public:
    explicit QNFMAlarmLogClear(const std::string& logName) : m_logName(logName) {}
    QNFMAlarmLogClear(const QNFMAlarmLogClear&) = default;
    QNFMAlarmLogClear& operator=(const QNFMAlarmLogClear&) = default;
    ~QNFMAlarmLogClear() = default;

    // FMDB_SUCCESS when a row changed per serial number given,
    // FMDB_PARTLY_DONE for fewer, FMDB_DB_FAIL for none (also when none was
    // given), FMDB_NO_CONNECTION when no connection can be had. Operator -3
    // is stored as -1, with the clear type of -3. The trailing argument has
    // no effect.
    long ClearAlarm(long clearOperator, const std::list<long>& csns, long clearTime, long clearUtc,
                    long clearDst, const std::string& table, long reserved = 0);

    // One attempt at one statement on a connection of its own: FMDB_SUCCESS
    // with the rows changed, FMDB_NO_CONNECTION or FMDB_DB_FAIL.
    long doClearImpl(const std::string& table, const std::string& sql, long clearOperator,
                     long clearTime, long clearUtc, long clearDst, long clearType, long& rows);

  private:
    long doAction(long clearOperator, long keyKind, const std::list<long>& csns, long clearTime,
                  long clearUtc, long clearDst, const std::string& table, long reserved);

    std::string m_logName;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGCLEAR_H_
