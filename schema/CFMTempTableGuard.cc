// The work-table scope guard.
#include "CFMTempTableGuard.h"

#include <utility>

#include "common/FMDBFrame.h"
#include "schema/SchemaBuilder.h"

namespace Tolvfm {

// Remembers a table name and a mode, and when the scope ends truncates or drops that table; with
// any other mode the table is left alone.
CFMTempTableGuard::CFMTempTableGuard(std::string tableName, int mode)
    : m_strTableName(std::move(tableName)), m_nMode(mode) {}

CFMTempTableGuard::~CFMTempTableGuard() {
    if (m_nMode != TRUNCATE_TABLE && m_nMode != DROP_TABLE)
        return;
    // A refused name is traced and noted, and no statement is run on it.
    if (!schema::acceptTableName("CFMTempTableGuard", m_strTableName, false))
        return;
    if (m_nMode == TRUNCATE_TABLE)
        Tolvfmdb::CFMDBTools::truncateTable(m_strTableName);
    else
        Tolvfmdb::CFMDBTools::DropTable(m_strTableName);
}

}  // namespace Tolvfm
