// Static utility operations over the alarm tables.
#ifndef ALARMDB_CFMDBUTIL_H_
#define ALARMDB_CFMDBUTIL_H_

#include <set>
#include <string>

namespace Tolvfmdb {

class CFMDBUtil {
  public:
    // Deletes the rows of table whose keyColumn holds one of keys, 200 keys a
    // statement, each under the table's operation guard. deleted = rows removed.
    // 33000, or 33002 (FMDB_DB_FAIL) when no connection or a statement threw.
    static long deleteSpecialRecordByCsnSeq(const std::set<long>& keys, const std::string& table,
                                            long& deleted, std::string keyColumn);
};

}  // namespace Tolvfmdb

#endif  // ALARMDB_CFMDBUTIL_H_
