// Storage of alarm redefinition rules: conversion of a rule into rows and
// back, the batched save with the rules' relations, the reads, and the
// deletes, which also drop the relation of every rule they leave without
// rows (else its identifier could never be saved again).
#include "CAlarmRedefineTableOperator.h"

#include <algorithm>
#include <set>

#include "CFMDBUtil.h"
#include "CFuncRuleRelationMgr.h"
#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"
#include "rules/AlarmRedefineRow.h"

namespace Tolvfmdb {

using Tolvfm::AlarmInfo_t;
using Tolvfm::CAlarmRedefineAttr;
using Tolvfm::CNMTime;
using Tolvfm::FuncRuleRelation_t;
typedef std::list<AlarmRedefineRow> RowList;
typedef std::list<FuncRuleRelation_t> RelationList;

namespace {

// A batch is saved once it holds more than this many rows.
const size_t kBatchRows = 500;
// Parts the weekday text from the time text in the one stored column. transTimeCond cuts at the
// first one it meets, so a weekday text must not contain a semicolon itself, while a time text
// may.
const char kSemicolon = ';';

// Only a condition with both parts empty is stored as an empty text. With a time alone the
// separator stays in front, so a time of 08:00 without weekdays becomes ";08:00" and transTimeCond
// can tell which part it was.
std::string timeCondText(const CNMTime& cond) {
    if (cond.szWeekDay.empty() && cond.szTime.empty())
        return std::string();
    return cond.szWeekDay + kSemicolon + cond.szTime;
}

// A per-element rule without elements would be stored as a relation alone.
bool hasRows(const CAlarmRedefineAttr& rule) {
    // A whole-network rule passes with an empty set, since convertAttrToRows gives it one row
    // whatever its set holds.
    return rule.isAllNetwork || !rule.neSet.empty();
}

// The description is left empty, because these relations go to delRecordEx and not into a save.
RelationList relationsOf(const CAlarmRedefineTableOperator::RuleList& rules) {
    RelationList rels;
    for (const CAlarmRedefineAttr& rule : rules)
        rels.emplace_back(rule.ruleId, FUNC_NAME_ALM_REDEFINE, std::string());
    return rels;
}

// Deletes, on the caller's transaction, the relations of those rules that
// have no row left. Throws SAException; answers the relation delete's code.
long dropRelationsOfRulesGone(SAConnection* conn, const std::set<long>& ids) {
    // Takes just the identifiers whose select answers no row, so a rule that keeps a row for
    // another network element keeps its relation. The caller must have run its row delete on this
    // same connection first, or each rule would still seem to have rows.
    RelationList gone;
    SACommand cmd(conn, "select ID from " + TBL_ALM_REDEFINE + " where ID = :id");
    for (long id : ids) {
        cmd.Param("id").setAsLong(id);
        cmd.Execute();
        if (!cmd.FetchNext())
            gone.emplace_back(id, FUNC_NAME_ALM_REDEFINE, std::string());
        // One fetch answers the question, so rows may remain unread. The result is closed before
        // the next round runs the same command with another identifier.
        cmd.Close();
    }
    // Every rule still has rows, so the manager is not called and the caller commits its row
    // delete alone.
    if (gone.empty())
        return FMDB_SUCCESS;
    return CFuncRuleRelationMgr::instance()->delRecordEx(conn, gone);
}

// Runs the delete of `where` (with the key bound when given) in one
// transaction with the relations of the rules it empties. The table is
// locked first: else two such deletes, each taking one of a rule's rows,
// both still see the other's row and keep the rule's relation.
long deleteRowsAndOrphans(const std::string& where, const AlarmInfo_t* key, const char* label) {
    FMDB_CONNECTION_GUARD(conn, FMDB_NO_CONNECTION);
    try {
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        trans.lockTable(TBL_ALM_REDEFINE);
        // The identifiers are collected before the delete, because afterwards the rows that name
        // the affected rules are gone.
        SACommand cmd(conn.ptr(),
                      "select distinct ID from " + TBL_ALM_REDEFINE + " where " + where);
        // Called once for the select and once for the delete, since both carry the same condition
        // and the second text needs its parameters set again. Without a key the condition has to
        // be complete in itself, with no holders in it.
        auto bindKey = [&] {
            if (key) {
                cmd.Param("groupid").setAsLong(key->groupId);
                cmd.Param("alarmid").setAsLong(key->alarmId);
            }
        };
        bindKey();
        cmd.Execute();
        // Read to the end here, since the command gets a new text next.
        std::set<long> ids;
        while (cmd.FetchNext()) ids.insert(cmd.Field(1).asLong());
        cmd.setCommandText("delete from " + TBL_ALM_REDEFINE + " where " + where);
        bindKey();
        cmd.Execute();
        // When the condition matched no row the set is empty, nothing is dropped, and the whole
        // call still answers FMDB_SUCCESS.
        long rel = dropRelationsOfRulesGone(conn.ptr(), ids);
        // Leaving before the commit keeps the row delete from being stored without the relation
        // delete that belongs to it.
        if (rel != FMDB_SUCCESS) {
            FMDB_TRACE(5, "%s, CFuncRuleRelationMgr delRecordEx siRet = [%ld]", label, rel);
            return FMDB_DELETE_FAIL;
        }
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(label, FMDB_DELETE_FAIL)
}

// Kept apart from takeNamesAndTypes because mergeRow takes the levels from a further row of either
// kind, but names and types only from a whole-network row.
void takeLevels(CAlarmRedefineAttr& rule, const AlarmRedefineRow& row) {
    rule.newLevel = row.newLevel;
    rule.oldLevel = row.oldLevel;
}

// Moves the names out of the row, so they must not be used again until a later read has filled
// them.
void takeNamesAndTypes(CAlarmRedefineAttr& rule, AlarmRedefineRow& row) {
    rule.newName = std::move(row.newName);
    rule.oldName = std::move(row.oldName);
    rule.newType = row.newType;
    rule.oldType = row.oldType;
}

// What tells whose rule a row is; the rest is read only where it is used.
const unsigned kRuleKeyColumns = columnBit(kColId) | columnBit(kColGroupId) |
                                 columnBit(kColAlarmId) | columnBit(kColIsAllNetWork);
const unsigned kLevelColumns = columnBit(kColOldLevel) | columnBit(kColNewLevel);
const unsigned kNameTypeColumns = columnBit(kColOldName) | columnBit(kColNewName) |
                                  columnBit(kColOldType) | columnBit(kColNewType);

// Several rules may share one group and alarm, so the key yields a range and the identifier picks
// the rule within it.
CAlarmRedefineTableOperator::RuleMap::iterator findRule(CAlarmRedefineTableOperator::RuleMap& rules,
                                                        const AlarmInfo_t& key, long id) {
    auto range = rules.equal_range(key);
    auto it = std::find_if(range.first, range.second,
                           [id](const CAlarmRedefineTableOperator::RuleMap::value_type& e) {
                               return e.second.ruleId == id;
                           });
    // A miss answers the end of the map, not the end of the range, so that callers need only
    // compare with end().
    return it != range.second ? it : rules.end();
}

// A further row of a rule read already, whose key columns are in row: a
// whole-network row makes it whole-network; the last row's levels hold.
void mergeRow(CAlarmRedefineAttr& rule, const AlarmRedefineRowReader& reader,
              AlarmRedefineRow& row) {
    // A rule that is whole-network already takes nothing more from its further rows, not even
    // their levels.
    if (rule.isAllNetwork)
        return;
    const bool rowAll = row.isAllNetWork != 0;
    // Reads the columns this kind of row contributes and no others: the element for a per-element
    // row, the names and types for a whole-network one, the levels for both.
    reader.read(row, kLevelColumns | (rowAll ? kNameTypeColumns : columnBit(kColNeOid)));
    takeLevels(rule, row);
    if (rowAll) {
        // Elements gathered so far lose their meaning here. Rows for elements A and B followed by
        // a whole-network row give a rule with isAllNetwork set, an empty set, and the names and
        // types of that last row.
        rule.isAllNetwork = true;
        rule.neSet.clear();
        takeNamesAndTypes(rule, row);
    } else {
        rule.neSet.insert(std::move(row.neOid));
    }
}

// A batch of whole rules being gathered for one save.
struct Batch {
    // One row for each element of a rule, or a single one for a whole-network rule. The size of
    // this list, not the number of rules, decides when a batch is full.
    RowList rows;
    CAlarmRedefineTableOperator::RuleList rules;
    // Runs parallel to rules. buildFuncRuleRelations pairs the two by position, so a rule and its
    // description must be added together.
    CAlarmRedefineTableOperator::DescriptionList descriptions;
};

template <class List>
void appendAll(List& to, const List& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// The reverse of timeCondText. An empty text clears both parts, but a text without a semicolon is
// only traced and leaves cond as it came in.
void CAlarmRedefineTableOperator::transTimeCond(const std::string& text, CNMTime& cond) const {
    if (text.empty()) {
        cond.szWeekDay.clear();
        cond.szTime.clear();
        return;
    }
    size_t at = text.find(kSemicolon);
    if (at == std::string::npos) {
        FMDB_TRACE(5, "CAlarmRedefineTableOperator::transTimeCond find C_SEMICOLON failed");
        return;
    }
    cond.szWeekDay = text.substr(0, at);
    // A semicolon at the very end is no special case: at + 1 then equals the length, for which
    // substr answers an empty text instead of throwing.
    cond.szTime = text.substr(at + 1);
}

// Appends one row for a whole-network rule or one for each element, alike in all but the element,
// and a single description however many rows there are. The lists are not cleared, so that a batch
// can gather several rules. Callers check hasRows first: a per-element rule with an empty set
// would add a description but no row.
void CAlarmRedefineTableOperator::convertAttrToRows(const CAlarmRedefineAttr& rule,
                                                    const std::string& description, RowList& rows,
                                                    DescriptionList& descriptions) const {
    AlarmRedefineRow row;
    row.id = rule.ruleId;
    row.type = rule.ruleType;
    row.active = rule.isActive ? 1 : 0;
    row.groupId = rule.groupId;
    row.alarmId = rule.alarmId;
    row.oldLevel = rule.oldLevel;
    row.newLevel = rule.newLevel;
    row.oldName = rule.oldName;
    row.newName = rule.newName;
    row.oldType = rule.oldType;
    row.newType = rule.newType;
    row.memo = rule.memo;
    row.timeCond = timeCondText(rule.timeCond);
    // Once for each rule, to stay level with the rules list, which the callers fill themselves.
    descriptions.push_back(description);
    if (rule.isAllNetwork) {
        // The element is not set for such a row. delByNE relies on it being stored as the empty
        // text.
        row.isAllNetWork = 1;
        rows.push_back(row);
        return;
    }
    // The same row is copied again and again with another element in it, so a rule with three
    // elements gives three rows under one identifier.
    for (const std::string& ne : rule.neSet) {
        row.neOid = ne;
        rows.push_back(row);
    }
}

// Pairs rules and descriptions by position and ends with the shorter list, so a rule beyond the
// last description would get no relation. Whatever the caller's list held before is dropped.
void CAlarmRedefineTableOperator::buildFuncRuleRelations(const RuleList& rules,
                                                         const DescriptionList& descriptions,
                                                         RelationList& relations) const {
    relations.clear();
    auto d = descriptions.begin();
    for (auto r = rules.begin(); r != rules.end() && d != descriptions.end(); ++r, ++d)
        relations.emplace_back(r->ruleId, FUNC_NAME_ALM_REDEFINE, *d);
}

// Inserts the rows and then the relations of their rules in one transaction. False means that
// nothing of the batch was committed, which lets the callers treat all its rules as failed.
bool CAlarmRedefineTableOperator::saveFlatBufferToDB(const RowList& rows, const RuleList& rules,
                                                     const DescriptionList& descriptions) const {
    FMDB_FUNC_TRACE("saveFlatBufferToDB");
    FMDB_CONNECTION_GUARD(conn, false);
    try {
        // The insert names no columns. The fifteen values therefore depend on the column order of
        // the table, and bindAlarmRedefineRow has to fill the same places; a change to one needs a
        // change to the others.
        SACommand cmd(conn.ptr(),
                      "insert into " + TBL_ALM_REDEFINE +
                          " values (:1,:2,:3,:4,:5,:6,:7,:8,:9,:10,:11,:12,:13,:14,:15)");
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        // The first row that fails throws and ends the loop, so one bad row costs every rule of
        // the batch.
        for (const AlarmRedefineRow& row : rows) {
            bindAlarmRedefineRow(cmd, row);
            cmd.Execute();
        }
        RelationList rels;
        buildFuncRuleRelations(rules, descriptions, rels);
        long r = CFuncRuleRelationMgr::instance()->addRecordEx(conn.ptr(), rels);
        // The rows are inserted by now but not committed, and returning here keeps them from being
        // stored without relations.
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5, "saveFlatBufferToDB, CFuncRuleRelationMgr addRecordEx siRet = [%ld]", r);
            return false;
        }
        trans.commit_tran();
        return true;
    }
    FMDB_CATCH_RETURN("saveFlatBufferToDB", false)
}

// Saves the rules in batches, each in a transaction of its own, so a failed save costs only the
// rules of its batch. The answer is FMDB_SUCCESS even then, and callers have to look into failed
// to learn what was not stored. That list is appended to, while added and addedDescriptions start
// empty.
long CAlarmRedefineTableOperator::addAlarmRedefineAttr(const RuleList& rules,
                                                       const DescriptionList& descriptions,
                                                       RuleList& failed, RuleList& added,
                                                       DescriptionList& addedDescriptions) const {
    FMDB_FUNC_TRACE("CAlarmRedefineTableOperator::addAlarmRedefineAttr");
    added.clear();
    addedDescriptions.clear();
    Batch batch;
    // Saves what is gathered, files its rules under added or failed, and starts an empty batch.
    // With nothing gathered it does nothing, which covers an empty input and one whose rules were
    // all refused.
    auto save = [&] {
        if (batch.rules.empty())
            return;
        if (saveFlatBufferToDB(batch.rows, batch.rules, batch.descriptions)) {
            appendAll(added, batch.rules);
            appendAll(addedDescriptions, batch.descriptions);
        } else {
            appendAll(failed, batch.rules);
        }
        batch = Batch();
    };
    auto d = descriptions.begin();
    for (const CAlarmRedefineAttr& rule : rules) {
        // Once the descriptions have run out, this rule and all after it are refused, while those
        // gathered before are still saved.
        if (d == descriptions.end()) {
            FMDB_TRACE(5,
                       "CAlarmRedefineTableOperator::addAlarmRedefineAttr, rule %ld has no "
                       "description.",
                       rule.ruleId);
            failed.push_back(rule);
            continue;
        }
        // Taken before the check for elements, so that a refused rule uses up its own description
        // and the next rule does not get it by mistake.
        const std::string& description = *d++;
        // Tested before a rule is added, never within one, so the rows of a rule stay in one
        // transaction. With 500 rows gathered, a rule of 300 elements still joins and makes 800;
        // the rule after it finds the limit passed and starts a new batch.
        if (batch.rows.size() > kBatchRows)
            save();
        if (!hasRows(rule)) {
            FMDB_TRACE(5,
                       "CAlarmRedefineTableOperator::addAlarmRedefineAttr, rule %ld has no "
                       "network element.",
                       rule.ruleId);
            failed.push_back(rule);
            continue;
        }
        batch.rules.push_back(rule);
        convertAttrToRows(rule, description, batch.rows, batch.descriptions);
    }
    // Saves what the loop left over. Without this call an input of up to 500 rows would never be
    // stored, as it does not pass the limit.
    save();
    return FMDB_SUCCESS;
}

// Saves one rule in its own transaction and, unlike the list version, tells a failure by its code:
// FMDB_PARAM_ERROR for a per-element rule without elements, before the database is touched, and
// FMDB_INSERT_FAIL when the save fails.
long CAlarmRedefineTableOperator::addAlarmRedefineAttr(const CAlarmRedefineAttr& rule,
                                                       const std::string& description) const {
    if (!hasRows(rule)) {
        FMDB_TRACE(5,
                   "CAlarmRedefineTableOperator::addAlarmRedefineAttr, rule %ld has no "
                   "network element.",
                   rule.ruleId);
        return FMDB_PARAM_ERROR;
    }
    Batch batch;
    batch.rules.push_back(rule);
    convertAttrToRows(rule, description, batch.rows, batch.descriptions);
    return saveFlatBufferToDB(batch.rows, batch.rules, batch.descriptions) ? FMDB_SUCCESS
                                                                           : FMDB_INSERT_FAIL;
}

long CAlarmRedefineTableOperator::getMaxRuleID(long& ruleId) const {
    // A relation can outlive its rows (stored before they were cleaned up):
    // its identifier is taken too.
    long byRows = ruleId, byRelations = ruleId;
    long r = CFMDBUtil::getMaxFieldValue(TBL_ALM_REDEFINE, "ID", byRows);
    if (r == FMDB_SUCCESS) {
        // The condition travels with the table name, so that only relations of this function
        // count; identifiers used by the rules of other functions do not raise the maximum.
        r = CFMDBUtil::getMaxFieldValue(
            TBL_FUNC_RULE_RELATION + " where FuncName = '" + FUNC_NAME_ALM_REDEFINE + "'", "RuleID",
            byRelations);
    }
    if (r != FMDB_SUCCESS) {
        FMDB_TRACE(5, "CAlarmRedefineTableOperator::getMaxRuleID, get max rule id fail, ret=%ld",
                   r);
        return FMDB_DB_FAIL;
    }
    // Rows up to 40 and relations up to 42 answer 42. The caller's value is written here alone, so
    // it is unchanged when either read fails.
    ruleId = std::max(byRows, byRelations);
    return FMDB_SUCCESS;
}

// Counts identifiers and not rows: a rule on three elements has three rows but counts once. After
// a failure count is 0, so the return code has to be checked to tell this from an empty table.
long CAlarmRedefineTableOperator::getRuleNum(int& count) const {
    count = 0;
    FMDB_CONNECTION_GUARD(conn, FMDB_NO_CONNECTION);
    try {
        SACommand cmd(conn.ptr(), "select count(distinct(ID)) from " + TBL_ALM_REDEFINE);
        cmd.Execute();
        if (cmd.isResultSet() && cmd.FetchNext()) {
            count = static_cast<int>(cmd.Field(1).asLong());
            FMDB_TRACE(2, "CAlarmRedefineTableOperator::getRuleNum:%d.", count);
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CAlarmRedefineTableOperator::getRuleNum()", FMDB_COUNT_FAIL)
}

// Reads the whole table and folds the rows of each rule into one entry. Rules already in the
// caller's map take part: a row with the same key and identifier is merged into the entry there
// instead of adding a second one.
long CAlarmRedefineTableOperator::getAllAttr(RuleMap& rules) const {
    // Gathered apart and handed over whole: a failed read leaves the caller's
    // map as it was.
    RuleMap read(rules);
    {
        FMDB_CONNECTION_GUARD(conn, FMDB_NO_CONNECTION);
        try {
            SACommand cmd(conn.ptr(), "select * from " + TBL_ALM_REDEFINE);
            // Fetches the rows in blocks to save round trips; the result does not depend on the
            // number.
            cmd.setOption("PreFetchRows", 200L);
            cmd.Execute();
            AlarmRedefineRowReader reader(cmd);
            AlarmRedefineRow row;
            RuleMap::iterator last = read.end();
            while (cmd.FetchNext()) {
                // The key columns come first, as they decide whether the row starts a rule or adds
                // to one, and so which other columns are worth reading.
                reader.read(row, kRuleKeyColumns);
                AlarmInfo_t key(row.groupId, row.alarmId);
                // The rows of a rule mostly come one after another.
                if (last == read.end() || last->second.ruleId != row.id || last->first != key)
                    last = findRule(read, key, row.id);
                if (last != read.end()) {
                    mergeRow(last->second, reader, row);
                    continue;
                }
                // A rule's first row supplies everything else. The mask leaves out the four key
                // columns, which are in row already.
                reader.read(row, kAllAlarmRedefineColumns & ~kRuleKeyColumns);
                CAlarmRedefineAttr rule;
                rule.ruleId = row.id;
                rule.ruleType = row.type;
                rule.groupId = row.groupId;
                rule.alarmId = row.alarmId;
                rule.memo = std::move(row.memo);
                rule.isActive = row.active != 0;
                rule.isAllNetwork = row.isAllNetWork != 0;
                transTimeCond(row.timeCond, rule.timeCond);
                // The empty element text of a whole-network row must not get into the set.
                if (!rule.isAllNetwork)
                    rule.neSet.insert(std::move(row.neOid));
                takeLevels(rule, row);
                takeNamesAndTypes(rule, row);
                // Remembers the new entry, so that the next row of the same rule is merged without
                // a search.
                last = read.emplace(key, std::move(rule));
            }
        }
        FMDB_CATCH_RETURN("CAlarmRedefineTableOperator::getAllAttr", FMDB_DB_FAIL)
    }
    rules.swap(read);
    return FMDB_SUCCESS;
}

// Takes every rule on this group and alarm, whatever its identifier. The holders in the condition
// must keep the names that deleteRowsAndOrphans binds from the key.
long CAlarmRedefineTableOperator::delAlarmRedefineAttr(const AlarmInfo_t& alarm) const {
    return deleteRowsAndOrphans("GroupID = :groupid and AlarmId = :alarmid", &alarm,
                                "CAlarmRedefineTableOperator::delAlarmRedefineAttr");
}

// Removes the rows of the matching elements, not whole rules. A rule that also covers other
// elements keeps those rows and its relation; one that had no other rows loses its relation too.
long CAlarmRedefineTableOperator::delByNE(const std::string& neFdn) const {
    // A whole-network row holds the empty text: an empty FDN would take them.
    if (neFdn.empty())
        return FMDB_SUCCESS;
    // The filter text is complete in itself, so there is no key to bind.
    return deleteRowsAndOrphans(CFMDBTools::getFDNFiltSql(neFdn, 0, "NeOid", false), nullptr,
                                "CAlarmRedefineTableOperator::delByNE");
}

// Deletes the given rules by group, alarm and identifier in one transaction with their relations.
// Rules without a matching row are taken out of rules and reported in both failure maps under
// FMDB_NO_RECORD_TO_DELETE, without stopping the others.
long CAlarmRedefineTableOperator::delAlarmRedefineAttr(RuleList& rules,
                                                       const DescriptionList& descriptions,
                                                       KeyFailureMap& keyFailures,
                                                       RuleFailureMap& ruleFailures) const {
    // As saved: one row for a whole-network rule, whatever its set holds.
    long expected = 0;
    // A whole-network rule and a rule with three elements make 1 + 3 = 4 expected rows. A
    // per-element rule with an empty set counts as one.
    for (const CAlarmRedefineAttr& rule : rules)
        expected +=
            rule.isAllNetwork || rule.neSet.empty() ? 1 : static_cast<long>(rule.neSet.size());
    // Every rule's relation goes, whether a description came with it or not.
    RelationList rels = relationsOf(rules);
    FMDB_CONNECTION_GUARD(conn, FMDB_NO_CONNECTION);
    try {
        SACommand cmd(conn.ptr());
        CTransGuard trans(conn.pooled());
        trans.begin_tran();
        cmd.setCommandText("delete from " + TBL_ALM_REDEFINE +
                           " where GroupID=:groupid and AlarmId=:alarmid and ID=:id");
        RuleList notFound;
        long deleted = 0;
        for (auto it = rules.begin(); it != rules.end();) {
            cmd.Param("groupid").setAsLong(it->groupId);
            cmd.Param("alarmid").setAsLong(it->alarmId);
            cmd.Param("id").setAsLong(it->ruleId);
            cmd.Execute();
            // The number of rows tells a rule that was found from one that was not, so no select
            // is needed beforehand.
            long rows = cmd.RowsAffected();
            deleted += rows;
            if (rows < 1) {
                notFound.push_back(*it);
                keyFailures[FMDB_NO_RECORD_TO_DELETE].push_back(it->alarmInfo());
                // erase answers the element after the one removed, so the iterator is not advanced
                // in this branch.
                it = rules.erase(it);
            } else {
                ++it;
            }
        }
        // Replaces what the caller had under this code, and leaves an empty list there when every
        // rule was found. keyFailures is appended to instead and gets an entry only for a rule not
        // found.
        ruleFailures[FMDB_NO_RECORD_TO_DELETE] = notFound;
        // An empty list of rules ends here as well, since nothing is counted.
        if (deleted == 0) {
            FMDB_TRACE(5,
                       "CAlarmRedefineTableOperator::delAlarmRedefineAttr: %ld rows expected "
                       "to be deleted, but none deleted.",
                       expected);
            return FMDB_DB_FAIL;
        }
        // The relations were listed before the loop, so those of rules erased above as not found
        // are handed over too.
        long r = CFuncRuleRelationMgr::instance()->delRecordEx(conn.ptr(), rels);
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5,
                       "CAlarmRedefineTableOperator::delAlarmRedefineAttr, "
                       "CFuncRuleRelationMgr delRecord siRet = [%ld]",
                       r);
            // The row deletes will not be committed, so the rules that had seemed deleted are
            // reported as failed, and an empty list tells the caller that none is gone.
            for (const CAlarmRedefineAttr& rule : rules)
                keyFailures[FMDB_DELETE_FAIL].push_back(rule.alarmInfo());
            rules.clear();
            return FMDB_DB_FAIL;
        }
        trans.commit_tran();
        // The transaction is committed by now, and the difference is only reported. With 4 rows
        // expected and 3 deleted the answer is FMDB_PARTLY_DONE, whether a whole rule was missing
        // or just one element of a rule.
        if (deleted != expected) {
            FMDB_TRACE(5,
                       "CAlarmRedefineTableOperator::delAlarmRedefineAttr: %ld rows expected "
                       "to be deleted, but only %ld deleted.",
                       expected, deleted);
            return FMDB_PARTLY_DONE;
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CAlarmRedefineTableOperator::delAlarmRedefineAttr", FMDB_DB_FAIL)
}

// Moves the rules whose identifier has no row from rules to missing; group and alarm are not
// compared. There is no return code: after an exception the rules not reached yet stay in rules,
// unchecked.
void CAlarmRedefineTableOperator::checkExist(RuleList& rules, RuleList& missing) const {
    FMDB_CONNECTION_GUARD_ERR_RETURN_VOID(conn, "CAlarmRedefineTableOperator::checkExist");
    try {
        SACommand cmd(conn.ptr());
        for (auto it = rules.begin(); it != rules.end();) {
            cmd.setCommandText("select ID  from " + TBL_ALM_REDEFINE + " where ID=:id");
            cmd.Param("id").setAsLong(it->ruleId);
            cmd.Execute();
            bool found = cmd.FetchNext();
            // Closed on both ways, found or not, before the next turn sets the command text again.
            cmd.Close();
            if (found) {
                ++it;
                continue;
            }
            FMDB_TRACE(5, "CAlarmRedefineTableOperator::checkExist, rule %ld no found.",
                       it->ruleId);
            missing.push_back(*it);
            it = rules.erase(it);
        }
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, "CAlarmRedefineTableOperator::checkExist");
    }
}

}  // namespace Tolvfmdb
