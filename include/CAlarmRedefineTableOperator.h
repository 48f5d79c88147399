// Alarm redefinition rules in tbl_alm_redefine (one row per network element
// of a rule, or one row for a whole-network rule), each with its
// "alm_redefine" function-rule relation kept in the same transaction, and
// the name and time conflict checks run before rules are saved.
#ifndef ALARMDB_CALARMREDEFINETABLEOPERATOR_H_
#define ALARMDB_CALARMREDEFINETABLEOPERATOR_H_

#include <list>
#include <map>
#include <string>

#include "fmcommon/RuleTypes.h"

#pragma GCC visibility push(default)

namespace Tolvfmdb {

struct AlarmRedefineRow;

class CAlarmRedefineTableOperator {
  public:
    typedef std::list<Tolvfm::CAlarmRedefineAttr> RuleList;
    typedef std::list<std::string> DescriptionList;
    typedef std::multimap<Tolvfm::AlarmInfo_t, Tolvfm::CAlarmRedefineAttr> RuleMap;
    typedef std::map<long, std::list<Tolvfm::AlarmInfo_t>> KeyFailureMap;
    typedef std::map<long, RuleList> RuleFailureMap;

    // Saves the rules, each with the description at its place, in batches of
    // about 500 rows. Rules of a failed batch, per-element rules without
    // elements and rules without a description are appended to failed; added
    // and addedDescriptions are cleared first. Always 33000.
    long addAlarmRedefineAttr(const RuleList& rules, const DescriptionList& descriptions,
                              RuleList& failed, RuleList& added,
                              DescriptionList& addedDescriptions) const;
    // 33000, 33032 when the save failed, 33021 for a per-element rule
    // without elements.
    long addAlarmRedefineAttr(const Tolvfm::CAlarmRedefineAttr& rule,
                              const std::string& description) const;
    // The highest rule identifier in use, by rows or by relations.
    long getMaxRuleID(long& ruleId) const;
    long getRuleNum(int& count) const;
    // Adds every stored rule, its rows merged, under its alarm key.
    long getAllAttr(RuleMap& rules) const;
    // Deletes every rule of the alarm, with the relations of the rules gone.
    long delAlarmRedefineAttr(const Tolvfm::AlarmInfo_t& alarm) const;
    // Deletes the rules and the relations of all of them. Rules without rows
    // leave the list for the 33042 entries of both maps; 33001 (committed)
    // when fewer rows went than expected (one row for a whole-network rule,
    // one row per element otherwise).
    long delAlarmRedefineAttr(RuleList& rules, const DescriptionList& descriptions,
                              KeyFailureMap& keyFailures, RuleFailureMap& ruleFailures) const;
    // Deletes the rows of the element; a rule left without rows loses its
    // relation. An empty FDN names no element: nothing is deleted.
    long delByNE(const std::string& neFdn) const;
    // Moves the rules that have no stored row to missing.
    void checkExist(RuleList& rules, RuleList& missing) const;

    // Mode 100: the rules are new; any other mode: they are changes, and
    // their own stored rows do not count. Moves each clashing rule to
    // conflicting and appends the identifiers of the rules it clashed with.
    void checkConflict(int mode, RuleList& rules, RuleList& conflicting,
                       std::list<long>& conflictIds) const;

  private:
    // The weekday part stands before the first ";", the time part after it.
    void transTimeCond(const std::string& text, Tolvfm::CNMTime& cond) const;
    void convertAttrToRows(const Tolvfm::CAlarmRedefineAttr& rule, const std::string& description,
                           std::list<AlarmRedefineRow>& rows, DescriptionList& descriptions) const;
    void buildFuncRuleRelations(const RuleList& rules, const DescriptionList& descriptions,
                                std::list<Tolvfm::FuncRuleRelation_t>& relations) const;
    bool saveFlatBufferToDB(const std::list<AlarmRedefineRow>& rows, const RuleList& rules,
                            const DescriptionList& descriptions) const;

    bool doCheck(const Tolvfm::CAlarmRedefineAttr& rule, int mode,
                 std::list<long>& conflictIds) const;
    bool checkTimeCondConflict(const Tolvfm::CNMTime& cond, const std::string& stored) const;
};

}  // namespace Tolvfmdb

#pragma GCC visibility pop

#endif  // ALARMDB_CALARMREDEFINETABLEOPERATOR_H_
