// Alarm redefinition rules: time-condition texts, rows per element, the merge
// of rows on reading, batched saves, the deletes with their relations and
// failure maps, counts and existence.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "rules/RedefineSupport.h"

namespace {

using rulestest::makeRule;
using rulestest::Redefine;
using Tolvfm::AlarmInfo_t;
using Tolvfm::CAlarmRedefineAttr;

class RedefineStorageTest : public rulestest::RedefineTest {
  protected:
    // Writes one row of alarm (7, 8) without a relation. The values go by column position, so a
    // change to the table's columns must be followed here, and the texts are pasted in as they
    // are, so they must not contain a single quote.
    void insertRaw(long id, int all, const std::string& ne, const std::string& timeCond,
                   const std::string& newName = "n") {
        db_.exec("insert into tbl_alm_redefine values (" + std::to_string(id) + ", 1, 1, 7, 8, " +
                 std::to_string(all) + ", '" + ne + "', '" + timeCond + "', 1, 2, 'o', '" +
                 newName + "', 3, 4, 'm')");
    }
};

// Saves five conditions and reads them back. The semicolon is written as soon as one part is
// present, so "1-5;" and ";08:00-12:00" stay distinguishable, while two empty parts give an empty
// text. In the last case the time itself holds a semicolon, so reading must split at the first one
// only.
TEST_F(RedefineStorageTest, TimeConditionTextsWrittenAndRead) {
    const struct {
        const char* weekday;
        const char* time;
        const char* stored;
    } cases[] = {
        {"1-5", "08:00-12:00", "1-5;08:00-12:00"},
        {"1-5", "", "1-5;"},
        {"", "08:00-12:00", ";08:00-12:00"},
        {"", "", ""},
        {"6", "1:00-2:00;3:00-4:00", "6;1:00-2:00;3:00-4:00"},
    };
    long id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ++id;
        ASSERT_EQ(save(makeRule(id, 1, 1, {"NE=1"}, "", c.weekday, c.time)), FMDB_SUCCESS);
        EXPECT_EQ(text("select TimeCond from tbl_alm_redefine where ID = " + std::to_string(id)),
                  c.stored);
    }
    Redefine::RuleMap map = readAll();
    ASSERT_EQ(map.size(), 5u);
    for (const auto& e : map) {
        // Identifiers were given from 1 in table order, so the identifier leads back to its case
        // whatever order the map has.
        const auto& c = cases[e.second.ruleId - 1];
        EXPECT_EQ(e.second.timeCond.szWeekDay, c.weekday);
        EXPECT_EQ(e.second.timeCond.szTime, c.time);
    }
}

// A text with no semicolon is not taken for a weekday: "1-5" gives a default condition and a trace
// message, and the rule itself is still read.
TEST_F(RedefineStorageTest, StoredTextWithoutSeparatorLeavesTheConditionEmpty) {
    insertRaw(1, 1, "", "1-5");
    Redefine::RuleMap map = readAll();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.timeCond, Tolvfm::CNMTime());
    EXPECT_TRUE(
        trace_->hasExact("CAlarmRedefineTableOperator::transTimeCond find C_SEMICOLON failed", 5));
}

TEST_F(RedefineStorageTest, PerElementRowsInFdnOrderReadBackAsOneRule) {
    // The elements are stored in text order, not by number, so NE=10 comes before NE=2.
    CAlarmRedefineAttr rule = makeRule(4, 10, 20, {"NE=2", "NE=10", "NE=1"}, "new");
    ASSERT_EQ(save(rule), FMDB_SUCCESS);
    if (!testsupport::onPostgres()) {  // the order of storing, which only SQLite's rowid keeps
        EXPECT_EQ(text("select group_concat(NeOid, '|') from (select NeOid from tbl_alm_redefine "
                       "order by rowid)"),
                  "NE=1|NE=10|NE=2");
    }
    EXPECT_EQ(rows("IsAllNetwork = 0"), 3);
    Redefine::RuleMap map = readAll();
    // The three rows come back as one entry, keyed by the alarm and not by the rule.
    ASSERT_EQ(map.count(AlarmInfo_t(10, 20)), 1u);
    const CAlarmRedefineAttr& back = map.begin()->second;
    EXPECT_EQ(back.neSet, rule.neSet);
    EXPECT_FALSE(back.isAllNetwork);
    EXPECT_EQ(back.newLevel, -3);
    EXPECT_EQ(back.newName, "new");
    EXPECT_EQ(back.memo, "memo of 4");
    EXPECT_TRUE(back.isActive);
}

// Within one rule the whole-network row wins over element rows, whichever is read first: the
// element set ends up empty and the new name is that of the whole-network row.
TEST_F(RedefineStorageTest, WholeNetworkAndPerElementRowsOfOneRuleReadAsWholeNetwork) {
    for (bool wholeFirst : {true, false}) {
        SCOPED_TRACE(wholeFirst);
        db_.exec("delete from tbl_alm_redefine");
        if (wholeFirst)
            insertRaw(5, 1, "", "", "whole");
        insertRaw(5, 0, "NE=1", "", "element");
        if (!wholeFirst)
            insertRaw(5, 1, "", "", "whole");
        // Rule 6 has the same alarm and element as a row of rule 5, so a merge by alarm alone
        // would lose it.
        insertRaw(6, 0, "NE=1", "");
        Redefine::RuleMap map = readAll();
        ASSERT_EQ(map.count(AlarmInfo_t(7, 8)), 2u);  // rules 5 and 6
        for (const auto& e : map) {
            if (e.second.ruleId != 5)
                continue;
            EXPECT_TRUE(e.second.isAllNetwork);
            EXPECT_TRUE(e.second.neSet.empty());
            EXPECT_EQ(e.second.newName, "whole");
        }
    }
}

TEST_F(RedefineStorageTest, RowsOfRulesInterleavedReadAsTheirRules) {
    insertRaw(5, 0, "NE=1", "1-5;08:00-18:00");
    insertRaw(6, 0, "NE=9", "");
    // The second row of rule 5 comes after the row of rule 6, so a merge that compared a row only
    // with the one before it would give three rules. Its empty condition must not overwrite the
    // "1-5" of the first row.
    insertRaw(5, 0, "NE=2", "");
    // The changed row is also the last one inserted, so it stays last on an engine that stores an
    // updated row anew. That matters because the last row gives the level: 3 for rule 5, while
    // rule 6 keeps the 2 from insertRaw.
    db_.exec("update tbl_alm_redefine set NewLevel = 3 where NeOid = 'NE=2'");
    Redefine::RuleMap map = readAll();
    ASSERT_EQ(map.size(), 2u);
    for (const auto& e : map) {
        const CAlarmRedefineAttr& r = e.second;
        SCOPED_TRACE(r.ruleId);
        const std::set<std::string> nes =
            r.ruleId == 5 ? std::set<std::string>{"NE=1", "NE=2"} : std::set<std::string>{"NE=9"};
        EXPECT_EQ(r.neSet, nes);
        // The first row gives the rule; the last row its levels.
        EXPECT_EQ(r.timeCond.szWeekDay, r.ruleId == 5 ? "1-5" : "");
        EXPECT_EQ(r.newLevel, r.ruleId == 5 ? 3 : 2);
        EXPECT_EQ(r.memo, "m");
        EXPECT_EQ(r.newType, 4);
    }
}

// The map already holds a good read when the second one fails. It must be neither cleared nor
// partly filled.
TEST_F(RedefineStorageTest, FailedReadLeavesTheCallersMap) {
    insertRaw(5, 0, "NE=1", "");
    Redefine::RuleMap map = readAll();
    failNth("select * from tbl_alm_redefine");
    EXPECT_EQ(op_.getAllAttr(map), FMDB_DB_FAIL);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.neSet.size(), 1u);
}

// Three rules of 300 elements make 900 rows. Rules 1 and 2 fill the first batch with 600 rows,
// which stays stored when the second batch fails. The call still answers success, so a caller has
// to look at the failed list to learn of rule 3.
TEST_F(RedefineStorageTest, SecondBatchFailingListsItsRuleAsFailed) {
    std::vector<std::string> names;
    Redefine::RuleList rules;
    for (long id = 1; id <= 3; ++id) {
        CAlarmRedefineAttr rule = makeRule(id, 1, id);
        // makeRule without elements gives a whole-network rule, which would be stored as a single
        // row, so the flag is cleared before the elements are added.
        rule.isAllNetwork = false;
        for (int e = 0; e < 300; ++e) rule.neSet.insert("NE=" + std::to_string(id * 1000 + e));
        rules.push_back(rule);
    }
    Redefine::DescriptionList descs = {"d1", "d2", "d3"};
    // The entries already present show how the lists are treated: failed is appended to and keeps
    // 99, while added and addedDescs are replaced, so 98 and "stale" disappear.
    Redefine::RuleList failed = {makeRule(99, 9, 9)}, added = {makeRule(98, 9, 9)};
    Redefine::DescriptionList addedDescs = {"stale"};
    failNth("insert into tbl_alm_redefine", 601);  // the first row of the second batch
    EXPECT_EQ(op_.addAlarmRedefineAttr(rules, descs, failed, added, addedDescs), FMDB_SUCCESS);
    EXPECT_EQ(rulestest::idsOf(failed), (std::list<long>{99, 3}));
    EXPECT_EQ(rulestest::idsOf(added), (std::list<long>{1, 2}));
    EXPECT_EQ(addedDescs, (Redefine::DescriptionList{"d1", "d2"}));
    EXPECT_EQ(rows(), 600);
    // Rule 3 leaves no relation behind either, as its rows and its relation fail together.
    EXPECT_EQ(relations(), 2);
    EXPECT_TRUE(trace_->contains("saveFlatBufferToDB"));
}

TEST_F(RedefineStorageTest, EachRelationCarriesItsOwnRulesDescription) {
    // Identifiers run against list order and two rules share an alarm, so a description matched by
    // sorted identifier or by alarm would end up at the wrong rule. Only the position in the two
    // lists pairs them.
    Redefine::RuleList rules = {makeRule(3, 1, 1), makeRule(2, 1, 1, {"NE=1"}), makeRule(1, 1, 2)};
    Redefine::DescriptionList descs = {"three", "two", "one"};
    Redefine::RuleList failed, added;
    Redefine::DescriptionList addedDescs;
    EXPECT_EQ(op_.addAlarmRedefineAttr(rules, descs, failed, added, addedDescs), FMDB_SUCCESS);
    EXPECT_TRUE(failed.empty());
    for (const auto& c :
         {std::make_pair(1, "one"), std::make_pair(2, "two"), std::make_pair(3, "three")}) {
        EXPECT_EQ(text("select Description from tbl_func_rule_relation where RuleID = " +
                       std::to_string(c.first)),
                  c.second);
    }
}

// Rule 2 has no element to write a row for and rule 4 has no description at its position. Both are
// sorted out without disturbing their neighbours, and the returned descriptions skip "d2" so that
// they still line up with the added rules.
TEST_F(RedefineStorageTest, RulesThatCannotBeStoredAreListedAsFailedUnwritten) {
    CAlarmRedefineAttr noElements = makeRule(2, 1, 1);
    noElements.isAllNetwork = false;  // per element, but no element
    Redefine::RuleList rules = {makeRule(1, 1, 1), noElements, makeRule(3, 1, 1, {"NE=1"}),
                                makeRule(4, 1, 1)};
    Redefine::DescriptionList descs = {"d1", "d2", "d3"};  // none for rule 4
    Redefine::RuleList failed, added;
    Redefine::DescriptionList addedDescs;
    EXPECT_EQ(op_.addAlarmRedefineAttr(rules, descs, failed, added, addedDescs), FMDB_SUCCESS);
    EXPECT_EQ(rulestest::idsOf(failed), (std::list<long>{2, 4}));
    EXPECT_EQ(rulestest::idsOf(added), (std::list<long>{1, 3}));
    EXPECT_EQ(addedDescs, (Redefine::DescriptionList{"d1", "d3"}));
    EXPECT_EQ(relations(), 2);
    EXPECT_EQ(rows(), 2);

    // The single save reports the same rule by its result code, having no list to put it in, and
    // writes no relation for it.
    EXPECT_EQ(op_.addAlarmRedefineAttr(noElements, "d"), FMDB_PARAM_ERROR);
    EXPECT_EQ(relations("RuleID = 2"), 0);
}

TEST_F(RedefineStorageTest, EmptyRuleListTakesNoConnection) {
    // With no connection to be had, success shows that the empty list is answered before one is
    // asked for. The old description is cleared even so.
    noConnection();
    Redefine::RuleList none, failed, added;
    Redefine::DescriptionList addedDescs = {"stale"};
    EXPECT_EQ(op_.addAlarmRedefineAttr(none, {"d"}, failed, added, addedDescs), FMDB_SUCCESS);
    EXPECT_TRUE(failed.empty() && added.empty() && addedDescs.empty());
}

TEST_F(RedefineStorageTest, SingleSaveFailingStoresNothing) {
    // The element rows and the relation belong to one transaction, so a failing relation insert
    // must leave neither of the two rows.
    failNth("insert into tbl_func_rule_relation");
    EXPECT_EQ(save(makeRule(1, 1, 1, {"NE=1", "NE=2"})), FMDB_INSERT_FAIL);
    EXPECT_EQ(rows(), 0);
    // A single save answers the insert failure code for a missing connection too, unlike the
    // deletes and reads, which have a code of their own for it.
    noConnection();
    EXPECT_EQ(save(makeRule(1, 1, 1)), FMDB_INSERT_FAIL);
}

TEST_F(RedefineStorageTest, ListDeletes) {
    CAlarmRedefineAttr a = makeRule(1, 1, 1, {"NE=1"}), b = makeRule(2, 1, 2, {"NE=1"});
    // relationsLeft: B's relation stays unless the delete commits.
    const struct {
        const char* name;
        bool storeA, withB;
        long result;
        // left is what remains in the caller's list, the rules that were deleted; notFound lists
        // those without rows.
        std::list<long> left, notFound;
        const char* trace;
        long relationsLeft;
    } cases[] = {
        // clang-format off
        {"one of two found", true, true, FMDB_PARTLY_DONE, {1}, {2},
         "2 rows expected to be deleted, but only 1 deleted.", 0},
        {"none found", false, true, FMDB_DB_FAIL, {}, {1, 2},
         "2 rows expected to be deleted, but none deleted.", 1},
        {"empty list", false, false, FMDB_DB_FAIL, {}, {},
         "0 rows expected to be deleted, but none deleted.", 1},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec("delete from tbl_alm_redefine");
        db_.exec("delete from tbl_func_rule_relation");
        trace_->clear();
        // Rule 2 gets a relation but no rows. When rule 1 is found, the delete commits and takes
        // this relation along; when nothing is found, it is rolled back and the relation stays.
        db_.exec("insert into tbl_func_rule_relation values ('alm_redefine', 2, 'b')");
        if (c.storeA) {
            ASSERT_EQ(save(a), FMDB_SUCCESS);
        }
        Redefine::RuleList rules;
        if (c.withB)
            rules = {a, b};
        // The two maps treat earlier entries differently: the key (5, 5) is kept and new keys
        // follow it, while rule 9 is gone from the rule map after the call.
        Redefine::KeyFailureMap keys = {{FMDB_NO_RECORD_TO_DELETE, {AlarmInfo_t(5, 5)}}};
        Redefine::RuleFailureMap failedRules = {{FMDB_NO_RECORD_TO_DELETE, {makeRule(9, 9, 9)}}};
        EXPECT_EQ(op_.delAlarmRedefineAttr(rules, {"d"}, keys, failedRules), c.result);
        EXPECT_EQ(rulestest::idsOf(rules), c.left);
        EXPECT_EQ(rulestest::idsOf(failedRules[FMDB_NO_RECORD_TO_DELETE]), c.notFound);
        std::list<AlarmInfo_t> keysNotFound = {AlarmInfo_t(5, 5)};
        for (long id : c.notFound) keysNotFound.push_back(id == 1 ? a.alarmInfo() : b.alarmInfo());
        EXPECT_EQ(keys[FMDB_NO_RECORD_TO_DELETE], keysNotFound);
        EXPECT_TRUE(trace_->contains(c.trace, 5));
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(relations(), c.relationsLeft);
    }
}

// The rows are deleted in the same transaction as the relations, so a failure there brings back
// all three rows. No rule counts as deleted: the list is emptied and both alarms are filed under
// the delete failure, in list order.
TEST_F(RedefineStorageTest, ListDeleteWhoseRelationDeleteFailsKeepsEverything) {
    ASSERT_EQ(save(makeRule(1, 1, 1, {"NE=1", "NE=2"})), FMDB_SUCCESS);
    ASSERT_EQ(save(makeRule(2, 1, 2)), FMDB_SUCCESS);
    Redefine::RuleList rules = {makeRule(1, 1, 1, {"NE=1", "NE=2"}), makeRule(2, 1, 2)};
    Redefine::KeyFailureMap keys;
    Redefine::RuleFailureMap failedRules;
    failNth("delete from tbl_func_rule_relation");
    EXPECT_EQ(op_.delAlarmRedefineAttr(rules, {}, keys, failedRules), FMDB_DB_FAIL);
    EXPECT_TRUE(rules.empty());
    EXPECT_EQ(keys[FMDB_DELETE_FAIL], (std::list<AlarmInfo_t>{{1, 1}, {1, 2}}));
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(relations(), 2);
}

TEST_F(RedefineStorageTest, NoRelationOfAGoneRuleRemains) {
    // Each case stores rules 1 (NE=1, NE=2) and 2 (NE=2) of alarm (1, 1) and
    // rule 3 of alarm (1, 2), deletes, and says which rules are gone.
    const struct {
        const char* name;
        std::function<long(Redefine&)> del;
        std::list<long> gone;
    } cases[] = {
        {"key delete",
         [](Redefine& op) { return op.delAlarmRedefineAttr(AlarmInfo_t(1, 1)); },
         {1, 2}},
        {"element delete", [](Redefine& op) { return op.delByNE("NE=2"); }, {2}},
        {"list delete without descriptions",
         [](Redefine& op) {
             Redefine::RuleList rules = {makeRule(1, 1, 1, {"NE=1", "NE=2"}),
                                         makeRule(3, 1, 2, {"NE=3"})};
             Redefine::KeyFailureMap keys;
             Redefine::RuleFailureMap failed;
             return op.delAlarmRedefineAttr(rules, {}, keys, failed);
         },
         {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec("delete from tbl_alm_redefine");
        db_.exec("delete from tbl_func_rule_relation");
        ASSERT_EQ(save(makeRule(1, 1, 1, {"NE=1", "NE=2"})), FMDB_SUCCESS);
        ASSERT_EQ(save(makeRule(2, 1, 1, {"NE=2"})), FMDB_SUCCESS);
        ASSERT_EQ(save(makeRule(3, 1, 2, {"NE=3"})), FMDB_SUCCESS);
        EXPECT_EQ(c.del(op_), FMDB_SUCCESS);
        for (long id : {1L, 2L, 3L}) {
            bool gone = std::find(c.gone.begin(), c.gone.end(), id) != c.gone.end();
            std::string where = "ID = " + std::to_string(id);
            EXPECT_EQ(rows(where) == 0, gone) << id;
            // Putting "Rule" in front of "ID = 1" gives "RuleID = 1", the relation table's name
            // for the same identifier.
            EXPECT_EQ(relations("Rule" + where), gone ? 0 : 1) << id;
        }
        // A relation left behind would block its identifier for later saves, so saving the gone
        // rules again, under another alarm, proves that the identifiers are free.
        for (long id : c.gone) EXPECT_EQ(save(makeRule(id, 4, 4)), FMDB_SUCCESS) << id;
    }
}

TEST_F(RedefineStorageTest, ElementDeleteEscapesTheFdn) {
    ASSERT_EQ(save(makeRule(1, 1, 1, {"NE='1", "NE=1"})), FMDB_SUCCESS);
    EXPECT_EQ(op_.delByNE("NE='1"), FMDB_SUCCESS);
    EXPECT_EQ(rows(), 1);
    // Pasted in without escaping, this text would make the condition true for any row. Taken as a
    // plain element name it matches nothing, so the NE=1 row and the relation of rule 1 remain.
    EXPECT_EQ(op_.delByNE("x' or '1'='1"), FMDB_SUCCESS);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(relations(), 1);
}

// A whole-network row has an empty NeOid, so a plain comparison with an empty element would delete
// it. The call has to answer success without touching a row.
TEST_F(RedefineStorageTest, ElementDeleteOfNoElementDeletesNothing) {
    ASSERT_EQ(save(makeRule(1, 1, 1)), FMDB_SUCCESS);  // whole network: NeOid ''
    ASSERT_EQ(save(makeRule(2, 1, 1, {"NE=1"})), FMDB_SUCCESS);
    EXPECT_EQ(op_.delByNE(""), FMDB_SUCCESS);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(relations(), 2);
}

// A rule flagged whole-network is stored as one row, whatever its set holds:
// its delete expects that one row.
TEST_F(RedefineStorageTest, ListDeleteOfAWholeNetworkRuleListingElements) {
    CAlarmRedefineAttr whole = makeRule(1, 1, 1, {"NE=1", "NE=2"});
    whole.isAllNetwork = true;
    ASSERT_EQ(save(whole), FMDB_SUCCESS);
    ASSERT_EQ(rows(), 1);
    // The expected number of rows is 1 for the flagged rule plus 2 for this one, 3 in all.
    // Counting the flagged rule's two listed elements would give 4 and turn a complete delete into
    // a partial one.
    Redefine::RuleList rules = {whole, makeRule(2, 1, 2, {"NE=3", "NE=4"})};
    ASSERT_EQ(save(rules.back()), FMDB_SUCCESS);
    Redefine::KeyFailureMap keys;
    Redefine::RuleFailureMap failed;
    EXPECT_EQ(op_.delAlarmRedefineAttr(rules, {"d1", "d2"}, keys, failed), FMDB_SUCCESS);
    EXPECT_EQ(rulestest::idsOf(rules), (std::list<long>{1, 2}));
    EXPECT_FALSE(trace_->contains("rows expected to be deleted", 5));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(relations(), 0);
}

TEST_F(RedefineStorageTest, MaxRuleIdStepsPastARelationWithoutRows) {
    long id = -1;
    // Without any rule the answer is success and 0, not a failure, and the earlier -1 is
    // overwritten.
    EXPECT_EQ(op_.getMaxRuleID(id), FMDB_SUCCESS);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(save(makeRule(5, 1, 1)), FMDB_SUCCESS);
    // The highest identifier is taken over the rows and the relations together: 5 from the rows
    // and 9 from this relation give 9. The 50 below belongs to another kind of rule and is left
    // out.
    db_.exec("insert into tbl_func_rule_relation values ('alm_redefine', 9, 'orphan')");
    db_.exec("insert into tbl_func_rule_relation values ('other', 50, '')");
    EXPECT_EQ(op_.getMaxRuleID(id), FMDB_SUCCESS);
    EXPECT_EQ(id, 9);
    // This identifier is above 2147483647, so it must pass through the save, the column and the
    // read without being cut to 32 bits.
    ASSERT_EQ(save(makeRule(3000000000L, 1, 1)), FMDB_SUCCESS);
    EXPECT_EQ(op_.getMaxRuleID(id), FMDB_SUCCESS);
    EXPECT_EQ(id, 3000000000L);
    failNth("select max(");
    EXPECT_EQ(op_.getMaxRuleID(id), FMDB_DB_FAIL);
}

TEST_F(RedefineStorageTest, RuleCountAndExistence) {
    ASSERT_EQ(save(makeRule(1, 1, 1, {"NE=1", "NE=2", "NE=3", "NE=4", "NE=5"})), FMDB_SUCCESS);
    ASSERT_EQ(save(makeRule(3, 1, 1)), FMDB_SUCCESS);
    int num = -1;
    EXPECT_EQ(op_.getRuleNum(num), FMDB_SUCCESS);
    // The table holds 5 element rows and 1 whole-network row, six in all, but only two distinct
    // rules.
    EXPECT_EQ(num, 2);
    // The alarm (0, 0) is not the stored one, so rules 1 and 3 can be found only by identifier.
    // Rule 2 moves to missing, behind the entry already there.
    Redefine::RuleList rules = {makeRule(1, 0, 0), makeRule(2, 0, 0), makeRule(3, 0, 0)};
    Redefine::RuleList missing = {makeRule(7, 0, 0)};
    op_.checkExist(rules, missing);
    EXPECT_EQ(rulestest::idsOf(rules), (std::list<long>{1, 3}));
    EXPECT_EQ(rulestest::idsOf(missing), (std::list<long>{7, 2}));
    EXPECT_TRUE(trace_->hasExact("CAlarmRedefineTableOperator::checkExist, rule 2 no found.", 5));
}

TEST_F(RedefineStorageTest, FailureCodes) {
    ASSERT_EQ(save(makeRule(1, 1, 1, {"NE=1"})), FMDB_SUCCESS);
    int num = 0;
    Redefine::RuleMap map;
    Redefine::RuleList rules = {makeRule(1, 1, 1, {"NE=1"})};
    Redefine::KeyFailureMap keys;
    Redefine::RuleFailureMap failed;
    const struct {
        const char* name;
        const char* statement;
        std::function<long()> call;
        // The code expected when no connection can be had; thrown is the one expected when the
        // statement itself fails. The list delete answers a general database failure there, the
        // other two deletes a delete failure.
        long noConnection;
        long thrown;
    } cases[] = {
        {"count", "count(distinct", [&] { return op_.getRuleNum(num); }, FMDB_NO_CONNECTION,
         FMDB_COUNT_FAIL},
        {"read", "select * from tbl_alm_redefine", [&] { return op_.getAllAttr(map); },
         FMDB_NO_CONNECTION, FMDB_DB_FAIL},
        {"key delete", "delete from tbl_alm_redefine",
         [&] { return op_.delAlarmRedefineAttr(AlarmInfo_t(1, 1)); }, FMDB_NO_CONNECTION,
         FMDB_DELETE_FAIL},
        {"element delete", "delete from tbl_alm_redefine", [&] { return op_.delByNE("NE=1"); },
         FMDB_NO_CONNECTION, FMDB_DELETE_FAIL},
        {"list delete", "delete from tbl_alm_redefine",
         [&] { return op_.delAlarmRedefineAttr(rules, {}, keys, failed); }, FMDB_NO_CONNECTION,
         FMDB_DB_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        noConnection();
        EXPECT_EQ(c.call(), c.noConnection);
        // The connection has to work again, or the call would stop before reaching the statement
        // that is set to fail.
        TempDatabase::resetHooks();
        failNth(c.statement);
        EXPECT_EQ(c.call(), c.thrown);
        TempDatabase::resetHooks();
        // Neither failure may delete anything. The cases also rely on this, since rule 1 is stored
        // once, before the loop.
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(relations(), 1);
    }
}

}  // namespace
