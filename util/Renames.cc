// Renames and identifier updates of stored alarms: link resets, para8 flags,
// network-element moves and FDN identifier rewrites through the FDN-update
// work table.
#include <map>
#include <optional>
#include <string>

#include <ace/Guard_T.h>
#include <fmcommon/ParamFlag.h>

#include "CFMDBUtil.h"
#include "CFMTempTableNames.h"
#include "common/FMDBFrame.h"
#include "common/KeyChunks.h"
#include "util/KeyConditions.h"

namespace Tolvfmdb {

// Held by updateAlmByFDNIDMap from before the truncate until the last table is rewritten. Its
// calls get the work table's name from the same getter, so a second call emptying or refilling the
// table midway would make the first one rewrite alarms with the wrong pairs.
ACE_Thread_Mutex CFMDBUtil::m_updateFDNIDDBMutex;

namespace {

const size_t kCsnsPerLinkReset = 200;
const size_t kIdsPerRename = 200;
// The network-element lookup adds a key while no more than 200 are in.
const size_t kCsnsPerNeLookup = 201;

// Runs one update for one chunk of keys on a command shared by the chunks. It adds to updated and
// never resets it, so the caller must zero it first. Exceptions pass through to the caller's try
// block.
void resetLinks(SACommand& cmd, const std::string& table, const SACondition& cond, long& updated) {
    SAString sql;
    sql.Format("update %s set LinkFDN = :1, LinkType = :2 where %s", table.c_str(),
               cond.GetCondition().c_str());
    cmd.setCommandText(sql);
    // The nulls fill the placeholders in order, LinkFDN first and LinkType second. They are bound
    // anew for each chunk because the command text has just been replaced.
    cmd << SANull() << SANull();
    cmd.Execute();
    long rows = cmd.RowsAffected();
    if (rows < 0)
        FMDB_TRACE(5, "Error occured when execute SQL : \"%s\"!", sql.c_str());
    else if (rows > 0)
        updated += rows;
}

// Detaches the listed rows from their links, 200 a statement, on conn.
void resetLinkList(SAConnection* conn, const std::string& table, const std::list<long>& csns,
                   long& updated) {
    SACommand cmd(conn, SAString());
    forEachKeyCondition(csns, "Csn", kCsnsPerLinkReset,
                        [&](const SACondition& cond) { resetLinks(cmd, table, cond, updated); });
}

// The statements of the second dialect's FDN rewrite join the target table
// itself: joining an alias of it would update every row once one matched.
std::string fdnRewriteSql(const std::string& t, const std::string& w, bool oracle) {
    if (oracle) {
        // The IN filter is essential here: without it the subquery would answer NULL for a row
        // that has no pair, and that row would lose its FDNId. The subquery may yield one row at
        // most, which holds because the old identifiers are the unique keys of a map.
        return "UPDATE " + t + " SET FDNId=(SELECT " + w + ".NewFDNID FROM " + w + " WHERE " + w +
               ".OldFDNID=" + t + ".FDNId)" + " WHERE " + t + ".FDNId IN (SELECT OldFDNID FROM " +
               w + ")";
    }
    // Rows without a pair drop out of the join and stay as they are. The statement reads the
    // values from before it ran, so with pairs 10 to 20 and 20 to 30 an alarm on 10 ends on 20 and
    // is not carried on to 30.
    return "UPDATE " + t + " SET FDNId = " + w + ".NewFDNID" + " FROM " + w + " WHERE " + w +
           ".OldFDNID = " + t + ".FDNId";
}

}  // namespace

long CFMDBUtil::updateLinkAlarmToNull(const std::string& table, const std::list<long>& csns,
                                      long& updated) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        updated = 0;
        resetLinkList(conn.ptr(), table, csns, updated);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::updateLinkAlarmToNull", FMDB_DB_FAIL)
}

long CFMDBUtil::deleteLink(const std::string& table, const std::string& linkFdn) {
    // The read of the link's rows and their reset form one transaction, the
    // rows locked by the read: a row that another process moves to another
    // link meanwhile waits and keeps that link, instead of being detached
    // from it on the strength of an old read.
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    CTransGuard trans(conn.pooled());
    std::list<long> csns;
    try {
        trans.begin_tran();
        SAString sql;
        sql.Format("select Csn from %s where LinkFDN = :LinkFDNHolder", table.c_str());
        SACommand cmd(conn.ptr(), CTransGuard::forUpdate(sql));
        cmd.Param("LinkFDNHolder").setAsString() = linkFdn;
        cmd.setOption("PreFetchRows", 200L);
        cmd.Execute();
        while (cmd.FetchNext()) csns.push_back(cmd.Field("Csn").asLong());
    }
    FMDB_CATCH_RETURN("CFMDBUtil::deleteLink", FMDB_DB_FAIL)
    FMDB_TRACE(2, "CFMDBUtil::DeleteLink, found record is: %ld", static_cast<long>(csns.size()));
    long count = 0;
    try {
        resetLinkList(conn.ptr(), table, csns, count);
        trans.commit_tran();
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, "CFMDBUtil::updateLinkAlarmToNull");
        FMDB_TRACE(5, "CFMDBUtil::updateLinkAlarmToNull,updateLinkAlarmToNull fail");
        return FMDB_DB_FAIL;
    }
    if (count == 0)
        FMDB_TRACE(5, "CFMDBUtil::DeleteLink,updateLinkAlarmToNull null");
    return FMDB_SUCCESS;
}

long CFMDBUtil::modifyAlarmIdentifier(const std::string& table, long flag, long csn, long value) {
    FMDB_FUNC_TRACE("CFMDBUtil::modifyAlarmIdentifier");
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        // The read and the write of the word form one transaction, the row
        // locked by the read: a flag that another caller, in this process or
        // another, sets in between is never lost. The table's guard comes
        // first, as in every write that holds both.
        QNFMTableOperationGuard tableGuard(table);
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        SAString sql;
        sql.Format("select para8 from %s where Csn = %ld", table.c_str(), csn);
        SACommand cmd(conn.ptr(), CTransGuard::forUpdate(sql));
        cmd.Execute();
        if (!cmd.FetchNext()) {
            FMDB_TRACE(5, "CFMDBUtil::modifyAlarmIdentifier, logid %ld not found in %s!", csn,
                       table.c_str());
            return FMDB_RECORD_NOT_FOUND;
        }
        unsigned long word = static_cast<unsigned long>(cmd.Field("para8").asLong());
        Tolvfm::setParamFlag(word, static_cast<char>(flag), static_cast<char>(value));
        // Signed: an unsigned text above 2^63 would be stored as a real.
        sql.Format("update %s set para8 = %ld where Csn=%ld", table.c_str(),
                   static_cast<long>(word), csn);
        cmd.Close();
        cmd.setCommandText(sql);
        cmd.Execute();
        if (cmd.RowsAffected() > 0) {
            trans.commit_tran();
            return FMDB_SUCCESS;
        }
        FMDB_TRACE(5, "CFMDBUtil::modifyAlarmIdentifier,  fail lCsn is %ld", csn);
        return FMDB_DB_FAIL;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::modifyAlarmIdentifier", FMDB_DB_FAIL)
}

long CFMDBUtil::batchModifyAlarmIdentifier(const std::string& table,
                                           const std::map<long, long>& para8ByCsn) {
    FMDB_FUNC_TRACE("CFMDBUtil::batchModifyAlarmIdentifier");
    if (para8ByCsn.empty())
        return FMDB_SUCCESS;
    // The whole map is one transaction: another process's batch on the same
    // rows waits for it instead of leaving them half its words and half
    // these, and a failed entry leaves none written. The rows are written in
    // ascending serial-number order, so two batches never wait on each other
    // in a ring. The table's guard comes first, as in modifyAlarmIdentifier.
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    long csn = para8ByCsn.begin()->first;
    try {
        QNFMTableOperationGuard tableGuard(table);
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        SACommand cmd(conn.ptr(), " update " + table + " set para8 = :v1 where Csn = :v2");
        for (const auto& entry : para8ByCsn) {
            csn = entry.first;
            cmd.ParamByIndex(0).setAsLong(entry.second);
            cmd.ParamByIndex(1).setAsLong(entry.first);
            cmd.Execute();
        }
        trans.commit_tran();
    } catch (SAException& e) {
        FMDB_TRACE(5, "CFMDBUtil::batchModifyAlarmIdentifier, update failed, csn: %ld", csn);
        CFMDBTools::showDBErrMsg(e, "CFMDBUtil::batchModifyAlarmIdentifier");
        return FMDB_DB_FAIL;
    }
    return FMDB_SUCCESS;
}

// Groups the serial numbers by the element stored with them: rows (7, 100), (8, 100) and (9, 200)
// give 100 with 7 and 8, and 200 with 9. A number without a row appears in no group, and an
// exception midway leaves the groups read so far.
long CFMDBUtil::getNefdnIDByLogIdList(const std::string& table, const std::list<long>& csns,
                                      std::map<long, std::list<long>>& byNe) {
    byNe.clear();
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), SAString());
        forEachKeyCondition(csns, "Csn", kCsnsPerNeLookup, [&](const SACondition& cond) {
            SAString sql;
            sql.Format("select Csn,NEFDNId from %s where %s", table.c_str(),
                       cond.GetCondition().c_str());
            cmd.setCommandText(sql);
            cmd.setOption("PreFetchRows", 200L);
            cmd.Execute();
            while (cmd.FetchNext())
                byNe[cmd.Field("NEFDNId").asLong()].push_back(cmd.Field("Csn").asLong());
            cmd.Close();
        });
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getNefdnIDByLogIdList", FMDB_DB_FAIL)
    FMDB_TRACE(2, "CFMDBUtil::getNefdnIDByLogIdList: %ld records read",
               static_cast<long>(byNe.size()));
    return FMDB_SUCCESS;
}

// Moves only alarms that match both the old element and one of the identifiers. Rows already moved
// to a different element no longer match oldNeId, so a call that ended with FMDB_PARTLY_DONE can
// be repeated.
long CFMDBUtil::updateAlmByNefdnChange(const std::list<std::string>& tables,
                                       const std::set<long>& fdnIds, long newNeId, long oldNeId,
                                       long neType) {
    if (fdnIds.empty()) {
        FMDB_TRACE(2, "CFMDBUtil::updateAlmByNefdnChange intFdnSet is empty.");
        return FMDB_SUCCESS;
    }
    bool failed = false;
    for (const std::string& table : tables) {
        // Tested once per table, not per chunk. A stop answers FMDB_DB_FAIL even when earlier
        // tables have already been updated.
        FMDB_RETURN_IF_STOPPING("CFMDBUtil::updateAlmByNefdnChange", FMDB_DB_FAIL);
        // The part shared by the table's chunks. For new element 20, type 5, old element 10 and
        // identifiers 3 and 4, the finished condition reads NEFDNId= 10 and FDNId in (3, 4).
        SAString head;
        head.Format("update %s set NEFDNId = %ld,  NEType = %ld where NEFDNId= %ld and FDNId in (",
                    table.c_str(), newNeId, neType, oldNeId);
        forEachKeyChunk(
            fdnIds,
            [&](const KeyChunk& chunk) {
                std::string sql = head + joinKeys(chunk, ", ") + ")";
                FMDB_TRACE(2, "CFMDBUtil::updateAlmByNefdnChange sql: %s", sql.c_str());
                if (CFMDBTools::ExecuteSqlWithOneTable(table, sql, 5) != FMDB_SUCCESS) {
                    FMDB_TRACE(5, "CFMDBUtil::updateAlmByNefdnChange, update tbl:%s fail",
                               table.c_str());
                    failed = true;
                }
                // The answer is the same after a failed statement, so one bad chunk does not hold
                // back the remaining identifiers; failed carries the news to the final result.
                return true;
            },
            kIdsPerRename);
    }
    // Alarms left on the old element must not pass for moved.
    return failed ? FMDB_PARTLY_DONE : FMDB_SUCCESS;
}

namespace {

// Fills the work table with the map, ascending old identifiers, in one batch.
void fillFdnWorkTable(SAConnection* conn, const std::string& work,
                      const std::map<long, long>& fdnIdMap) {
    SACommand cmd(conn, SAString());
    long rows = static_cast<long>(fdnIdMap.size());
    cmd.SetExecBatch(true);
    cmd.SetTable(work);
    cmd.SetBatchMaxRowCount(rows);
    for (const auto& entry : fdnIdMap) {
        cmd.ParamByIndex(0).setAsLong(entry.first);
        cmd.ParamByIndex(1).setAsLong(entry.second);
        cmd.EndRow();
    }
    cmd.Execute(rows);
    cmd.SetExecBatch(false);
}

// Applies the filled work table to each table in turn on conn: 33001 when a
// table's statement failed, nothing when the service is stopping.
std::optional<long> applyFdnWorkTable(SAConnection* conn, const std::string& work,
                                      const std::list<std::string>& tables) {
    bool oracle = fmdbIsOracle();
    bool failed = false;
    for (const std::string& table : tables) {
        if (fmdbServiceStopping()) {
            FMDB_TRACE(5,
                       "CFMDBUtil::updateAlmByFDNIDMap, the system is stopping,we must stop "
                       "this task!");
            return std::nullopt;
        }
        std::string sql = fdnRewriteSql(table, work, oracle);
        FMDB_TRACE(2, "%s", sql.c_str());
        if (CFMDBTools::ExecuteSQL(conn, sql, 5, false) != FMDB_SUCCESS) {
            FMDB_TRACE(5, "CFMDBUtil::updateAlmByFDNIDMap, update tbl:%s fail", table.c_str());
            failed = true;
        }
    }
    return failed ? FMDB_PARTLY_DONE : FMDB_SUCCESS;
}

}  // namespace

long CFMDBUtil::updateAlmByFDNIDMap(const std::list<std::string>& tables,
                                    const std::map<long, long>& fdnIdMap) {
    if (fdnIdMap.empty()) {
        FMDB_TRACE(5, "CFMDBUtil::updateAlmByFDNIDMap changedFDNIDMap is empty.");
        return FMDB_SUCCESS;
    }
    ACE_Guard<ACE_Thread_Mutex> lock(m_updateFDNIDDBMutex);
    // Named, and on its first use in the process created, before the
    // transaction begins: the creation runs its own transaction on another
    // pooled connection, which would wait for this one's lock.
    std::string work;
    Tolvfm::CFMTempTableNames::getTmpTableForFDNIDUpdate(work);
    // The work table is every process's. Its truncate, its fill and every
    // table's update form one transaction on one connection, so another
    // process's rewrite, or the first use of the table in another process
    // (which drops it), waits for the commit instead of emptying or filling
    // it in between. On PostgreSQL the truncate locks the work table until
    // then; on SQLite the transaction holds the write lock.
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        if (CFMDBTools::ExecuteSQL(conn.ptr(), "truncate table " + work, 5, false) !=
            FMDB_SUCCESS) {
            FMDB_TRACE(5, "CFMDBUtil::updateAlmByFDNIDMap, truncate table : %s fail", work.c_str());
            return FMDB_DB_FAIL;
        }
        fillFdnWorkTable(conn.ptr(), work, fdnIdMap);
        std::optional<long> result = applyFdnWorkTable(conn.ptr(), work, tables);
        // The tables done before a stop stay done.
        trans.commit_tran();
        return result ? *result : FMDB_DB_FAIL;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::updateAlmByFDNIDMap", FMDB_DB_FAIL)
}

}  // namespace Tolvfmdb
