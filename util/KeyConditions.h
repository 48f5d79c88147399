// Lists of long keys cut into IN-list conditions: each chunk of keys becomes
// one condition of column equalities joined by OR.
#ifndef ALARMDB_UTIL_KEYCONDITIONS_H_
#define ALARMDB_UTIL_KEYCONDITIONS_H_

#include <cstddef>

#include "sqlaccess/SQLAccess.h"

namespace Tolvfmdb {

// Calls run(condition) once for each chunk of at most perChunk keys, in the
// keys' order; no call for no keys.
template <class Keys, class Run>
void forEachKeyCondition(const Keys& keys, const SAString& column, size_t perChunk, Run run) {
    SACondition cond;
    auto it = keys.begin();
    while (it != keys.end()) {
        cond.Clear();
        for (size_t n = 0; n < perChunk && it != keys.end(); ++n, ++it)
            cond.AddCondition(column, SACondition::EQ, static_cast<long>(*it), SACondition::OR);
        run(cond);
    }
}

}  // namespace Tolvfmdb

#endif  // ALARMDB_UTIL_KEYCONDITIONS_H_
