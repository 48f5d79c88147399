// The ADMC rule table: the whole set read, replaced in one transaction by
// one array insert, or extended by one rule within the limit. Both writes
// lock the table first, so another process's write waits for them.
#include "CADMCConfigTableOperator.h"

#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"
#include "fmcommon/FMStringUtils.h"

namespace Tolvfm {

using Tolvfmdb::CFMDBTools;
using Tolvfmdb::CTransGuard;
using Tolvfmdb::TBL_ADMC_CFG;

namespace {

// Reads and writes the pairs of GroupID and AlarmID held in TBL_ADMC_CFG. Both writing methods
// check their input, get a connection, begin a transaction, lock the table, pass that same
// connection to the helpers and commit as the last step. The helpers do not commit; they report by
// result code, and a code other than FMDB_SUCCESS makes the caller return before commit_tran.
const long kRuleLimit = 2000;

}  // namespace

// Appends the stored pairs to rules without emptying it, so what the list held before stays in
// front. The select has no order clause, so callers must not rely on the order of the rows. Pairs
// read before a failing fetch remain in the list.
int CADMCConfigTableOperator::getADMCConfigFromDB(RuleList& rules) const {
    FMDB_FUNC_TRACE("CADMCConfigTableOperator::getADMCConfigFromDB");
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), "select GroupID, AlarmID from " + TBL_ADMC_CFG);
        cmd.setOption("PreFetchRows", 500L);
        cmd.Execute();
        while (cmd.FetchNext()) {
            long group = cmd.Field("GroupID").asLong(), alarm = cmd.Field("AlarmID").asLong();
            FMDB_TRACE(3, "getADMCConfigFromDB groupID %ld, alarmId %ld", group, alarm);
            rules.emplace_back(group, alarm);
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CADMCConfigTableOperator::getADMCConfigFromDB", FMDB_DB_FAIL)
}

int CADMCConfigTableOperator::manageADMCConfig(const RuleList& rules, FailureMap&) const {
    // Tested before a connection is taken: 2000 rules pass, while 2001 are refused and the stored
    // set is not touched.
    if (static_cast<long>(rules.size()) > kRuleLimit) {
        FMDB_TRACE(5,
                   "CADMCConfigTableOperator::manageADMCConfig fail, the rule count is "
                   "limited. uiCount %ld!",
                   static_cast<long>(rules.size()));
        return FMDB_ADMC_RULE_LIMIT;
    }
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        // Else another caller's delete misses the rows this one inserts, and
        // both sets stay.
        trans.lockTable(TBL_ADMC_CFG);
        // Runs on the transaction's own connection, so the delete and the insert that follows are
        // committed together.
        int r = delOldADMCConfig(conn.ptr());
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5,
                       "CADMCConfigTableOperator::manageADMCConfig delOldADMCConfig failed, "
                       "result=%d",
                       r);
            return r;
        }
        // An empty list is a valid request: the old rules are deleted, nothing is inserted and the
        // commit leaves the table empty.
        if (!rules.empty()) {
            r = addNewADMCConfig(conn.ptr(), rules);
            if (r != FMDB_SUCCESS) {
                FMDB_TRACE(5,
                           "CADMCConfigTableOperator::manageADMCConfig addNewADMCConfig "
                           "failed, result=%d",
                           r);
                return r;
            }
        }
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CADMCConfigTableOperator::manageADMCConfig", FMDB_DB_FAIL)
}

int CADMCConfigTableOperator::addSingleADMCConfigRule(const RuleList& rules, FailureMap&) const {
    // The parameter is a list, but exactly one rule is accepted; rules.front() below relies on it
    // not being empty.
    if (rules.size() != 1) {
        FMDB_TRACE(5,
                   "CADMCConfigTableOperator::addSingleADMCConfigRule fail, "
                   "almInfoList.size() is %ld",
                   static_cast<long>(rules.size()));
        return FMDB_DB_FAIL;
    }
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        // The count and the test hold until the insert is committed: else
        // two callers pass them together.
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        trans.lockTable(TBL_ADMC_CFG);
        long stored = 0;
        long r = CFMDBTools::getRecordCountOfTable(conn.ptr(), TBL_ADMC_CFG, stored, "");
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5,
                       "CADMCConfigTableOperator::addSingleADMCConfigRule "
                       "getRecordCountOfTablefail, return %ld!",
                       r);
            return static_cast<int>(r);
        }
        // One more row is to come, so the test is >=: with 1999 stored the insert makes 2000, and
        // with 2000 it is refused. It stands before the look-up, so a full table answers
        // FMDB_ADMC_RULE_LIMIT even for a rule it already holds.
        if (stored >= kRuleLimit) {
            FMDB_TRACE(5,
                       "CADMCConfigTableOperator::addSingleADMCConfigRule fail, the rule count "
                       "is limited. uiCount %ld!",
                       stored);
            return FMDB_ADMC_RULE_LIMIT;
        }
        // Must start as false, because isADMCRuleExist sets it only when it finds the rule.
        bool exist = false;
        // Uses the overload that takes a connection, so the look-up runs inside this transaction
        // and under its table lock; the other overload gets a connection of its own.
        r = isADMCRuleExist(conn.ptr(), rules.front(), exist);
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5,
                       "CADMCConfigTableOperator::addSingleADMCConfigRule isADMCRuleExist "
                       "failed, result=%ld",
                       r);
            return static_cast<int>(r);
        }
        if (exist) {
            FMDB_TRACE(5,
                       "CADMCConfigTableOperator::addSingleADMCConfigRule failed, the ADMC Rule "
                       "already exist");
            return FMDB_ADMC_RULE_EXISTS;
        }
        int added = addNewADMCConfig(conn.ptr(), rules);
        if (added != FMDB_SUCCESS) {
            FMDB_TRACE(5,
                       "CADMCConfigTableOperator::addSingleADMCConfigRule addNewADMCConfig "
                       "failed, return is %d",
                       added);
            return added;
        }
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CADMCConfigTableOperator::addSingleADMCConfigRule", FMDB_DB_FAIL)
}

// Deletes every row and leaves the commit to the caller, who must hold the transaction. A failure
// gives FMDB_DELETE_FAIL, not the FMDB_DB_FAIL of the insert, so the result of manageADMCConfig
// tells the two steps apart.
int CADMCConfigTableOperator::delOldADMCConfig(SAConnection* conn) const {
    FMDB_FUNC_TRACE("CADMCConfigTableOperator::delOldADMCConfig");
    try {
        SACommand cmd(conn, "delete from " + TBL_ADMC_CFG);
        cmd.Execute();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CADMCConfigTableOperator::delOldADMCConfig", FMDB_DELETE_FAIL)
}

// Queues one row per rule and sends them with a single Execute: the rules (1, 10) and (1, 11) make
// n = 2 and two EndRow calls. It tests neither the limit nor for an empty list; both callers do
// that beforehand.
int CADMCConfigTableOperator::addNewADMCConfig(SAConnection* conn, const RuleList& rules) const {
    FMDB_FUNC_TRACE("CADMCConfigTableOperator::addNewADMCConfig");
    try {
        const long n = static_cast<long>(rules.size());
        SACommand cmd;
        cmd.setConnection(conn);
        cmd.SetExecBatch(true);
        cmd.SetTable(TBL_ADMC_CFG);
        cmd.SetBatchMaxRowCount(n);
        for (const AlarmInfo_t& rule : rules) {
            // No column is named, so position alone tells the group (0) from the alarm (1);
            // swapping the two lines' indexes would store reversed pairs.
            cmd.ParamByIndex(0).setAsLong(rule.groupId);
            cmd.ParamByIndex(1).setAsLong(rule.alarmId);
            cmd.EndRow();
        }
        cmd.Execute(n);
        cmd.SetExecBatch(false);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CADMCConfigTableOperator::addNewADMCConfig", FMDB_DB_FAIL)
}

// For callers outside a transaction. This overload takes no table lock, so the answer may be out
// of date once another writer commits.
long CADMCConfigTableOperator::isADMCRuleExist(const AlarmInfo_t& rule, bool& exist) const {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    return isADMCRuleExist(conn.ptr(), rule, exist);
}

long CADMCConfigTableOperator::isADMCRuleExist(SAConnection* conn, const AlarmInfo_t& rule,
                                               bool& exist) const {
    FMDB_FUNC_TRACE("CADMCConfigTableOperator::isADMCRuleExist  ");
    // Group 3 and alarm 7 give "where GroupID = 3 and AlarmID = 7"; both parts must match for the
    // rule to count as stored.
    std::string sql = "select GroupID, AlarmID from " + TBL_ADMC_CFG +
                      " where GroupID = " + LongToString(rule.groupId) +
                      " and AlarmID = " + LongToString(rule.alarmId);
    try {
        SACommand cmd(conn, sql);
        cmd.Execute();
        // One row is enough, so the rest are not fetched. Without a row exist keeps the value it
        // came with, so callers have to pass in false.
        if (cmd.isResultSet() && cmd.FetchNext())
            exist = true;
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CADMCConfigTableOperator::isADMCRuleExist", FMDB_DB_FAIL)
}

}  // namespace Tolvfm
