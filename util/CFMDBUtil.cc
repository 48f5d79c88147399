// Static utility operations over the alarm tables.
#include "CFMDBUtil.h"

#include <optional>

#include "common/FMDBFrame.h"
#include "util/KeyConditions.h"
#include "util/KeySetDelete.h"

namespace Tolvfmdb {

namespace {
// Keys in one IN-list statement.
const size_t kKeysPerStatement = 200;
}  // namespace

void deleteKeySet(SAConnection* conn, const std::set<long>& keys, const std::string& table,
                  const std::string& keyColumn, bool takeTableGuard, long& deleted,
                  SAString& lastSql) {
    SACommand cmd(conn, SAString());
    forEachKeyCondition(keys, keyColumn, kKeysPerStatement, [&](const SACondition& cond) {
        // The text goes into the caller's string before it is run, so that a handler can log the
        // statement that threw.
        lastSql.Format("delete from  %s  where %s", table.c_str(), cond.GetCondition().c_str());
        cmd.setCommandText(lastSql);
        // The guard is held for one statement at a time and released before the row count is
        // looked at. If Execute throws, leaving the scope releases it.
        std::optional<QNFMTableOperationGuard> tableGuard;
        if (takeTableGuard)
            tableGuard.emplace(table);
        cmd.Execute();
        long rows = cmd.RowsAffected();
        tableGuard.reset();
        // A negative count is traced and left out, so it can't lower the total.
        if (rows < 0) {
            FMDB_TRACE(5, "CFMDBUtil::deleteSpecialRecordByCsnSeq  RowsAffected() < 0. sql: %s",
                       lastSql.c_str());
        } else {
            deleted += rows;
        }
    });
}

long CFMDBUtil::deleteSpecialRecordByCsnSeq(const std::set<long>& keys, const std::string& table,
                                            long& deleted, std::string keyColumn) {
    SAString lastSql;
    // deleteKeySet only adds to the total, so it has to start at zero here. After a failure it
    // holds the rows of the statements that had already run.
    deleted = 0;
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        deleteKeySet(conn.ptr(), keys, table, keyColumn, true, deleted, lastSql);
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        FMDB_TRACE(5, "CFMDBUtil::deleteSpecialRecordByCsnSeq fail! sql: %s", lastSql.c_str());
        CFMDBTools::showDBErrMsg(e, "CFMDBUtil::deleteSpecialRecordByCsnSeq");
        return FMDB_DB_FAIL;
    }
}

}  // namespace Tolvfmdb
