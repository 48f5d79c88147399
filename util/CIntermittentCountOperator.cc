// The repeat counts of intermittent alarms: stored, deleted by log table or by
// serial numbers of its rows, and counted.
#include "CIntermittentCountOperator.h"

#include "CFMDBUtil.h"
#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"

namespace Tolvfmdb {

namespace {
// Limits the length of one statement: 450 serial numbers become three deletes of 200, 200 and 50.
const size_t kCsnsPerStatement = 200;
}  // namespace

// Tries the update when the row is found and the insert on any other result of the check, so a
// check that itself failed also leads to the insert.
long CIntermittentCountOperator::storeIntermittentCountToDB(long csn, long count) {
    if (CFMDBUtil::isExistSpecialAlarm(TBL_INTERMITTENT_COUNT, csn, "preLogId") == FMDB_SUCCESS)
        return updateIntermittentCountToDB(csn, count);
    // The check and the insert are two steps: a caller that stored the first
    // count in between makes the insert fail on the key; the count then goes
    // in as an update rather than being lost.
    bool duplicate = false;
    // A duplicate key makes the insert return FMDB_DB_FAIL; that result is dropped and the
    // update's result is returned instead.
    long r = insertIntermittentCountToDB(csn, count, &duplicate);
    return duplicate ? updateIntermittentCountToDB(csn, count) : r;
}

// The flag is optional and is written only when the statement throws. A caller must therefore set
// it to false beforehand, as storeIntermittentCountToDB does.
long CIntermittentCountOperator::insertIntermittentCountToDB(long csn, long count,
                                                             bool* duplicate) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        // No column list is given, so the values follow the table's column order: the log id
        // first, then the repeat count.
        SACommand cmd(conn.ptr(), " insert into " + TBL_INTERMITTENT_COUNT + " values(:v1,:v2)");
        cmd.ParamByIndex(0).setAsLong(csn);
        cmd.ParamByIndex(1).setAsLong(count);
        cmd.Execute();
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        // Other database errors set the flag to false, so they are reported as failures and don't
        // lead to an update.
        if (duplicate != nullptr)
            *duplicate = e.ErrNativeCode() == SA_ERR_DUPLICATE_KEY;
        FMDB_TRACE(5,
                   "CIntermittentCountOperator::insertIntermittentCountToDB, insert  failed, csn: "
                   "%ld, count: %ld",
                   csn, count);
        CFMDBTools::showDBErrMsg(e, "CIntermittentCountOperator::insertIntermittentCountToDB");
        return FMDB_DB_FAIL;
    }
}

long CIntermittentCountOperator::updateIntermittentCountToDB(long csn, long count) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), " update " + TBL_INTERMITTENT_COUNT +
                                      " set RepeatCount = :v1 where preLogId = :v2");
        // The order is the reverse of the insert's: the count is the first parameter and the key
        // the second.
        cmd.ParamByIndex(0).setAsLong(count);
        cmd.ParamByIndex(1).setAsLong(csn);
        cmd.Execute();
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        FMDB_TRACE(5,
                   "CIntermittentCountOperator::updateIntermittentCountToDB, update failed, csn: "
                   "%ld, count: %ld",
                   csn, count);
        CFMDBTools::showDBErrMsg(e, "CIntermittentCountOperator::updateIntermittentCountToDB");
        return FMDB_DB_FAIL;
    }
}

// The ids are read from the log table by the same statement, so this has to run while that table
// still holds its rows.
long CIntermittentCountOperator::delIntermittentCountByLogTableName(std::string logTable) {
    FMDB_FUNC_TRACE("CIntermittentCountOperator::delIntermittentCountByLogTableName");
    std::string sql = " delete from " + TBL_INTERMITTENT_COUNT +
                      " where preLogId in (select preLogId from " + logTable + ")";
    if (CFMDBTools::ExecuteSQL(sql, 5, false) == FMDB_SUCCESS)
        return FMDB_SUCCESS;
    FMDB_TRACE(5, "CIntermittentCountOperator::delIntermittentCountByLogTableName,delete fail !");
    return FMDB_DB_FAIL;
}

// The counts are keyed by preLogId, not by Csn, so each statement looks the ids up in the log
// table first. Call this before the log rows themselves are deleted, or the inner select finds
// nothing.
long CIntermittentCountOperator::deleteIntermittentCountByCsnSeq(const std::set<long>& csns,
                                                                 const std::string& logTable,
                                                                 long& deleted) {
    deleted = 0;
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), SAString());
        SACondition cond;
        auto it = csns.begin();
        while (it != csns.end()) {
            // Without this the terms of earlier chunks would stay in the condition and each
            // statement would grow.
            cond.Clear();
            // The inner loop moves the same iterator as the outer one, so the next chunk starts
            // where this one stopped.
            for (size_t n = 0; n < kCsnsPerStatement && it != csns.end(); ++n, ++it)
                cond.AddCondition("Csn", SACondition::EQ, *it, SACondition::OR);
            SAString inner, sql;
            inner.Format("select preLogId from %s where %s", logTable.c_str(),
                         cond.GetCondition().c_str());
            sql.Format("delete from  %s  where preLogId in (%s)", TBL_INTERMITTENT_COUNT.c_str(),
                       inner.c_str());
            cmd.setCommandText(sql);
            cmd.Execute();
            long rows = cmd.RowsAffected();
            // A negative count is not a number of rows; it is traced and kept out of the total,
            // and the loop goes on.
            if (rows < 0) {
                FMDB_TRACE(5,
                           "CIntermittentCountOperator::deleteIntermittentCountByCsnSeq  "
                           "RowsAffected() < 0. sql: %s",
                           sql.c_str());
            } else {
                deleted += rows;
            }
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CIntermittentCountOperator::deleteIntermittentCountByCsnSeq", FMDB_DB_FAIL)
}

// Returns 0 both for an empty table and for a failed count; only the trace tells the two apart.
long CIntermittentCountOperator::getIntermitCnt() {
    long count = 0;
    if (CFMDBUtil::getCurrentCount(TBL_INTERMITTENT_COUNT, count) != FMDB_SUCCESS)
        FMDB_TRACE(5, "CIntermittentCountOperator::getIntermitCnt, getCurrentCount failed!");
    return count;
}

}  // namespace Tolvfmdb
