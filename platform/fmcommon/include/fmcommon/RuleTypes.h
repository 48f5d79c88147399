// Records of the rule and group configuration: function-rule relations,
// alarm redefinition rules with their time condition, alarm-name groups and
// object groups. Identifiers are long throughout.
#ifndef PLATFORM_FMCOMMON_RULETYPES_H_
#define PLATFORM_FMCOMMON_RULETYPES_H_

#include <list>
#include <set>
#include <string>

#include "fmcommon/FMCommonTypes.h"

#pragma GCC visibility push(default)

namespace Tolvfm {

// One rule of a function (a kind of rule set), with a free description.
struct FuncRuleRelation_t {
    long RuleID = 0;
    std::string FuncName;
    std::string Description;

    FuncRuleRelation_t() = default;
    FuncRuleRelation_t(long rule, const std::string& func, const std::string& desc)
        : RuleID(rule), FuncName(func), Description(desc) {}
};

// When a rule applies: a weekday part and a time part, each empty for
// "always". Their syntax is that of getBitDatasCommon and getTimeRanges
// (fmcommon/TimeCondition.h).
struct CNMTime {
    std::string szWeekDay;
    std::string szTime;

    bool operator==(const CNMTime& o) const {
        return szWeekDay == o.szWeekDay && szTime == o.szTime;
    }
};

// One alarm redefinition rule: the alarm (group, alarm identifier) gets a new
// name, level and type on a set of network elements or on the whole network.
struct CAlarmRedefineAttr {
    long ruleId = 0;
    long ruleType = 0;
    signed char newLevel = 0;
    signed char oldLevel = 0;
    signed char newType = 0;
    signed char oldType = 0;
    bool isAllNetwork = false;
    bool isActive = false;
    long groupId = 0;
    long alarmId = 0;
    std::string newName;
    std::string oldName;
    std::string memo;
    // FDN texts of the network elements, ascending by byte.
    std::set<std::string> neSet;
    CNMTime timeCond;

    AlarmInfo_t alarmInfo() const { return AlarmInfo_t(groupId, alarmId); }
};

// A named set of alarm keys.
struct AlarmNameGroupAttr_t {
    long id = 0;
    long owner = 0;
    long type = 0;
    long reserved = 0;  // not stored; reads give 0
    std::string groupName;
    std::string remark;
    std::list<AlarmInfo_t> alarmInfos;
};

// A named set of managed objects, each given by its FDN identifier.
struct ObjectGroupAttr_t {
    long id = 0;
    long owner = 0;
    long reserved = 0;  // not stored
    std::list<long> fdnIds;
    std::string groupName;
    std::string remark;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_RULETYPES_H_
