// Test support of the alarm redefinition rules: building rules and reading
// what the table holds.
#ifndef ALARMDB_TESTS_RULES_REDEFINESUPPORT_H_
#define ALARMDB_TESTS_RULES_REDEFINESUPPORT_H_

#include <initializer_list>
#include <string>

#include "CAlarmRedefineTableOperator.h"
#include "rules/RulesFixture.h"

namespace rulestest {

typedef Tolvfmdb::CAlarmRedefineTableOperator Redefine;

// A rule of alarm (group, alarm) on the elements, or on the whole network
// when none are given; it renames the alarm when newName is not empty.
inline Tolvfm::CAlarmRedefineAttr makeRule(long id, long group, long alarm,
                                           std::initializer_list<const char*> elements = {},
                                           const std::string& newName = "",
                                           const std::string& weekday = "",
                                           const std::string& time = "") {
    Tolvfm::CAlarmRedefineAttr rule;
    rule.ruleId = id;
    rule.ruleType = 3;
    rule.groupId = group;
    rule.alarmId = alarm;
    rule.isActive = true;
    rule.oldName = "old name";
    rule.newName = newName.empty() ? rule.oldName : newName;
    rule.oldLevel = 2;
    rule.newLevel = -3;
    rule.oldType = 1;
    rule.newType = 4;
    rule.memo = "memo of " + std::to_string(id);
    for (const char* e : elements) rule.neSet.insert(e);
    rule.isAllNetwork = rule.neSet.empty();
    rule.timeCond.szWeekDay = weekday;
    rule.timeCond.szTime = time;
    return rule;
}

inline std::list<long> idsOf(const Redefine::RuleList& rules) {
    std::list<long> ids;
    for (const auto& r : rules) ids.push_back(r.ruleId);
    return ids;
}

class RedefineTest : public RulesTest {
  protected:
    long save(const Tolvfm::CAlarmRedefineAttr& rule, const std::string& desc = "d") {
        return op_.addAlarmRedefineAttr(rule, desc);
    }
    long rows(const std::string& where = "") { return count("tbl_alm_redefine", where); }
    long relations(const std::string& where = "") {
        return count("tbl_func_rule_relation",
                     "FuncName = 'alm_redefine'" + (where.empty() ? "" : " and " + where));
    }
    Redefine::RuleMap readAll() {
        Redefine::RuleMap map;
        EXPECT_EQ(op_.getAllAttr(map), FMDB_SUCCESS);
        return map;
    }

    Redefine op_;
};

}  // namespace rulestest

#endif  // ALARMDB_TESTS_RULES_REDEFINESUPPORT_H_
