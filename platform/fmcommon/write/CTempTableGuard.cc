// The work-table guard of the fault-management common library.
#include "fmcommon/CTempTableGuard.h"

#include "dbcommon/FMDBTools.h"

namespace Tolvfm {

// Empties the table named at construction when the guard is destroyed, unless the name is empty,
// and builds the bracketed key list for an SQL IN condition.
CTempTableGuard::CTempTableGuard(const std::string& table) : _table(table) {}

CTempTableGuard::~CTempTableGuard() {
    if (!_table.empty())
        Tolvfmdb::CFMDBTools::truncateTable(_table);
}

bool CTempTableGuard::getSqlInCond(const std::set<long>& keys, std::string& cond) const {
    if (keys.empty())
        return false;
    std::string text = "(";
    for (long key : keys) {
        // Length 1 means only the bracket is there, so keys 3 and 7 give "(3,7)".
        if (text.size() > 1)
            text += ',';
        text += std::to_string(key);
    }
    cond = text + ")";
    return true;
}

}  // namespace Tolvfm
