// The conflict checks of alarm redefinition rules against the stored rules
// of the same alarm: covered elements, renames, weekdays and time ranges.
// A rule that cannot be checked counts as conflicting.
#include <algorithm>

#include "CAlarmRedefineTableOperator.h"
#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"
#include "fmcommon/TimeCondition.h"

namespace Tolvfmdb {

using Tolvfm::CAlarmRedefineAttr;
using Tolvfm::CNMTime;

namespace {

// Mode of a check of new rules: every stored row of the alarm counts.
const int kCheckNewRules = 100;
const int kWeekdays = 7;

// What doCheck found for one stored row. Every value but None makes the rule conflicting; the
// others differ only in the line that is traced.
enum class Clash { None, Name, Time, AllNetworkTime };

// An empty new name means the rule leaves the name alone, so it does not count as a rename, and
// neither does a new name equal to the old one.
bool renames(const std::string& oldName, const std::string& newName) {
    return newName != oldName && !newName.empty();
}

bool within(long x, const std::pair<long, long>& r) {
    return r.first <= x && x <= r.second;
}

// Both ends belong to a range, so 10-20 and 20-30 meet. The last two tests are needed when b lies
// wholly inside a: for 0-100 and 20-30 neither end of a is within b, but 20 is within a.
bool rangesMeet(const std::pair<long, long>& a, const std::pair<long, long>& b) {
    return within(a.first, b) || within(a.second, b) || within(b.first, a) || within(b.second, a);
}

// The parent test is asked both ways round, because either the rule's element or the stored one
// may be the higher of the two. One element that meets is enough.
bool elementsMeet(const std::set<std::string>& elements, const std::string& stored) {
    return std::any_of(elements.begin(), elements.end(), [&](const std::string& e) {
        return Tolvfm::CAlmValidCheck::isFdnParent(e, stored, true) ||
               Tolvfm::CAlmValidCheck::isFdnParent(stored, e, true);
    });
}

}  // namespace

// Moves each conflicting rule from rules to conflicting and leaves the others in their order.
// Rules are compared with stored rows only, not with one another. The copy is made before erase,
// which destroys the element and hands back the next position.
void CAlarmRedefineTableOperator::checkConflict(int mode, RuleList& rules, RuleList& conflicting,
                                                std::list<long>& conflictIds) const {
    for (auto it = rules.begin(); it != rules.end();) {
        if (doCheck(*it, mode, conflictIds)) {
            conflicting.push_back(*it);
            it = rules.erase(it);
        } else {
            ++it;
        }
    }
}

// Walks the stored rows of the same group and alarm and stops at the first clash, so a rule adds
// at most one ID to conflictIds. A check that fails returns true without adding one, so
// conflictIds can be shorter than the list of conflicting rules.
bool CAlarmRedefineTableOperator::doCheck(const CAlarmRedefineAttr& rule, int mode,
                                          std::list<long>& conflictIds) const {
    std::string sql = "select ID,OldName, NewName, NeOid,TimeCond from " + TBL_ALM_REDEFINE +
                      " where GroupID=:groupid and AlarmId=:alarmid ";
    // A rule that is already stored must not be compared with its own row, which would usually
    // clash with it.
    if (mode != kCheckNewRules)
        sql += " and ID != :ruleid ";
    // Unchecked is conflicting, whether the connection or the query failed.
    FMDB_GUARD_IMPL_(conn, Plain, nullptr);
    if (!conn.ok()) {
        FMDB_TRACE(5, "CAlarmRedefineTableOperator::doCheck: rule %ld is conflict.", rule.ruleId);
        return true;
    }
    // Stored as whole-network when flagged so, elements or not.
    const bool ruleAll = rule.isAllNetwork || rule.neSet.empty();
    const bool ruleRenames = renames(rule.oldName, rule.newName);
    try {
        SACommand cmd(conn.ptr(), sql);
        cmd.Param("groupid").setAsLong(rule.groupId);
        cmd.Param("alarmid").setAsLong(rule.alarmId);
        // Bound under the same condition that put :ruleid into the text; the two tests must stay
        // alike.
        if (mode != kCheckNewRules)
            cmd.Param("ruleid").setAsLong(rule.ruleId);
        FMDB_TRACE(2, "CAlarmRedefineTableOperator::doCheck,sql:%s", sql.c_str());
        cmd.Execute();
        if (!cmd.isResultSet())
            return false;
        while (cmd.FetchNext()) {
            std::string neOid = cmd.Field("NeOid").asString();
            long id = cmd.Field("ID").asLong();
            // A rename on either side is enough, whatever the two new names are.
            bool nameClash = ruleRenames || renames(cmd.Field("OldName").asString(),
                                                    cmd.Field("NewName").asString());
            std::string timeCond = cmd.Field("TimeCond").asString();
            // Kept as a lambda so that the time condition is parsed and traced only for rows where
            // the outcome depends on it.
            auto timeClash = [&] { return checkTimeCondConflict(rule.timeCond, timeCond); };
            Clash clash = Clash::None;
            // Both sides name elements, so nothing else matters unless the elements meet. After
            // that a rename clashes at any time, and without one the times must overlap.
            if (!neOid.empty() && !ruleAll) {
                if (elementsMeet(rule.neSet, neOid))
                    clash = nameClash ? Clash::Name : timeClash() ? Clash::Time : Clash::None;
            } else if (!neOid.empty()) {
                // The rule covers the whole network and the stored row one element. Here even a
                // rename clashes only when the times overlap, so a whole-network rename for one
                // weekday can stand beside an element's rule for another.
                if (timeClash())
                    clash = nameClash ? Clash::AllNetworkTime : Clash::Time;
            } else {
                // The stored row covers the whole network and so meets any rule: a rename clashes
                // regardless of time.
                clash = nameClash ? Clash::Name : timeClash() ? Clash::Time : Clash::None;
            }
            switch (clash) {
                case Clash::None:
                    // This continues the while loop, not the switch, so a row without a clash
                    // never reaches the lines that record the ID.
                    continue;
                case Clash::Name:
                    FMDB_TRACE(2, "rule[%ld] name conflict with exist rule[%ld]", rule.ruleId, id);
                    break;
                case Clash::Time:
                    FMDB_TRACE(2, "rule[%ld] time conflict with exist rule[%ld]", rule.ruleId, id);
                    break;
                case Clash::AllNetworkTime:
                    // The colon is the full-width one, in GBK.
                    FMDB_TRACE(2,
                               "allnetwork"
                               "\xA3\xBA"
                               "rule[%ld] time conflict with exist rule[%ld]",
                               rule.ruleId, id);
                    break;
            }
            conflictIds.push_back(id);
            return true;
        }
        return false;
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, "CAlarmRedefineTableOperator::doCheck");
        FMDB_TRACE(5, "CAlarmRedefineTableOperator::doCheck: rule %ld is conflict.", rule.ruleId);
        return true;
    }
}

bool CAlarmRedefineTableOperator::checkTimeCondConflict(const CNMTime& cond,
                                                        const std::string& stored) const {
    // A rule with neither weekdays nor times, or a stored row without a time condition, is in
    // force at all times and overlaps everything.
    if (stored.empty() || (cond.szWeekDay.empty() && cond.szTime.empty())) {
        FMDB_TRACE(2, "CAlarmRedefineTableOperator::checkTimeCondConflict, time is conflict");
        return true;
    }
    CNMTime db;
    transTimeCond(stored, db);
    FMDB_TRACE(2, "timeCond.szWeekDay:%s, timeCond.szTime:%s, db weekday:%s, szTime:%s",
               cond.szWeekDay.c_str(), cond.szTime.c_str(), db.szWeekDay.c_str(),
               db.szTime.c_str());
    Tolvfm::BitDatas ruleDays, dbDays;
    if (Tolvfm::getBitDatasCommon(cond.szWeekDay, kWeekdays, ruleDays) == FMDB_DB_FAIL) {
        FMDB_TRACE(2, "checkTimeCondConflict, aBitsetWeekday weekday is invalid.");
        return false;
    }
    if (Tolvfm::getBitDatasCommon(db.szWeekDay, kWeekdays, dbDays) == FMDB_DB_FAIL) {
        FMDB_TRACE(2, "checkTimeCondConflict, bBitsetWeekday weekday is invalid.");
        return false;
    }
    // Without a common weekday the hours are not compared: 08:00 on one day never meets 08:00 on
    // another.
    if ((ruleDays & dbDays).none())
        return false;
    // Having no time range means the whole day, so the shared weekday already settles it.
    if (cond.szTime.empty() || db.szTime.empty())
        return true;
    std::list<std::pair<long, long>> ruleRanges, dbRanges;
    Tolvfm::getTimeRanges(cond.szTime, ruleRanges);
    Tolvfm::getTimeRanges(db.szTime, dbRanges);
    // Either side may hold several ranges, so each pair is tried until one meets.
    for (const auto& a : ruleRanges) {
        for (const auto& b : dbRanges) {
            if (rangesMeet(a, b))
                return true;
        }
    }
    return false;
}

}  // namespace Tolvfmdb
