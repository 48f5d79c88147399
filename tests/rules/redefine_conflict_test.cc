// Conflict checks of alarm redefinition rules against the stored rows of
// their alarm: coverage, renames, weekdays and time ranges.
#include <gtest/gtest.h>

#include "rules/RedefineSupport.h"

namespace {

using rulestest::makeRule;
using rulestest::Redefine;
using Tolvfm::CAlarmRedefineAttr;

// The tests here write stored rows with plain SQL and then call checkConflict on op_, so a row can
// hold a condition the operator cannot read, such as "mon;".
class RedefineConflictTest : public rulestest::RedefineTest {
  protected:
    // A stored row of alarm (7, 8): renamed when newName differs from "o".
    void storeRow(long id, const std::string& ne, const std::string& newName,
                  const std::string& timeCond) {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        SACommand cmd(conn.ptr(),
                      "insert into tbl_alm_redefine (ID, GroupID, AlarmId, IsAllNetwork, NeOid, "
                      "OldName, NewName, TimeCond) values (:id, 7, 8, :all, :ne, 'o', :nn, :tc)");
        cmd.Param("id").setAsLong(id);
        // An empty ne makes the row a whole-network one: IsAllNetwork is 1 and NeOid is ''. With
        // an element given, the flag is 0.
        cmd.Param("all").setAsLong(ne.empty() ? 1 : 0);
        cmd.Param("ne").setAsString() = ne;
        cmd.Param("nn").setAsString() = newName;
        cmd.Param("tc").setAsString() = timeCond;
        cmd.Execute();
    }
    // Checks one rule; answers whether it conflicts.
    bool conflicts(const CAlarmRedefineAttr& rule, int mode, std::list<long>& ids) {
        // checkConflict moves a conflicting rule from rules to conflicting. With one rule going
        // in, exactly one of the two lists must be empty afterwards, which the expectation below
        // checks.
        Redefine::RuleList rules = {rule}, conflicting;
        op_.checkConflict(mode, rules, conflicting, ids);
        EXPECT_EQ(rules.empty(), !conflicting.empty());
        return !conflicting.empty();
    }
};

// Builds rule 1 of alarm (7, 8), the alarm of storeRow's rows, with the old name "o" that those
// rows have too. An empty newName stands for a rule that does not rename.
CAlarmRedefineAttr rule(std::initializer_list<const char*> elements, const std::string& newName,
                        const std::string& weekday = "", const std::string& time = "") {
    CAlarmRedefineAttr r = makeRule(1, 7, 8, elements, newName, weekday, time);
    r.oldName = "o";
    // No rename means that the new name equals the old one, not that it is empty, just as a stored
    // row with NewName 'o' renames nothing.
    if (newName.empty())
        r.newName = "o";
    return r;
}

TEST_F(RedefineConflictTest, DecisionPerStoredRow) {
    // NE=9 is unrelated to the stored NE=1, so this rule can conflict only if the whole-network
    // flag outweighs the elements it lists.
    CAlarmRedefineAttr flaggedWhole = rule({"NE=9"}, "");
    flaggedWhole.isAllNetwork = true;
    // The two bytes are written as escapes, so the expected text does not depend on the encoding
    // of this source file. The second escape ends at the r because r is no hex digit; a letter
    // from a to f there would be read as part of it.
    const std::string gbkAllNetwork = "allnetwork\xA3\xBArule[1] time conflict with exist rule[10]";
    // Each case sets one rule against a single stored row with identifier 10. A rename on either
    // side makes related elements conflict by name; otherwise the time conditions decide. For
    // example, 22:00-02:00 meets both 23:00-23:30 and 01:00-01:30 but not 03:00-04:00, and a
    // shared bound, as in 100-200 and 200-300, counts as meeting.
    const struct {
        const char* name;
        CAlarmRedefineAttr rule;
        // The mode matters when the rule has the identifier of the stored row: with 100 the row
        // with identifier 10 conflicts with rule 10, with 1 it is passed over.
        int mode;
        const char* storedNe;
        const char* storedNewName;
        // The text before the first semicolon is the weekday part, the rest is the time part. In
        // ";100-200;440-460" the weekday is empty and there are two ranges, the second of which
        // meets the rule's 400-450.
        const char* storedTime;
        bool conflict;
        // Text looked for in the trace at level 2; when empty, the trace is not looked at. An
        // unreadable weekday is traced yet ends as no conflict.
        std::string trace;
    } cases[] = {
        {"both rename one element", rule({"NE=1"}, "x"), 100, "NE=1", "y", "", true,
         "rule[1] name conflict with exist rule[10]"},
        {"element below, times meet", rule({"NE=1"}, "", "1", "09:00-10:00"), 100, "NE=1,B=2", "o",
         "1-5;08:00-12:00", true, "rule[1] time conflict with exist rule[10]"},
        {"element above, times apart", rule({"NE=1,B=2"}, "", "1", "13:00-14:00"), 100, "NE=1", "o",
         "1-5;08:00-12:00", false, ""},
        {"unrelated elements, both rename", rule({"NE=1"}, "x"), 100, "NE=2", "x", "", false, ""},
        {"prefix is no parent", rule({"NE=1"}, "x"), 100, "NE=10", "x", "", false, ""},
        {"whole network renames, weekdays apart", rule({}, "x", "6-7"), 100, "NE=1", "o", "1-5;",
         false, ""},
        {"whole network renames, times meet", rule({}, "x", "5-7", "10:00-11:00"), 100, "NE=1", "o",
         "1-5;08:00-12:00", true, gbkAllNetwork},
        {"whole network, no rename, times meet", rule({}, "", "5"), 100, "NE=1", "o", "", true,
         "rule[1] time conflict with exist rule[10]"},
        {"elements rename against whole network", rule({"NE=1"}, "x", "1", "1:00-2:00"), 100, "",
         "o", "2;3:00-4:00", true, "rule[1] name conflict with exist rule[10]"},
        {"whole against whole, no rename, apart", rule({}, "", "1", "1:00-2:00"), 100, "", "o",
         "2;1:00-2:00", false, ""},
        {"whole against whole, row renames", rule({}, "", "1"), 100, "", "y", "2;", true,
         "rule[1] name conflict with exist rule[10]"},
        {"stored condition empty", rule({"NE=1"}, "", "1", "1:00-2:00"), 100, "NE=1", "o", "", true,
         "CAlarmRedefineTableOperator::checkTimeCondConflict, time is conflict"},
        {"common weekday, rule time empty", rule({"NE=1"}, "", "1-3"), 100, "NE=1", "o",
         "3;08:00-09:00", true, "rule[1] time conflict"},
        {"common weekday, stored time empty", rule({"NE=1"}, "", "3", "1:00-2:00"), 100, "NE=1",
         "o", "3;", true, "rule[1] time conflict"},
        {"range inside", rule({"NE=1"}, "", "", "100-500"), 100, "NE=1", "o", ";200-300", true, ""},
        {"range around", rule({"NE=1"}, "", "", "200-300"), 100, "NE=1", "o", ";100-500", true, ""},
        {"shared bound", rule({"NE=1"}, "", "", "100-200"), 100, "NE=1", "o", ";200-300", true, ""},
        {"ranges apart", rule({"NE=1"}, "", "", "100-150"), 100, "NE=1", "o", ";200-300", false,
         ""},
        {"second range meets", rule({"NE=1"}, "", "", "0-50,400-450"), 100, "NE=1", "o",
         ";100-200;440-460", true, ""},
        {"over midnight, meets late", rule({"NE=1"}, "", "", "22:00-02:00"), 100, "NE=1", "o",
         ";23:00-23:30", true, "rule[1] time conflict with exist rule[10]"},
        {"over midnight, meets early", rule({"NE=1"}, "", "", "22:00-02:00"), 100, "NE=1", "o",
         ";01:00-01:30", true, ""},
        {"stored over midnight", rule({"NE=1"}, "", "", "23:00-23:30"), 100, "NE=1", "o",
         ";22:00-02:00", true, ""},
        {"over midnight, apart", rule({"NE=1"}, "", "", "22:00-02:00"), 100, "NE=1", "o",
         ";03:00-04:00", false, ""},
        {"unreadable rule weekday", rule({"NE=1"}, "", "8"), 100, "NE=1", "o", "1;", false,
         "checkTimeCondConflict, aBitsetWeekday weekday is invalid."},
        {"unreadable stored weekday", rule({"NE=1"}, "", "1"), 100, "NE=1", "o", "mon;", false,
         "checkTimeCondConflict, bBitsetWeekday weekday is invalid."},
        {"flagged whole network with elements", flaggedWhole, 100, "NE=1", "o", "", true,
         "rule[1] time conflict with exist rule[10]"},
        {"own rule, new", makeRule(10, 7, 8, {"NE=1"}), 100, "NE=1", "o", "", true, ""},
        {"own rule, changed", makeRule(10, 7, 8, {"NE=1"}), 1, "NE=1", "o", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec("delete from tbl_alm_redefine");
        // Several cases expect the same message, so one left by an earlier case would let a later
        // one pass.
        trace_->clear();
        storeRow(10, c.storedNe, c.storedNewName, c.storedTime);
        // The 3 is there before the call to show that identifiers are appended: a conflict gives
        // 3, 10 and no conflict leaves 3 alone.
        std::list<long> ids = {3};
        EXPECT_EQ(conflicts(c.rule, c.mode, ids), c.conflict);
        EXPECT_EQ(ids, c.conflict ? std::list<long>({3, 10}) : std::list<long>({3}));
        EXPECT_TRUE(c.trace.empty() || trace_->contains(c.trace, 2)) << c.trace;
    }
}

TEST_F(RedefineConflictTest, ConflictingRulesLeaveTheListInOrder) {
    storeRow(10, "NE=1", "y", "");
    storeRow(11, "NE=2", "o", "1;");
    // The first rule conflicts with row 10 by name and the third with row 11 by weekday 1. The
    // middle one has no related row and stays.
    Redefine::RuleList rules = {rule({"NE=1"}, "x"), rule({"NE=3"}, "x"), rule({"NE=2"}, "", "1")};
    rules.back().ruleId = 3;
    Redefine::RuleList conflicting = {makeRule(99, 0, 0)};
    std::list<long> ids;
    op_.checkConflict(100, rules, conflicting, ids);
    EXPECT_EQ(rulestest::idsOf(rules), (std::list<long>{1}));
    // The first two rules both have identifier 1, so only the element shows which of them stayed.
    EXPECT_EQ(rules.front().neSet, (std::set<std::string>{"NE=3"}));
    EXPECT_EQ(rulestest::idsOf(conflicting), (std::list<long>{99, 1, 3}));
    EXPECT_EQ(ids, (std::list<long>{10, 11}));
}

// No row is stored and the rule renames nothing, so the conflict can come only from the check not
// being carried out. A rule that could not be compared is held back, and no identifier is reported
// because no row was found to clash with it.
TEST_F(RedefineConflictTest, UncheckedRuleIsConflictingWithoutIdentifier) {
    for (bool throwing : {false, true}) {
        SCOPED_TRACE(throwing);
        if (throwing)
            failNth("select ID,OldName");
        else
            noConnection();
        std::list<long> ids;
        EXPECT_TRUE(conflicts(rule({"NE=1"}, ""), 100, ids));
        EXPECT_TRUE(ids.empty());
        EXPECT_TRUE(
            trace_->contains("CAlarmRedefineTableOperator::doCheck: rule 1 is conflict.", 5));
        // The missing connection of the first pass has to be lifted before the second, or the
        // select that is meant to fail would not be reached.
        TempDatabase::resetHooks();
        trace_->clear();
    }
}

}  // namespace
