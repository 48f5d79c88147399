// The repeat counts of intermittent alarms, one row of tbl_intermittent_count
// per count (preLogId, RepeatCount).
#ifndef ALARMDB_CINTERMITTENTCOUNTOPERATOR_H_
#define ALARMDB_CINTERMITTENTCOUNTOPERATOR_H_

#include <set>
#include <string>

#pragma GCC visibility push(default)

namespace Tolvfmdb {

class CIntermittentCountOperator {
  public:
    // Inserts the count of csn, or updates it when it is stored already
    // (also when another caller stored it in between).
    static long storeIntermittentCountToDB(long csn, long count);
    // Deletes the counts of the rows of the log table.
    static long delIntermittentCountByLogTableName(std::string logTable);
    // Deletes the counts of the listed rows of the log table, 200 a statement;
    // deleted = counts removed.
    static long deleteIntermittentCountByCsnSeq(const std::set<long>& csns,
                                                const std::string& logTable, long& deleted);
    // Counts stored; 0 also when they cannot be counted.
    static long getIntermitCnt();

  private:
    // duplicate (when given) tells a failure on the key from others.
    static long insertIntermittentCountToDB(long csn, long count, bool* duplicate = nullptr);
    static long updateIntermittentCountToDB(long csn, long count);
};

}  // namespace Tolvfmdb

#pragma GCC visibility pop

#endif  // ALARMDB_CINTERMITTENTCOUNTOPERATOR_H_
