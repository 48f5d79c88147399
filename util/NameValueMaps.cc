// Generic column look-ups and inserts, name-value rows and the identifier-map
// tables (ID to Value) that the schema creates.
#include <fmcommon/FMTiming.h>

#include "CFMDBUtil.h"
#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"

namespace Tolvfmdb {

namespace {

// Identifiers in one delete statement, besides the closing -1.
const size_t kIdsPerDelete = 200;

}  // namespace

// Tests for a row whose column contains the text, not for the column itself. One fetched row is
// enough for FMDB_SUCCESS. FMDB_DB_FAIL stands for no match as well as for a database error, so
// callers cannot tell the two apart by the result.
long CFMDBUtil::isExistColInTable(const std::string& table, const std::string& column,
                                  const std::string& text) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), "SELECT * FROM " + table + " where " + column + " like :1");
        // The wildcards on both sides make this a "contains" test: text "abc" is bound as "%abc%"
        // and matches "xabcy". A % or _ inside the text acts as a wildcard too.
        cmd.ParamByIndex(0).setAsString() = "%" + text + "%";
        FMDB_TRACE(2, "CFMDBUtil::isExistColInTable sql: %s", cmd.CommandText().c_str());
        cmd.Execute();
        return cmd.FetchNext() ? FMDB_SUCCESS : FMDB_DB_FAIL;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::isExistColInTable SAException", FMDB_DB_FAIL)
}

namespace {

// The value column of the key's rows, each given to take in order.
template <class Take>
void readFieldValues(SAConnection* conn, const std::string& table, const std::string& keyColumn,
                     const std::string& valueColumn, const std::string& key, Take take) {
    SAString sql;
    // Table and column names go into the statement text because SQL cannot bind identifiers; only
    // the key is bound. An SAException raised here passes to the caller, whose own catch turns it
    // into a result code.
    sql.Format("select %s from %s where %s = :FieldValueHolder", valueColumn.c_str(), table.c_str(),
               keyColumn.c_str());
    SACommand cmd(conn, sql);
    cmd.Param("FieldValueHolder").setAsString() = key;
    cmd.Execute();
    // The fetch comes first, so take is handed only rows that exist. A false from take ends the
    // loop without another fetch, which is how getFieldValue stops after one row.
    while (cmd.FetchNext() && take(cmd.Field(valueColumn).asString())) {
    }
}

}  // namespace

// A key without a row is not an error: value becomes "true" and the result is FMDB_SUCCESS, just
// as if "true" had been stored. If the query throws before a row is read, value keeps what the
// caller had in it.
long CFMDBUtil::getFieldValue(const std::string& table, const std::string& keyColumn,
                              const std::string& valueColumn, const std::string& key,
                              std::string& value) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        bool found = false;
        readFieldValues(conn.ptr(), table, keyColumn, valueColumn, key, [&](const SAString& v) {
            value = v;
            found = true;
            return false;  // the first row only
        });
        if (!found)
            value = "true";
        FMDB_TRACE(2, "CFMDBUtil::getFieldValue, %s", value.c_str());
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getFieldValue", FMDB_DB_FAIL)
}

// Values are added behind whatever the list already holds, duplicates included, and the traced
// count covers those older entries too. No matching row still gives FMDB_SUCCESS. If a fetch
// throws, the values read before it stay in the list.
long CFMDBUtil::getFieldValueList(const std::string& table, const std::string& keyColumn,
                                  const std::string& valueColumn, const std::string& key,
                                  std::list<std::string>& values) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        readFieldValues(conn.ptr(), table, keyColumn, valueColumn, key, [&](const SAString& v) {
            values.push_back(v);
            return true;
        });
        FMDB_TRACE(2, "CFMDBUtil::getFieldValueList, %ld values fetched",
                   static_cast<long>(values.size()));
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getFieldValueList", FMDB_DB_FAIL)
}

long CFMDBUtil::insertRecordToNVTable(const std::string& table, const std::string& firstColumn,
                                      const std::string& secondColumn,
                                      const std::string& firstValue,
                                      const std::string& secondValue) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), "INSERT INTO " + table + "(" + firstColumn + "," + secondColumn +
                                      ") values (:1, :2)");
        // Index 0 fills :1 and index 1 fills :2, so each value must keep the position of its
        // column in the statement.
        cmd.ParamByIndex(0).setAsString() = firstValue;
        cmd.ParamByIndex(1).setAsString() = secondValue;
        FMDB_TRACE(2, "CFMDBUtil::insertRecordToNVTable sql: %s", cmd.CommandText().c_str());
        cmd.Execute();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::insertRecordToNVTable", FMDB_DB_FAIL)
}

// Applies the pairs as one unit, in list order. With three pairs of which the second has no row,
// the first update is undone and the third is never tried. An empty list commits nothing and gives
// FMDB_SUCCESS.
long CFMDBUtil::updateNameValueTable(std::list<Tolvfm::FMNameValue_t> pairs) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(),
                      "UPDATE " + TBL_FM_NAME_VALUE + " SET value = (:1) where name = (:2)");
        // The guard comes from the same conn as the command, so the updates fall inside its
        // transaction. Being declared after conn, it is also destroyed first, while the connection
        // is still held.
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        for (const Tolvfm::FMNameValue_t& pair : pairs) {
            try {
                cmd.ParamByIndex(0).setAsString() = pair.value;
                cmd.ParamByIndex(1).setAsString() = pair.name;
                cmd.Execute();
            }
            FMDB_CATCH_RETURN("updateNameValueTable", FMDB_DB_FAIL)
            if (cmd.RowsAffected() < 1)
                return FMDB_NO_RECORD_TO_UPDATE;  // rolled back: no pair takes effect
        }
        trans.commit_tran();
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        FMDB_TRACE(5, "CFMDBUtil::updateNameValueTable");
        CFMDBTools::showDBErrMsg(e, "updateNameValueTable");
        return FMDB_DB_FAIL;
    }
}

// Fills in blank values only and never overwrites an existing one. Identifiers that changed no row
// are gathered in missed, and the result is still FMDB_SUCCESS.
long CFMDBUtil::updateGroupIDMap(const std::map<int, std::string>& idMap) {
    Tolvfm::CFMLongTrace missed("CFMDBUtil::updateGroupIDMap,Not need update Id:");
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), SAString());
        for (const auto& entry : idMap) {
            SAString sql;
            // Both tests are needed because databases differ: Oracle stores an empty string as
            // null, others keep the two apart.
            sql.Format(
                "update %s set Value = :ValueHolder where ((ID = %d) and ((Value = '') or "
                "(Value is null)))",
                TBL_ID_MAP_GROUPID.c_str(), entry.first);
            cmd.setCommandText(sql);
            cmd.Param("ValueHolder").setAsString() = entry.second;
            cmd.Execute();
            // No affected row means that the identifier is absent or already has a value. If 5
            // already holds "B", an entry for 5 leaves the row alone and adds "5;" to the trace.
            if (cmd.RowsAffected() < 1) {
                missed.append(static_cast<long>(entry.first));
                missed.append(";");
            }
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::updateGroupIDMap", FMDB_DB_FAIL)
}

// The map is not cleared first, and emplace keeps an entry that is already there. For a repeated
// ID the first value wins, whether it came from the caller or from an earlier row.
long CFMDBUtil::getIdMapNameValueList(const std::string& table, std::map<int, std::string>& idMap) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SAString sql;
        sql.Format("select ID, Value from %s", table.c_str());
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        while (cmd.FetchNext())
            idMap.emplace(static_cast<int>(cmd.Field("ID").asLong()),
                          cmd.Field("Value").asString());
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getIdMapNameValueList", FMDB_DB_FAIL)
}

long CFMDBUtil::addRecordIntoIdMap(const std::string& table,
                                   const std::map<int, std::string>& idMap) {
    if (idMap.empty())
        FMDB_TRACE(2, "CFMDBUtil::addRecordIntoIdMap values is empty.");
    FMDB_CONNECTION_GUARD(conn, FMDB_NO_CONNECTION);
    try {
        // No columns are named, so the table must have exactly two, the identifier first and the
        // value second.
        SAString sql = "insert into " + table + " values(:ID,:Value)";
        FMDB_TRACE(2, "CFMDBUtil::addRecordIntoIdMap sql: %s", sql.c_str());
        SACommand cmd(conn.ptr(), sql);
        long rows = static_cast<long>(idMap.size());
        cmd.SetExecBatch(true);
        cmd.SetTable(table);
        cmd.SetBatchMaxRowCount(rows);
        // Both parameters are filled before EndRow closes the row. The number of rows closed
        // equals rows, the count given to the batch limit and to Execute, so the whole map goes in
        // one execution.
        for (const auto& entry : idMap) {
            cmd.Param("ID").setAsLong(entry.first);
            cmd.Param("Value").setAsString() = entry.second;
            cmd.EndRow();
        }
        cmd.Execute(rows);
        cmd.SetExecBatch(false);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("addRecordIntoIdMap", FMDB_DB_FAIL)
}

long CFMDBUtil::deleteRecordOfIdMap(const std::string& table,
                                    const std::map<int, std::string>& idMap) {
    if (idMap.empty())
        FMDB_TRACE(2, "CFMDBUtil::deleteRecordOfIdmap values is empty.");
    FMDB_CONNECTION_GUARD(conn, FMDB_NO_CONNECTION);
    SAString sql;
    try {
        // On the guarded connection: a second one could never be had from a
        // pool of one. 200 identifiers a statement, each list closed by -1,
        // and all the statements one transaction: a failing one leaves every
        // identifier in place, and no other process sees the map half gone.
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        SACommand cmd(conn.ptr(), SAString());
        auto it = idMap.begin();
        do {
            sql = " delete from " + table + " where ID in (";
            for (size_t n = 0; n < kIdsPerDelete && it != idMap.end(); ++n, ++it)
                sql += std::to_string(it->first) + ",";
            sql += "-1)";
            FMDB_TRACE(2, "CFMDBUtil::deleteRecordOfIdmap sql: %s", sql.c_str());
            cmd.setCommandText(sql);
            cmd.Execute();
        } while (it != idMap.end());
        trans.commit_tran();
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        FMDB_TRACE(5, "CFMDBUtil::deleteRecordOfIdMap  delete error, sql is: %s", sql.c_str());
        CFMDBTools::showDBErrMsg(e, "CFMDBUtil::deleteRecordOfIdMap");
        return FMDB_DB_FAIL;
    }
}

// Overwrites values whether blank or not, unlike updateGroupIDMap. Unlike updateNameValueTable it
// does not look at the affected rows, so an identifier without a row is passed over and the others
// are still committed.
long CFMDBUtil::updateRecordOfIdMap(const std::string& table,
                                    const std::map<int, std::string>& idMap) {
    if (idMap.empty())
        FMDB_TRACE(2, "CFMDBUtil::updateRecordOfIdMap values is empty.");
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), "UPDATE " + table + " SET Value = (:1) where ID = (:2)");
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        for (const auto& entry : idMap) {
            try {
                cmd.ParamByIndex(0).setAsString() = entry.second;
                cmd.ParamByIndex(1).setAsLong(entry.first);
                cmd.Execute();
            }
            FMDB_CATCH_RETURN("updateRecordOfIdMap", FMDB_DB_FAIL)
        }
        // Reached only when each update ran without an exception; a failing one returns from
        // inside the loop, before the commit.
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::updateRecordOfIdMap", FMDB_DB_FAIL)
}

}  // namespace Tolvfmdb
