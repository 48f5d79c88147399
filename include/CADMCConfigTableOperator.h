// The ADMC rule set: at most 2000 alarm keys in tbl_admc_cfg, read whole,
// replaced whole in one transaction, or extended by single rules.
#ifndef ALARMDB_CADMCCONFIGTABLEOPERATOR_H_
#define ALARMDB_CADMCCONFIGTABLEOPERATOR_H_

#include <list>
#include <map>

#include "fmcommon/FMCommonTypes.h"

#pragma GCC visibility push(default)

class SAConnection;

namespace Tolvfm {

class CADMCConfigTableOperator {
  public:
    typedef std::list<AlarmInfo_t> RuleList;
    // Not read or written; kept for the callers' signature.
    typedef std::map<long, RuleList> FailureMap;

    // Appends the stored rules.
    int getADMCConfigFromDB(RuleList& rules) const;
    // Replaces the stored set; a failed step (a repeated rule included)
    // leaves the previous set. 33311 for more than 2000 rules. Two callers
    // at once leave one of the two sets, whole.
    int manageADMCConfig(const RuleList& rules, FailureMap& failures) const;
    // Adds the one rule of the list: 33311 when 2000 are stored, 33310 when
    // the rule is. The count, the test and the insert are one transaction
    // that holds other writers of the table out, so two callers at once
    // never pass the limit together.
    int addSingleADMCConfigRule(const RuleList& rules, FailureMap& failures) const;

  private:
    int delOldADMCConfig(SAConnection* conn) const;
    int addNewADMCConfig(SAConnection* conn, const RuleList& rules) const;
    long isADMCRuleExist(const AlarmInfo_t& rule, bool& exist) const;
    // The same on the caller's connection (inside its transaction).
    long isADMCRuleExist(SAConnection* conn, const AlarmInfo_t& rule, bool& exist) const;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // ALARMDB_CADMCCONFIGTABLEOPERATOR_H_
