// Static utility operations over the alarm tables.
#ifndef ALARMDB_CFMDBUTIL_H_
#define ALARMDB_CFMDBUTIL_H_

#include <list>
#include <set>
#include <string>

#include <record/AlmRecord.h>

namespace Tolvfmdb {

class CFMDBUtil {
  public:
    // Deletes the rows of table whose keyColumn holds one of keys, 200 keys a
    // statement, each under the table's operation guard. deleted = rows removed.
    // 33000, or 33002 (FMDB_DB_FAIL) when no connection or a statement threw.
    static long deleteSpecialRecordByCsnSeq(const std::set<long>& keys, const std::string& table,
                                            long& deleted, std::string keyColumn);

    // Row queries and deletes over a table the caller names (the service's own
    // table and column names: they are formatted into the statements).
    // Smallest value of the column; value 0 when none was read (33002).
    static long getMinFieldValue(const std::string& table, const std::string& column, long& value);
    // Largest value; an empty table's NULL reads as 0. Value untouched when
    // no row came back.
    static long getMaxFieldValue(const std::string& table, const std::string& column, long& value);
    // Serial numbers (Csn) of the table in [lowest, highest].
    static long getAllCsnByCsnRang(long lowest, long highest, const std::string& table,
                                   std::set<long>& csns);
    static long getAllCsnOrderByAsc(const std::string& table, std::set<long>& csns);
    // Serial numbers stored in both tables.
    static long getSameCsnBetweenTwoTbl(const std::string& first, const std::string& second,
                                        std::set<long>& csns);
    // Rows of first whose LogId is a serial number of second.
    static long compareTwoTbl(std::string& first, std::string& second, long& count);
    // Deletes the rows whose Masked lies in [lowest, highest], 200 values a statement.
    static long DeleteMaskRelation(const std::string& table, long lowest, long highest,
                                   long& deleted);
    // Deletes the rows with OccurUtc in [start, end] and the level; a 0 leaves
    // its bound or the level out (all three 0 delete every row).
    static long deleteAlarmByTimeWindow(const std::string& table, long level, long start, long end,
                                        long& deleted);
    // Earliest (minOrMax 1) or latest occurrence: OccurTime for timeKind 2,
    // otherwise server-local time from OccurUtc. Date and time 0 without rows.
    static long getAlmTime(const std::string& table, long unused, long minOrMax, long timeKind,
                           long& date, long& time);
    // 33000 when a row's keyColumn holds csn, 33922 when none does.
    static long isExistSpecialAlarm(const std::string& table, long csn, std::string keyColumn);
    // Forwards to the alarm log store.
    static long getAlmsByCsns(const std::string& table, const std::list<long>& csns,
                              std::list<Tolvfm::AlmRecord_t>& records);
    // The record stored under csn; left untouched when it is not stored.
    static long getAlmByCsn(const std::string& table, const long& csn, Tolvfm::AlmRecord_t& record);
};

}  // namespace Tolvfmdb

#endif  // ALARMDB_CFMDBUTIL_H_
