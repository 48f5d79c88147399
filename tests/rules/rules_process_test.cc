// Two processes changing one rule set or one group at the same moment, on
// either engine. The test program starts itself again as the two children
// (tests/support/SelfSpawn.h): the first is held inside its operation at a
// chosen statement, the second runs the same operation and must wait for the
// first (seen waiting for its lock) instead of working on what the first has
// not committed; then both are let go and what stays is looked at.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CADMCConfigTableOperator.h"
#include "FMDBResultCode.h"
#include "dbcommon/DBCommon.h"
#include "rules/GroupFaces.h"
#include "rules/RedefineSupport.h"
#include "support/ProcessGate.h"
#include "support/SelfSpawn.h"
#include "support/TestEngine.h"
#include "trace/TraceClient.h"

namespace {

using rulestest::TestGroup;
typedef Tolvfm::CADMCConfigTableOperator Admc;

const long kReplacedRules = 1500;
const long kReplacedMembers = 50;
const char* const kSharedName = "shared";

Admc::RuleList admcRules(long n, long group) {
    Admc::RuleList list;
    for (long i = 0; i < n; ++i) list.emplace_back(group, i);
    return list;
}

std::vector<long> membersFrom(long base) {
    std::vector<long> members;
    for (long i = 0; i < kReplacedMembers; ++i) members.push_back(base + i);
    return members;
}

std::unique_ptr<rulestest::GroupFace> faceOf(const std::string& which) {
    if (which == "0")
        return std::make_unique<rulestest::NameGroupFace>();
    return std::make_unique<rulestest::ObjGroupFace>();
}

// The operation of a child: op and its arguments.
long runOperation(const std::vector<std::string>& a) {
    const std::string& op = a[0];
    if (op == "admc-replace") {
        Admc::FailureMap failures;
        return Admc().manageADMCConfig(admcRules(kReplacedRules, std::atol(a[1].c_str())),
                                       failures);
    }
    if (op == "admc-add") {
        Admc::FailureMap failures;
        return Admc().addSingleADMCConfigRule({Tolvfm::AlarmInfo_t(9, std::atol(a[1].c_str()))},
                                              failures);
    }
    if (op == "redefine-delne")
        return rulestest::Redefine().delByNE(a[1]);
    if (op == "redefine-save") {
        return rulestest::Redefine().addAlarmRedefineAttr(
            rulestest::makeRule(5, 7, 8, {a[1].c_str(), "NE=0"}), a[1]);
    }
    const long n = std::atol(a[2].c_str());
    if (op == "group-add")
        return faceOf(a[1])->add(TestGroup{n, kSharedName, "remark", {n * 100}});
    if (op == "group-rename")
        return faceOf(a[1])->update(TestGroup{n, kSharedName, "", {}}, 1);
    if (op == "group-members")
        return faceOf(a[1])->replaceMembers(TestGroup{1, "", "", membersFrom(n)});
    return -1;
}

// Child job "rules|file|gate folder|gate name|hold pattern|op|args...": opens
// the pool on the test's database, holds at the first statement holding the
// pattern (none when empty) and tells "done <result>" at the end.
int runChildJob() {
    const std::vector<std::string> args = testsupport::jobParts(testsupport::childJob());
    if (args[0] != "rules")
        return 0;
    Tolvcommon::TraceClient::Instance()->setLevelMask(16, 0);
    testsupport::useExistingDatabase(args[1]);
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != FMDB_SUCCESS)
        std::exit(10);
    testsupport::ProcessGate gate(args[2], args[3]);
    gate.tellWhenBlocked();
    if (!args[4].empty())
        gate.holdAtStatement(args[4], "held");
    long r = runOperation(std::vector<std::string>(args.begin() + 5, args.end()));
    gate.tell("done " + std::to_string(r));
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    std::exit(0);
}
const int g_childJob = runChildJob();

class RulesProcessTest : public rulestest::RulesTest {
  protected:
    struct Child {
        pid_t pid = -1;
        std::unique_ptr<testsupport::ProcessGate> gate;
    };
    // What the two children answered, and whether the second was seen
    // waiting for the first's lock.
    struct Race {
        long first = 0;
        long second = 0;
        bool secondWaited = false;
    };

    Child start(const std::string& name, const std::string& hold, const std::string& op) {
        testsupport::ProcessGate::make(db_.dir(), name);
        Child c;
        c.gate = std::make_unique<testsupport::ProcessGate>(db_.dir(), name);
        c.pid = testsupport::spawnChild("rules|" + db_.file() + "|" + db_.dir() + "|" + name + "|" +
                                        hold + "|" + op);
        return c;
    }
    // The result the child tells after any "blocked", once it has exited. A
    // child that told none may still wait at its gate for a go: it is killed
    // rather than waited for.
    static long resultOf(Child& c, std::string line) {
        while (line == "blocked") line = c.gate->await();
        EXPECT_EQ(line.rfind("done ", 0), 0u) << "child told: " << line;
        if (line.rfind("done ", 0) != 0)
            kill(c.pid, SIGKILL);
        EXPECT_EQ(testsupport::waitChild(c.pid), 0);
        return line.size() > 5 ? std::atol(line.c_str() + 5) : -1;
    }
    // The first child's operation held at the first statement holding
    // `hold`; the second's run meanwhile; then the first let go.
    Race race(const std::string& hold, const std::string& firstOp, const std::string& secondOp) {
        Race r;
        Child first = start("first", hold, firstOp);
        Child second;
        EXPECT_GT(first.pid, 0);
        if (first.gate->await() != "held") {
            ADD_FAILURE() << "the first child did not reach " << hold;
            r.first = resultOf(first, "");
            return r;
        }
        second = start("second", "", secondOp);
        std::string seen = second.gate->awaitBlockedOrTold(db_.file());
        r.secondWaited = seen == "blocked";
        first.gate->go();
        r.first = resultOf(first, first.gate->await());
        r.second = resultOf(second, r.secondWaited ? second.gate->await() : seen);
        return r;
    }
    // The second child waited for the first, and they answered first and second.
    static void expectInTurn(const Race& r, long first, long second) {
        EXPECT_TRUE(r.secondWaited);
        EXPECT_EQ(r.first, first);
        EXPECT_EQ(r.second, second);
    }
};

// Two replacements of the whole ADMC set: the later one replaces the earlier
// one's set, never adds to it (which passed the limit of 2000).
TEST_F(RulesProcessTest, AdmcReplacementsLeaveOneCallersSet) {
    Admc::FailureMap failures;
    ASSERT_EQ(Admc().manageADMCConfig(admcRules(10, 1), failures), FMDB_SUCCESS);
    Race r = race("commit", "admc-replace|2", "admc-replace|3");
    expectInTurn(r, FMDB_SUCCESS, FMDB_SUCCESS);
    EXPECT_EQ(count("tbl_admc_cfg"), kReplacedRules);
    EXPECT_EQ(count("tbl_admc_cfg", "GroupID = 3"), kReplacedRules);
}

// Two single additions at 1999 stored rules: one is the 2000th, the other
// is refused by the limit.
TEST_F(RulesProcessTest, AdmcSingleAdditionsKeepTheLimit) {
    Admc::FailureMap failures;
    ASSERT_EQ(Admc().manageADMCConfig(admcRules(1999, 1), failures), FMDB_SUCCESS);
    Race r = race("insert into tbl_admc_cfg", "admc-add|1", "admc-add|2");
    expectInTurn(r, FMDB_SUCCESS, FMDB_ADMC_RULE_LIMIT);
    EXPECT_EQ(count("tbl_admc_cfg"), 2000);
    EXPECT_EQ(count("tbl_admc_cfg", "GroupID = 9 and AlarmID = 1"), 1);
}

// Two deletes by element that each remove one of the two elements of one
// rule: the rule's relation goes with its last row.
TEST_F(RulesProcessTest, RedefinitionDeletesByElementDropTheEmptiedRulesRelation) {
    ASSERT_EQ(rulestest::Redefine().addAlarmRedefineAttr(
                  rulestest::makeRule(5, 7, 8, {"NE=1", "NE=2"}), "d"),
              FMDB_SUCCESS);
    Race r = race("commit", "redefine-delne|NE=1", "redefine-delne|NE=2");
    expectInTurn(r, FMDB_SUCCESS, FMDB_SUCCESS);
    EXPECT_EQ(count("tbl_alm_redefine"), 0);
    EXPECT_EQ(count("tbl_func_rule_relation"), 0);
}

// Two saves of rules with one identifier (both took the highest one in use
// and added one): the relation's key keeps the second save out, whole.
TEST_F(RulesProcessTest, RedefinitionSavesOfOneIdentifierKeepOne) {
    Race r = race("commit", "redefine-save|NE=1", "redefine-save|NE=2");
    expectInTurn(r, FMDB_SUCCESS, FMDB_INSERT_FAIL);
    EXPECT_EQ(count("tbl_alm_redefine"), 2);
    EXPECT_EQ(count("tbl_alm_redefine", "NeOid = 'NE=2'"), 0);
    EXPECT_EQ(text("select Description from tbl_func_rule_relation where RuleID = 5"), "NE=1");
}

class GroupProcessTest : public RulesProcessTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        RulesProcessTest::SetUp();
        face_ = faceOf(std::to_string(GetParam()));
    }
    std::string op(const char* name, long n) {
        return std::string(name) + "|" + std::to_string(GetParam()) + "|" + std::to_string(n);
    }
    const rulestest::FaceTraits& t() { return face_->traits(); }
    long named(const std::string& name) {
        return count(t().basicTable, std::string(t().nameColumn) + " = '" + name + "'");
    }

    std::unique_ptr<rulestest::GroupFace> face_;
};

// Two adds of groups with one name: the name check of the later one sees
// the earlier one's group.
TEST_P(GroupProcessTest, AddsWithOneNameStoreOneGroup) {
    Race r =
        race(std::string("insert into ") + t().basicTable, op("group-add", 1), op("group-add", 2));
    expectInTurn(r, FMDB_SUCCESS, t().nameTaken);
    EXPECT_EQ(named(kSharedName), 1);
    EXPECT_EQ(count(t().mapTable), 1);
}

// Two renames of two groups to one name: one of them is refused.
TEST_P(GroupProcessTest, RenamesToOneNameLeaveOneGroupWithIt) {
    ASSERT_EQ(face_->add(TestGroup{1, "a", "", {}}), FMDB_SUCCESS);
    ASSERT_EQ(face_->add(TestGroup{2, "b", "", {}}), FMDB_SUCCESS);
    Race r = race(std::string("update ") + t().basicTable + " set", op("group-rename", 1),
                  op("group-rename", 2));
    expectInTurn(r, FMDB_SUCCESS, t().nameTaken);
    EXPECT_EQ(named(kSharedName), 1);
    EXPECT_EQ(named("b"), 1);
}

// Two replacements of one group's members: the later caller's set stays,
// alone.
TEST_P(GroupProcessTest, MemberReplacementsLeaveOneCallersSet) {
    ASSERT_EQ(face_->add(TestGroup{1, "g", "", {1, 2, 3}}), FMDB_SUCCESS);
    Race r = race("commit", op("group-members", 100), op("group-members", 200));
    expectInTurn(r, FMDB_SUCCESS, FMDB_SUCCESS);
    std::vector<long> members;
    ASSERT_EQ(face_->readMembers(1, members), FMDB_SUCCESS);
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, membersFrom(200));
}

INSTANTIATE_TEST_SUITE_P(Faces, GroupProcessTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(p.param == 0 ? "AlarmNameGroups" : "ObjectGroups");
                         });

}  // namespace
