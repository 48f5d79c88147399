// The highest value of a column, for the rule and group identifiers.
#include "rules/RuleSql.h"

#include "common/FMDBFrame.h"

namespace Tolvfmdb {

long readMaxFieldValue(const std::string& table, const std::string& column, long& value) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SAString sql;
        sql.Format("select max(%s) from %s", column.c_str(), table.c_str());
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        if (cmd.isResultSet() && cmd.FetchNext())
            value = cmd.Field(1).asLong();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getMaxFieldValue", FMDB_DB_FAIL)
}

}  // namespace Tolvfmdb
