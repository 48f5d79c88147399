// The function-rule relation store: inserts, chunked deletes and reads of
// tbl_func_rule_relation, on an own pooled connection or on the caller's.
#include "CFuncRuleRelationMgr.h"

#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"
#include "common/FMDBSingleton.h"
#include "fmcommon/FMTiming.h"
#include "rules/RuleSql.h"
#include "utils/CommonUtils.h"

namespace Tolvfmdb {

using Tolvfm::FuncRuleRelation_t;
// Keeps records of function name, rule identifier and description, where the first two together
// pick a record for deletes and lookups. The public members choose the connection and share the
// helpers: insertList sends one statement per record, deletePairs one per group of pairs. The Ex
// members all pass through onCallersConnection and neither begin nor commit, so the caller's
// transaction decides their fate, whereas delRecord opens its own. An empty list counts as
// success, and database exceptions come back as FMDB_DB_FAIL.
typedef std::list<FuncRuleRelation_t> RelationList;

// The pointer and the mutex below go together to the singleton helpers, from instance() and
// destroy() alike, so creation and removal work under the same lock.
std::atomic<CFuncRuleRelationMgr*> CFuncRuleRelationMgr::m_pInstance{nullptr};
ACE_Thread_Mutex CFuncRuleRelationMgr::m_instMutex;

namespace {

// Names no columns, so the order function name, rule identifier, description must be that of the
// table.
std::string insertSql(const std::string& table) {
    SAString sql;
    sql.Format("insert into %s values(:FuncNameHolder, :RuleIDHolder, :DescriptionHolder)",
               table.c_str());
    return sql;
}

// One insert on the command; false unless exactly one row went in.
bool insertOne(SACommand& cmd, const std::string& sql, const FuncRuleRelation_t& rel) {
    cmd.setCommandText(sql);
    cmd.Param("FuncNameHolder").setAsString() = rel.FuncName;
    cmd.Param("RuleIDHolder").setAsLong(rel.RuleID);
    // Bound as a CLOB, in keeping with the reads, which fetch this column through GetClobField.
    cmd.Param("DescriptionHolder").setAsCLob() = rel.Description;
    cmd.Execute();
    return cmd.RowsAffected() == 1;
}

// Inserts in order, stopping at the first failure ("<who>, fail!", 33002).
long insertList(SAConnection* conn, const std::string& table, const RelationList& rels,
                const char* who) {
    std::string sql = insertSql(table);
    SACommand cmd(conn);
    for (const FuncRuleRelation_t& rel : rels) {
        if (!insertOne(cmd, sql, rel)) {
            FMDB_TRACE(5, "%s, fail!", who);
            // Records inserted before this one are not undone here. A caller with a transaction
            // must leave it uncommitted, as saveFlatBufferToDB does.
            return FMDB_DB_FAIL;
        }
    }
    return FMDB_SUCCESS;
}

// "(FuncName = :FuncNameHolderN and RuleID = :RuleIDHolderN) or ..." for n terms.
std::string deleteSql(const std::string& table, size_t terms) {
    std::string sql = "delete from " + table + " where ";
    for (size_t i = 0; i < terms; ++i) {
        // Numbers the placeholders so that each is distinct: two terms use :FuncNameHolder0,
        // :RuleIDHolder0, :FuncNameHolder1 and :RuleIDHolder1.
        std::string n = std::to_string(i);
        if (i > 0)
            sql += " or ";
        sql += "(FuncName = :FuncNameHolder" + n + " and RuleID = :RuleIDHolder" + n + ")";
    }
    return sql;
}

// Deletes the pairs of the list, kTermsPerStatement to a statement; answers
// the rows deleted. Throws SAException.
long deletePairs(SAConnection* conn, const std::string& table, const RelationList& rels) {
    SACommand cmd(conn);
    long rows = 0;
    auto it = rels.begin();
    // An empty list sends no statement and answers 0.
    while (it != rels.end()) {
        // Takes a full chunk, or whatever is left for the last statement.
        size_t terms =
            std::min(kTermsPerStatement, static_cast<size_t>(std::distance(it, rels.end())));
        // Built anew for each chunk, because the last one may have fewer terms.
        cmd.setCommandText(deleteSql(table, terms));
        for (int i = 0; i < static_cast<int>(terms); ++i, ++it) {
            // Indexes start at 0 and follow the order in deleteSql, name before identifier: the
            // pair with i = 1 fills parameters 2 and 3. Swapping the two conditions there would
            // mix up the values here.
            cmd.ParamByIndex(2 * i).setAsString() = it->FuncName;
            cmd.ParamByIndex(2 * i + 1).setAsLong(it->RuleID);
        }
        cmd.Execute();
        rows += cmd.RowsAffected();
    }
    return rows;
}

// Deleting nothing is no error; it is traced and the callers still answer success.
void traceDeleted(long rows, const char* who) {
    if (rows <= 0)
        FMDB_TRACE(5, "%s, deleter rowCount<=0 .", who);
}

// The empty-list answer of the list members, with its trace.
bool emptyList(const RelationList& rels, const char* who) {
    if (!rels.empty()) {
        FMDB_TRACE(2, "%s, FuncRuleRelationList size:%ld", who, static_cast<long>(rels.size()));
        return false;
    }
    FMDB_TRACE(5, "%s, FuncRuleRelationList is empty.", who);
    return true;
}

// Traces a null connection and answers true; the caller turns that into FMDB_DB_FAIL.
bool nullConnection(SAConnection* conn, const char* who) {
    if (conn != nullptr)
        return false;
    FMDB_TRACE(5, "%s, pConn = NULL", who);
    return true;
}

const char* const kAddEx = "CFuncRuleRelationMgr addRecordEx";
const char* const kDelEx = "CFuncRuleRelationMgr delRecordEx";

// Selects both the work and the trace labels in onCallersConnection.
enum class ExOp { Insert, Delete };

// The work of the Ex members on the caller's connection; a list member also
// traces the list's size, or its emptiness.
long onCallersConnection(ExOp op, SAConnection* conn, const std::string& table,
                         const RelationList& rels, bool listMember) {
    const bool insert = op == ExOp::Insert;
    const char* who = insert ? kAddEx : kDelEx;
    // Tested before the list, so a null connection fails even when there is nothing to do.
    if (nullConnection(conn, who))
        return FMDB_DB_FAIL;
    // The single-record members pass false: their list always holds one element, so its size is
    // not worth a trace.
    if (listMember && emptyList(rels, who))
        return FMDB_SUCCESS;
    // Exceptions stop here, so the caller learns of a failure only from the code and must check it
    // before committing.
    try {
        if (insert)
            return insertList(conn, table, rels, who);
        traceDeleted(deletePairs(conn, table, rels), who);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(
        insert ? "CFuncRuleRelationMgr::addRecordEx" : "CFuncRuleRelationMgr::delRecordEx",
        FMDB_DB_FAIL)
}

}  // namespace

CFuncRuleRelationMgr::CFuncRuleRelationMgr() : m_tableName(TBL_FUNC_RULE_RELATION) {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::CFuncRuleRelationMgr");
}

CFuncRuleRelationMgr::~CFuncRuleRelationMgr() {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::~CFuncRuleRelationMgr");
}

CFuncRuleRelationMgr* CFuncRuleRelationMgr::instance() {
    return fmdbSingletonInstance(m_pInstance, m_instMutex,
                                 [] { return new CFuncRuleRelationMgr(); });
}

// Deletes the object, so a pointer kept from instance() must not be used afterwards.
void CFuncRuleRelationMgr::destroy() {
    fmdbSingletonDestroy(m_pInstance, m_instMutex, [](CFuncRuleRelationMgr* mgr) { delete mgr; });
}

long CFuncRuleRelationMgr::addRecord(RelationList& relations) {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::addRecord");
    const char* who = "CFuncRuleRelationMgr addRecord";
    // Tested before a connection is taken, so an empty list costs none.
    if (emptyList(relations, who))
        return FMDB_SUCCESS;
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    try {
        return insertList(conn.ptr(), m_tableName, relations, who);
    }
    FMDB_CATCH_RETURN("CFuncRuleRelationMgr::addRecord", FMDB_DB_FAIL)
}

long CFuncRuleRelationMgr::addRecordEx(SAConnection* conn, const RelationList& relations) {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::addRecordEx");
    return onCallersConnection(ExOp::Insert, conn, m_tableName, relations, true);
}

// Wraps the record in a list of one to share the path of the list member.
long CFuncRuleRelationMgr::addRecordEx(SAConnection* conn, const FuncRuleRelation_t& relation) {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::addRecordEx");
    return onCallersConnection(ExOp::Insert, conn, m_tableName, RelationList{relation}, false);
}

long CFuncRuleRelationMgr::delRecord(RelationList& relations) {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::delRecord");
    const char* who = "CFuncRuleRelationMgr delRecord";
    if (emptyList(relations, who))
        return FMDB_SUCCESS;
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    try {
        // A long list takes several statements: all of them or none.
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        long rows = deletePairs(conn.ptr(), m_tableName, relations);
        // Reached only if no statement threw; otherwise the earlier chunks stay uncommitted.
        trans.commit_tran();
        traceDeleted(rows, who);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFuncRuleRelationMgr::delRecord", FMDB_DB_FAIL)
}

// Answers a code and not a row count: success also covers pairs that had no record.
long CFuncRuleRelationMgr::delRecordEx(SAConnection* conn, const RelationList& relations) {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::delRecordEx");
    return onCallersConnection(ExOp::Delete, conn, m_tableName, relations, true);
}

long CFuncRuleRelationMgr::delRecordEx(SAConnection* conn, const FuncRuleRelation_t& relation) {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::delRecordEx");
    return onCallersConnection(ExOp::Delete, conn, m_tableName, RelationList{relation}, false);
}

// A missing record is not an error: the answer is success with an empty description. Function name
// and identifier are filled in before the database is asked, so they are set even on failure.
long CFuncRuleRelationMgr::queryRecordByRuleID(const std::string& funcName, long ruleId,
                                               FuncRuleRelation_t& relation) {
    FMDB_FUNC_TRACE("CFuncRuleRelationMgr::queryRecordByRuleID ");
    std::string sql = "select Description from " + m_tableName +
                      " where FuncName = :FuncNameHolder and RuleID = :RuleIDHolder";
    relation.RuleID = ruleId;
    relation.FuncName = funcName;
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    try {
        SACommand cmd(conn.ptr(), sql);
        cmd.Param("FuncNameHolder").setAsString() = funcName;
        cmd.Param("RuleIDHolder").setAsLong(ruleId);
        cmd.Execute();
        // Has to stand between Execute, which yields the result's fields, and the first FetchNext,
        // which reads them.
        CDBMaintain::instance()->SetClobField(cmd.Field("Description"));
        // Clears what the caller's object held, so an old description cannot pass for a found one.
        relation.Description.clear();
        if (cmd.isResultSet() && cmd.FetchNext()) {
            std::string text;
            CDBMaintain::instance()->GetClobField(cmd.Field("Description"), text);
            relation.Description = Tolvfm::FMTrim(text, " ");
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFuncRuleRelationMgr::queryRecordByRuleID", FMDB_DB_FAIL)
}

// Adds to the caller's map without clearing it, so entries already there survive.
long CFuncRuleRelationMgr::queryRecordByFuncName(const std::string& funcName,
                                                 std::map<long, std::string>& descriptions) {
    Tolvfm::CCalculateTime timing("CFuncRuleRelationMgr::queryRecordByFuncName", 1);
    std::string sql =
        "select Description, RuleID from " + m_tableName + " where FuncName = :FuncNameHolder";
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    try {
        SACommand cmd(conn.ptr(), sql);
        cmd.Param("FuncNameHolder").setAsString() = funcName;
        // Asks for rows 200 at a time, to save round trips on a long result.
        cmd.setOption("PreFetchRows", 200L);
        cmd.Execute();
        CDBMaintain::instance()->SetClobField(cmd.Field("Description"));
        while (cmd.FetchNext()) {
            std::string text;
            CDBMaintain::instance()->GetClobField(cmd.Field("Description"), text);
            // emplace does not overwrite: an identifier already in the map keeps its first
            // description.
            descriptions.emplace(cmd.Field("RuleID").asLong(), Tolvfm::FMTrim(text, " "));
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFuncRuleRelationMgr::queryRecordByFuncName", FMDB_DB_FAIL)
}

}  // namespace Tolvfmdb
