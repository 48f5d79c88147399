// Log-table bookkeeping: counts of the rotated alarm tables, their rows in
// tbl_log_table_info, the strategy row, table identifiers kept in a
// name-value table, and the creation of a new alarm table.
#include <array>
#include <cstdlib>

#include <fieldprop/QNFMAlarmFieldDBInterface.h>
#include <utils/CommonUtils.h>

#include "CFMDBUtil.h"
#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"
#include "util/Retry.h"

namespace Tolvfmdb {

namespace {

// The retrying writes.
const RetryPolicy kAddInfoRetry{3, 1000, FMDB_DB_ERROR};
// Used with lambdas that return an optional. An empty optional asks for another attempt, while a
// value, even an error code, ends the retries.
const RetryPolicy kDeleteInfoRetry{3, 1000, FMDB_DB_ERROR};
// Serves a read: getNewTableIdFromDB only selects.
const RetryPolicy kGetIdRetry{3, 1000, FMDB_DB_ERROR};
// This policy and the next have 0 as their second number where the others have 1000.
const RetryPolicy kSetIdRetry{3, 0, FMDB_DB_ERROR};
const RetryPolicy kUpdateIdRetry{3, 0, FMDB_DB_ERROR};
// Differs from the other policies in its first number and in its result code, FMDB_DB_FAIL instead
// of FMDB_DB_ERROR. Callers that tell the two codes apart depend on this.
const RetryPolicy kSetFlagRetry{4, 1000, FMDB_DB_FAIL};

// One equality term a name, joined by OR.
SACondition namesClause(const std::list<std::string>& names) {
    // For the names a and b the clause amounts to TableName = a OR TableName = b. An empty list
    // gives a clause with no terms, so both callers return before coming here with one.
    SACondition cond;
    for (const std::string& name : names)
        cond.AddCondition("TableName", SACondition::EQ, SAString(name), SACondition::OR);
    return cond;
}

// " select count(*) from <table><tail>" into count (0 when no row comes back).
long countRows(const SAString& sql, long& count, const char* label) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        // Set before the statement runs, so a failing query leaves 0 and not an older number. If
        // no connection is obtained, the caller's value stays as it was.
        count = 0;
        SACommand cmd(conn.ptr());
        cmd.setCommandText(sql, 0);
        cmd.Execute();
        if (cmd.FetchNext())
            count = cmd.Field(1).asLong();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(label, FMDB_DB_FAIL)
}

// The long members in their column order, from Count to AutoAckFlag.
template <class Info>
auto infoLongs(Info& i) {
    // This order is relied on in three ways: binding parameters, reading the columns of the
    // information table, and storing the aggregates of an alarm table. Moving a member here
    // without changing the matching SQL would put values in the wrong columns with no error. The
    // template yields pointers to const for a const object, so one function serves both reading
    // and writing.
    return std::array{&i.Count,          &i.MinLogId,     &i.MaxLogId,
                      &i.MinOccurTime,   &i.MaxOccurTime, &i.MinNEOccurTime,
                      &i.MaxNEOccurTime, &i.UpdateFlag,   &i.AutoAckFlag};
}

// Binds nine parameters in a row, from first to first + 8. Parameter indexes start at 0, unlike
// Field, whose columns start at 1.
void bindInfoLongs(SACommand& cmd, int first, const Tolvfm::TableInfo& info) {
    for (const long* v : infoLongs(info)) cmd.ParamByIndex(first++).setAsLong(*v);
}

}  // namespace

// The table name becomes part of the SQL text, since an identifier cannot be a bound parameter. An
// empty one is refused here because the statement would have no table.
long CFMDBUtil::getCurrentCount(const std::string& table, long& count) {
    if (table.empty()) {
        FMDB_TRACE(5, "CFMDBUtil::getCurrentCount para error strTableName is: %s", table.c_str());
        return FMDB_PARAM_ERROR;
    }
    return countRows(" select count(*) from " + table, count, "CFMDBUtil::getCurrentCount");
}

long CFMDBUtil::getDBCountByCond(const std::string& table, const std::string& condition,
                                 long& count) {
    // The condition is joined directly to the table name, so it must bring its own leading space
    // and the word where, as in " where Csn > 5". An empty condition counts the whole table.
    SAString sql = " select count(*) from " + table + condition;
    FMDB_TRACE(3, "CFMDBUtil::getDBCountByCond strSql: %s", sql.c_str());
    return countRows(sql, count, "CFMDBUtil::getDBCountByCond");
}

// Names are appended to whatever the list already holds, so pass an empty list to get only this
// result. If fetching fails midway, the names read so far stay in it.
long CFMDBUtil::getTableNameFromTableInfo(std::list<std::string>& names) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr());
        // The name matched as it is written: a bare "_" would match any
        // character, and list a table such as tbl1alm2log_3.
        cmd.setCommandText(" select TableName from " + TBL_LOG_TABLE_INFO +
                               " where TableName like '%" +
                               CFMDBTools::getFiltSql(TBL_ALM_LOG, CFMDBTools::FILT_LIKE) + "%'" +
                               TolvCommonUtils::getEscapeString() + " ",
                           0);
        cmd.Execute();
        while (cmd.FetchNext()) {
            names.push_back(cmd.Field(1).asString());
            FMDB_TRACE(5, "CFMDBUtil::getTableNameFromTableInfo szTableName: %s",
                       names.back().c_str());
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getTableNameFromTableInfo", FMDB_DB_FAIL)
}

long CFMDBUtil::getTableMgrStrategy(long& logType, long& totalCount, long& maxOccurTime) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr());
        cmd.setCommandText(" select LogType,TotalCount,MaxOccurTime from " + TBL_LOG_TABLE_INFO +
                               " where TableName = :v1 ",
                           0);
        // The strategy is kept as a row of the same table as the log tables, under this reserved
        // name. Its columns carry the strategy's settings rather than figures of a real table.
        cmd.ParamByIndex(0).setAsString() = "Strategy";
        cmd.Execute();
        // A missing strategy row gives the same code as a database error, and the three outputs
        // keep the values the caller had in them.
        if (!cmd.FetchNext())
            return FMDB_DB_FAIL;
        logType = cmd.Field(1).asLong();
        totalCount = cmd.Field(2).asLong();
        maxOccurTime = cmd.Field(3).asLong();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getTableMgrStrategy", FMDB_DB_FAIL)
}

// Borrows a connection of its own, so it does not see changes that another connection has not
// committed yet. Use the Trans form from inside a transaction.
long CFMDBUtil::getTableInfoByTableName(std::string table, Tolvfm::TableInfo& info, bool full) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    return getTableInfoByTableNameTrans(conn.ptr(), table, info, full);
}

// Runs on the caller's connection, so it sees what that connection has written but not committed.
// Only numbers are filled in: the names and the two flags of info are left alone, and without full
// the four time bounds keep their earlier values too.
long CFMDBUtil::getTableInfoByTableNameTrans(SAConnection* conn, std::string table,
                                             Tolvfm::TableInfo& info, bool full) {
    if (conn == nullptr) {
        FMDB_TRACE(5, "CFMDBUtil::getTableInfoByTableNameTrans, pConn = NULL");
        return FMDB_PARAM_ERROR;
    }
    try {
        SACommand cmd(conn);
        // The column names cross over here. OccurUtc supplies MinOccurTime and MaxOccurTime, while
        // the column OccurTime supplies MinNEOccurTime and MaxNEOccurTime. The order of the
        // aggregates must follow infoLongs.
        cmd.setCommandText(full ? " select count(*), min(Csn), max(Csn), min(OccurUtc), "
                                  "max(OccurUtc), min(OccurTime), max(OccurTime) from " +
                                      table
                                : " select count(*), min(Csn), max(Csn) from " + table,
                           0);
        cmd.Execute();
        // Aggregates without a group by return one row even for an empty table, so an empty table
        // does not end up here.
        if (!cmd.FetchNext()) {
            FMDB_TRACE(5, "CFMDBUtil::getTableInfoByTableName failed::%s", table.c_str());
            return FMDB_DB_FAIL;
        }
        // Count, the serial-number range and, with full, the four time bounds.
        auto targets = infoLongs(info);
        int columns = full ? 7 : 3;
        // Targets count from 0 and columns from 1: i = 2 stores column 3, max(Csn), in MaxLogId.
        // In an empty table the minimum and maximum are NULL, so look at Count before relying on
        // the bounds.
        for (int i = 0; i < columns; ++i) *targets[i] = cmd.Field(i + 1).asLong();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getTableInfoByTableNameTrans", FMDB_DB_FAIL)
}

long CFMDBUtil::getTableInfoByType(const std::string& infoTable, long logType,
                                   std::list<Tolvfm::TableInfo>& infos) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        // Rows whose PreTableName is CurAlmTable are left out. The test for NULL is needed because
        // comparing NULL with <> is not true in SQL, which would drop rows without a previous
        // table. Oracle stores an empty string as NULL, so such rows can come from an insert with
        // an empty name.
        SAString sql =
            " select TableName,PreTableName,TotalCount,MinLogId,MaxLogId,MinOccurTime,"
            "MaxOccurTime,MinNEOccurTime,MaxNEOccurTime,UpdateFlag, AutoAckFlag from " +
            infoTable + " where LogType = :v1 and (PreTableName <> '" + "CurAlmTable" +
            "' or PreTableName is NULL)";
        FMDB_TRACE(5, "getTableInfoByType::sql,%s", sql.c_str());
        SACommand cmd(conn.ptr());
        cmd.setCommandText(sql, 0);
        cmd.ParamByIndex(0).setAsLong(logType);
        cmd.Execute();
        // Cleared only once the statement has run, so a query that fails to execute leaves the
        // caller's list intact. A failure while fetching leaves the rows read up to then.
        infos.clear();
        while (cmd.FetchNext()) {
            Tolvfm::TableInfo info;
            info.tableName = cmd.Field(1).asString();
            info.preTableName = cmd.Field(2).asString();
            // The two names take columns 1 and 2, and the nine numbers follow in columns 3 to 11.
            // The select list has to keep the order of infoLongs, with TotalCount going into
            // Count.
            int column = 3;
            for (long* t : infoLongs(info)) *t = cmd.Field(column++).asLong();
            FMDB_TRACE(5,
                       "CFMDBUtil::getTableInfoByType>>szTableName(%s)szPreTableName(%s)lCount(%"
                       "ld)lUpdateFlag(%ld).",
                       info.tableName.c_str(), info.preTableName.c_str(), info.Count,
                       info.UpdateFlag);
            infos.push_back(info);
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getTableInfoByType", FMDB_DB_FAIL)
}

long CFMDBUtil::addTableInfoToDB(const std::string& infoTable, long logType,
                                 const Tolvfm::TableInfo& info) {
    return runWithRetries(kAddInfoRetry, [&]() -> std::optional<long> {
        // Failing to get a connection returns a value and not an empty optional, so it ends the
        // retries at once. Only a failing statement is tried again. The other retried methods
        // below work the same way.
        FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
        try {
            SACommand cmd(conn.ptr());
            // With no column list, the twelve values go in by position: the log type, the two
            // names, then the nine numbers. The information table must have exactly these columns
            // in this order.
            cmd.setCommandText(" insert into " + infoTable +
                                   " values(:v1,:v2,:v3,:v4,:v5,:v6,:v7,:v8,:v9,:v10,:v11,:v12)",
                               0);
            cmd.ParamByIndex(0).setAsLong(logType);
            cmd.ParamByIndex(1).setAsString() = info.tableName;
            cmd.ParamByIndex(2).setAsString() = info.preTableName;
            // Fills indexes 3 to 11, which are :v4 to :v12.
            bindInfoLongs(cmd, 3, info);
            // Traced before the insert runs, so the record's content is in the trace even when the
            // statement fails.
            FMDB_TRACE(3, "CFMDBUtil::addTableInfoToDB, logType:%ld,info:%s.", logType,
                       getTableInfoContent(info).c_str());
            cmd.Execute();
            return FMDB_SUCCESS;
        } catch (SAException& e) {
            FMDB_TRACE(5, "CFMDBUtil::addTableInfoToDB, insert  failed, logType:%ld", logType);
            CFMDBTools::showDBErrMsg(e, "CFMDBUtil::addTableInfoToDB");
            return std::nullopt;
        }
    });
}

// Sends all records as one batch and makes a single attempt, unlike the insert and delete of these
// rows. The log type and table name select the row, so neither can be changed through this call.
long CFMDBUtil::updateTableInfosToDB(const std::string& infoTable, long logType,
                                     const std::list<Tolvfm::TableInfo>& infos) {
    if (infos.empty()) {
        FMDB_TRACE(5, "CFMDBUtil::updateTableInfosToDB OK, tableInfos is empty.");
        return FMDB_SUCCESS;
    }
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr());
        cmd.SetExecBatch(true);
        cmd.setCommandText(" update " + infoTable +
                               " set PreTableName = :v1,TotalCount= :v2,MinLogId = :v3,MaxLogId "
                               "=:v4,MinOccurTime = :v5,MaxOccurTime =:v6,MinNEOccurTime = "
                               ":v7,MaxNEOccurTime =:v8,UpdateFlag = :v9,AutoAckFlag = :v10 where "
                               "TableName = :v11 and LogType = :v12",
                           4);
        long rows = static_cast<long>(infos.size());
        // The batch is sized for all records. Each pass of the loop fills one row of parameters
        // and closes it with EndRow, and a single Execute then sends them together.
        cmd.SetBatchMaxRowCount(rows);
        for (const Tolvfm::TableInfo& info : infos) {
            cmd.ParamByIndex(0).setAsString() = info.preTableName;
            // Fills indexes 1 to 9. The table name and log type come last, at 10 and 11, because
            // they belong to the where clause; in the insert they come first.
            bindInfoLongs(cmd, 1, info);
            cmd.ParamByIndex(10).setAsString() = info.tableName;
            cmd.ParamByIndex(11).setAsLong(logType);
            cmd.EndRow();
            FMDB_TRACE(3, "CFMDBUtil::updateTableInfosToDB, logType:%ld,info:%s.", logType,
                       getTableInfoContent(info).c_str());
        }
        cmd.Execute(rows);
        long changed = cmd.RowsAffected();
        // Nothing changed at all counts as a failure. With three records, 0 changed rows give
        // FMDB_DB_FAIL, 2 give FMDB_PARTLY_DONE and 3 give FMDB_SUCCESS. Only totals are compared,
        // so the result does not tell which record had no row.
        if (changed <= 0) {
            FMDB_TRACE(5, "CFMDBUtil::updateTableInfosToDB failed.");
            return FMDB_DB_FAIL;
        }
        cmd.SetExecBatch(false);
        // Records that matched no row are not a full success.
        return changed < rows ? FMDB_PARTLY_DONE : FMDB_SUCCESS;
    } catch (SAException& e) {
        FMDB_TRACE(5, "CFMDBUtil::updateTableInfosToDB, insert  failed, logType:%ld,tbl name %s",
                   logType, infoTable.c_str());
        CFMDBTools::showDBErrMsg(e, "CFMDBUtil::updateTableInfosToDB");
        return FMDB_DB_FAIL;
    }
}

long CFMDBUtil::deleteTableInfoByLogType(const std::string& infoTable, long logType,
                                         const std::list<std::string>& names) {
    // With no names the text would end in a bare where and fail, so there is nothing to send and
    // the call succeeds.
    if (names.empty())
        return FMDB_SUCCESS;
    return runWithRetries(kDeleteInfoRetry, [&]() -> std::optional<long> {
        FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
        // Declared outside the try block so that the handler can still trace the statement that
        // failed.
        SAString sql;
        try {
            sql.Format("delete from  %s  where %s", infoTable.c_str(),
                       namesClause(names).GetCondition().c_str());
            FMDB_TRACE(3, "CFMDBUtil::deleteTableInfoByLogType: logType:%ld, sql: %s", logType,
                       sql.c_str());
            SACommand cmd(conn.ptr());
            cmd.setCommandText(sql, 0);
            cmd.Execute();
            return FMDB_SUCCESS;
        } catch (SAException& e) {
            FMDB_TRACE(5,
                       "CFMDBUtil::deleteTableInfoByLogType: sql execute failed, logType:%ld, "
                       "sql: %s",
                       logType, sql.c_str());
            CFMDBTools::showDBErrMsg(e, "CFMDBUtil::deleteTableInfoByLogType");
            return std::nullopt;
        }
    });
}

// Text for the traces of the insert and the batch update. Format and arguments pair up by
// position, so a new member has to be added to both in the same place.
std::string CFMDBUtil::getTableInfoContent(const Tolvfm::TableInfo& info) {
    SAString text;
    text.Format(
        "tableName:%s,preTableName:%s,Count:%ld,MinLogId:%ld,MaxLogId:%ld,MinOccurTime:%"
        "ld,MaxOccurTime:%ld,MinNEOccurTime:%ld,MaxNEOccurTime:%ld,UpdateFlag:%ld,"
        "AutoAckFlag:%ld",
        info.tableName.c_str(), info.preTableName.c_str(), info.Count, info.MinLogId, info.MaxLogId,
        info.MinOccurTime, info.MaxOccurTime, info.MinNEOccurTime, info.MaxNEOccurTime,
        info.UpdateFlag, info.AutoAckFlag);
    return text;
}

long CFMDBUtil::setUpdatedFlagToDB(const std::list<std::string>& names, const std::string& column,
                                   long logType, long value) {
    // No names would leave only the log type in the clause: every row of it.
    if (names.empty())
        return FMDB_SUCCESS;
    return runWithRetries(kSetFlagRetry, [&]() -> std::optional<long> {
        FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
        try {
            // The names go in as one nested condition because AND binds tighter than OR. In A or B
            // and T, the log type T would limit only B, and a row named A would be changed
            // whatever its type.
            SACondition type;
            type.AddCondition("LogType", SACondition::EQ, logType, SACondition::AND);
            SACondition whole;
            whole.AddCondition(namesClause(names), SACondition::AND);
            whole.AddCondition(type, SACondition::AND);
            SAString sql;
            // The column name is written into the text because an identifier cannot be bound, so
            // it has to be a real column of the information table.
            sql.Format("update %s set %s = %ld where %s", TBL_LOG_TABLE_INFO.c_str(),
                       column.c_str(), value, whole.GetCondition().c_str());
            FMDB_TRACE(3, "CFMDBUtil::setUpdatedFlagToDB, logType:%ld,sql:%s.", logType,
                       sql.c_str());
            SACommand cmd(conn.ptr());
            cmd.setCommandText(sql, 0);
            // The number of changed rows is not looked at, so names that match no row of this log
            // type still give success.
            cmd.Execute();
            return FMDB_SUCCESS;
        } catch (SAException& e) {
            CFMDBTools::showDBErrMsg(e, "CFMDBUtil::setUpdatedFlagToDB");
            return std::nullopt;
        }
    });
}

long CFMDBUtil::setUpdatedFlagToDB(const std::string& name, const std::string& column, long logType,
                                   long value) {
    // The list type is spelled out on purpose. A bare {name} could also initialise a std::string,
    // and the call would then pick this same overload and never end.
    return setUpdatedFlagToDB(std::list<std::string>{name}, column, logType, value);
}

long CFMDBUtil::getNewTableIdFromDB(const std::string& nvTable, const std::string& idName,
                                    long& id) {
    // Built once outside the lambda, since the text is the same for every attempt and only the
    // name is bound.
    SAString sql = " select value from " + nvTable + " where name = :v1 ";
    return runWithRetries(kGetIdRetry, [&]() -> std::optional<long> {
        FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
        try {
            SACommand cmd(conn.ptr());
            cmd.setCommandText(sql, 0);
            cmd.ParamByIndex(0).setAsString() = idName;
            cmd.Execute();
            // A missing row is an answer and not a fault of the connection, so it returns a value
            // and is not tried again. The output id keeps its earlier value.
            if (!cmd.FetchNext()) {
                FMDB_TRACE(5, "CFMDBUtil::getNewTableIdFromDB, fail,sql:%s", sql.c_str());
                return FMDB_DB_FAIL;
            }
            SAString text = cmd.Field(1).asString();
            // The value column holds text. Conversion stops at the first character that is not a
            // digit, so "12" gives 12, and text that does not begin with a number gives 0 and
            // still returns success.
            id = std::strtol(text.c_str(), nullptr, 10);
            FMDB_TRACE(2, "CFMDBUtil::getNewTableIdFromDB, szMaxTableId: %s, lNewTableId: %ld",
                       text.c_str(), id);
            return FMDB_SUCCESS;
        } catch (SAException& e) {
            CFMDBTools::showDBErrMsg(e, "CFMDBUtil::getNewTableIdFromDB");
            FMDB_TRACE(5, "CFMDBUtil::getNewTableIdFromDB, fail,sql:%s", sql.c_str());
            return std::nullopt;
        }
    });
}

// Adds a new row for the name; updateTableId is the one that changes an existing row. The two
// values go in by position, name first and value second.
long CFMDBUtil::setNewTableId(const std::string& nvTable, const std::string& idName, long id) {
    SAString sql = " insert Into " + nvTable + " values(:v1,:v2)";
    return runWithRetries(kSetIdRetry, [&]() -> std::optional<long> {
        FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
        try {
            SACommand cmd(conn.ptr());
            cmd.setCommandText(sql, 0);
            cmd.ParamByIndex(0).setAsString() = idName;
            // Stored as decimal text, the form getNewTableIdFromDB converts back into a number.
            cmd.ParamByIndex(1).setAsString() = std::to_string(id);
            FMDB_TRACE(3, "CFMDBUtil::setNewTableId,  table:%s,tableID:%ld,newTableIdName:%s.",
                       nvTable.c_str(), id, idName.c_str());
            cmd.Execute();
            return FMDB_SUCCESS;
        } catch (SAException& e) {
            FMDB_TRACE(5, "CFMDBUtil::setNewTableId,  inserter fail sql: %s", sql.c_str());
            CFMDBTools::showDBErrMsg(e, "CFMDBUtil::setNewTableId");
            return std::nullopt;
        }
    });
}

long CFMDBUtil::updateTableId(const std::string& nvTable, const std::string& idName, long id) {
    return runWithRetries(kUpdateIdRetry, [&]() -> std::optional<long> {
        FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
        try {
            // Ample room: the longest 64-bit value, -9223372036854775808, takes 20 characters and
            // the terminating zero.
            char text[64];
            snprintf(text, sizeof text, "%ld", id);
            SACommand cmd(conn.ptr());
            cmd.setCommandText(" update " + nvTable + " set value = :v1 where name = :v2", 0);
            // The value is bound first and the name second, the reverse of the insert in
            // setNewTableId.
            cmd.ParamByIndex(0).setAsString() = text;
            cmd.ParamByIndex(1).setAsString() = idName;
            FMDB_TRACE(3, "CFMDBUtil::updateTableId,  table:%s,tableID:%ld,newTableIdName:%s.",
                       nvTable.c_str(), id, idName.c_str());
            // The changed rows are not counted, so a name that has no row leaves the table as it
            // was and still returns success. The row must have been added with setNewTableId
            // beforehand.
            cmd.Execute();
            return FMDB_SUCCESS;
        } catch (SAException& e) {
            FMDB_TRACE(5, "CFMDBUtil::updateTableId,  updater fail");
            CFMDBTools::showDBErrMsg(e, "CFMDBUtil::updateTableId");
            return std::nullopt;
        }
    });
}

// Creates the table described by the field log and makes one attempt only. Any result other than 0
// from createTable is reported as FMDB_DB_FAIL.
long CFMDBUtil::createAlarmTable(QNFMAlarmFieldLog* fieldLog) {
    if (fieldLog == nullptr) {
        FMDB_TRACE(5, "CFMDBUtil::createAlarmTable, pFieldLog = NULL");
        return FMDB_PARAM_ERROR;
    }
    QNFMAlarmFieldDBInterface db;
    int r = db.createTable(fieldLog, false);
    // TABLE_FOUND too: this call created nothing. Of two processes creating
    // one log table at once, the one that lost answers as a later caller
    // would, so only the creator goes on as if it had made the table.
    if (r != 0) {
        // The trace is the only place where the original result code survives, because the caller
        // gets the same FMDB_DB_FAIL for a table that already exists and for a real error.
        FMDB_TRACE(5, "CFMDBUtil::createAlarmTable, createLogTable, create table failed! ret = %d",
                   r);
        return FMDB_DB_FAIL;
    }
    return FMDB_SUCCESS;
}

}  // namespace Tolvfmdb
