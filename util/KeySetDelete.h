// The statements of the key-set delete on a connection the caller holds, so
// that a caller can run them inside its own transaction.
#ifndef ALARMDB_UTIL_KEYSETDELETE_H_
#define ALARMDB_UTIL_KEYSETDELETE_H_

#include <set>
#include <string>

#include "sqlaccess/SQLAccess.h"

namespace Tolvfmdb {

// Deletes the rows of table whose keyColumn holds one of keys, 200 keys a
// statement; adds the rows removed to deleted and leaves the text of the last
// statement built in lastSql. Each statement runs under the table's operation
// guard unless the caller holds it already. Throws SAException.
void deleteKeySet(SAConnection* conn, const std::set<long>& keys, const std::string& table,
                  const std::string& keyColumn, bool takeTableGuard, long& deleted,
                  SAString& lastSql);

}  // namespace Tolvfmdb

#endif  // ALARMDB_UTIL_KEYSETDELETE_H_
