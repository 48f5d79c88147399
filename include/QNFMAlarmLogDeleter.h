// Deletes alarm records from an alarm table by serial-number range, serial
// numbers, list identifiers, records or a condition, 201 keys a statement,
// each statement tried up to five times.
#ifndef ALARMDB_QNFMALARMLOGDELETER_H_
#define ALARMDB_QNFMALARMLOGDELETER_H_

#include <list>
#include <set>
#include <string>

#include <record/AlmRecord.h>

#pragma GCC visibility push(default)

class QNFMAlarmLogDeleter {
  public:
    // Alarms the callers delete at a time from a dumped table; not read here.
    static const long DEL_DUMPED_ALARM_COUNT_PERTIME;

    QNFMAlarmLogDeleter() = default;
    QNFMAlarmLogDeleter& operator=(const QNFMAlarmLogDeleter&) = default;
    ~QNFMAlarmLogDeleter() = default;

    // Rows deleted with first <= Csn <= last, in windows of 200 serial numbers.
    long deleteAlarmByCsnRang(long first, long last, const std::string& table);
    // Adds the rows deleted to count. FMDB_SUCCESS when this call deleted a
    // row per serial number, FMDB_PARTLY_DONE when some, FMDB_DB_FAIL when none.
    long deleteAlarmByCsnSeq(const std::set<long>& csns, const std::string& table,
                             long& count) const;
    // FMDB_SUCCESS when exactly a row per identifier went, FMDB_PARTLY_DONE
    // when fewer (none included), FMDB_DB_FAIL when more.
    long deleteAlarmByListIdSeq(const std::set<long>& listIds, const std::string& table) const;
    // By the records' serial numbers, with the result rule of the list identifiers.
    long deleteAlarms(const std::list<Tolvfm::AlmRecord_t>& records, const std::string& table);
    // The condition is the program's own SQL, never outside input: it goes
    // into the statement as it is. An empty one deletes nothing. Rows deleted.
    long deleteAlarmByCon(std::string& condition, const std::string& table);

  private:
    long deleteAlarmByCon_impl(const std::string& condition, const std::string& table) const;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGDELETER_H_
