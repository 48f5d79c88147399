// What only one of the group operators does: the object groups' reads and
// removals by object, and the alarm-name groups' full read.
#include <gtest/gtest.h>

#include "CAlarmNameGroupTableOperator.h"
#include "CObjGroupTableOperator.h"
#include "rules/RulesFixture.h"

namespace {

using Tolvfm::ObjectGroupAttr_t;

// Object group tests on the tables that the base class creates in SetUp, before each test body
// runs.
class ObjGroupTest : public rulestest::RulesTest {
  protected:
    void addGroup(long id, std::list<long> fdns) {
        ObjectGroupAttr_t g;
        g.id = id;
        g.groupName = "g" + std::to_string(id);
        g.fdnIds = fdns;
        // A fatal assertion in a helper ends only the helper: the test body goes on after a failed
        // addGroup.
        ASSERT_EQ(op_.addObjGroupConfig(g), FMDB_SUCCESS);
    }
    long members() { return count("tbl_group_object_map"); }
    // Gives n consecutive ids starting at from: range(100, 450) is 100 to 549.
    static std::set<long> range(long from, long n) {
        std::set<long> ids;
        for (long i = 0; i < n; ++i) ids.insert(from + i);
        return ids;
    }

    Tolvfm::CObjGroupTableOperator op_;
};

TEST_F(ObjGroupTest, QueryReadsEveryGroupAndSkipsCorruptRows) {
    addGroup(1, {10, 11});
    addGroup(2, {});
    // A member row whose group 9 does not exist; the read must trace it and leave it out.
    db_.exec("insert into tbl_group_object_map values(9, 90)");
    // The entry 5 must be gone afterwards, which shows that the map is emptied before it is
    // filled.
    std::map<long, ObjectGroupAttr_t> groups = {{5, ObjectGroupAttr_t()}};
    // The ids asked for do not narrow the read: group 2 comes back although only 1 and 7 were
    // named.
    EXPECT_EQ(op_.queryObjGroups({1, 7}, groups), FMDB_SUCCESS);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].fdnIds, (std::list<long>{10, 11}));
    EXPECT_EQ(groups[1].groupName, "g1");
    EXPECT_TRUE(groups[2].fdnIds.empty());
    EXPECT_TRUE(trace_->hasExact(
        "CObjGroupTableOperator::queryObjGroups arg unsupported! will query all data : 2.", 5));
    EXPECT_TRUE(trace_->hasExact(
        "CObjGroupTableOperator::queryObjGroups data corrupted! can not find groupID : 9.", 5));

    // Fails the query for members, while the query for the groups themselves still succeeds.
    failNth("select * from tbl_group_object_map");
    EXPECT_EQ(op_.queryObjGroups({}, groups), FMDB_QUERY_FAIL);
    EXPECT_EQ(groups.size(), 2u);  // what was read so far
}

TEST_F(ObjGroupTest, RemovalByObjectGoesTwoHundredToAStatement) {
    addGroup(1, {100, 101, 5000});
    addGroup(2, {300});
    addGroup(3, {7});
    sqlaccess::testhooks::recordStatements(true);
    std::list<long> groupIds;
    // 450 ids at 200 to a statement make batches of 200, 200 and 50, hence three selects and three
    // deletes.
    EXPECT_EQ(op_.delByNE(range(100, 450), groupIds), FMDB_SUCCESS);
    EXPECT_EQ(sqlaccess::testhooks::countStatements(
                  "select ID from tbl_group_object_map where FDNID in ( "),
              3);
    EXPECT_EQ(
        sqlaccess::testhooks::countStatements("delete from tbl_group_object_map where FDNID in ( "),
        3);
    // Sorted so that the comparison does not depend on the order in which rows were found.
    groupIds.sort();
    EXPECT_EQ(groupIds, (std::list<long>{1, 1, 2}));  // a group per member row found
    EXPECT_EQ(members(), 2);                          // 5000 and 7
    // Only member rows are removed. Group 2 has lost its one member, yet its own row stays and
    // still says ObjectCount 1.
    EXPECT_EQ(count("tbl_group_infor"), 3);
    EXPECT_EQ(text("select ObjectCount from tbl_group_infor where ID = 2"), "1");
}

TEST_F(ObjGroupTest, RemovalOfObjectsNoGroupHoldsDeletesNothing) {
    addGroup(1, {1});
    // Switched on after addGroup, so that only the statements of the removal are counted.
    sqlaccess::testhooks::recordStatements(true);
    std::list<long> groupIds;
    EXPECT_EQ(op_.delByNE({2, 3}, groupIds), FMDB_SUCCESS);
    EXPECT_TRUE(trace_->hasExact("delByNE>>lstGroupIds is empty", 3));
    EXPECT_EQ(sqlaccess::testhooks::countStatements("delete from"), 0);
    EXPECT_EQ(op_.delByNE({}, groupIds), FMDB_SUCCESS);
}

TEST_F(ObjGroupTest, RemovalWhoseGroupQueryFailsDeletesNothing) {
    addGroup(1, {100, 400});
    // Id 100 falls in the first batch, 100 to 299, and 400 in the second, 300 to 499, whose query
    // fails. Member 100 must stay although its own query succeeded.
    failNth("select ID from tbl_group_object_map", 2);
    std::list<long> groupIds;
    EXPECT_EQ(op_.delByNE(range(100, 450), groupIds), FMDB_DB_FAIL);
    EXPECT_EQ(members(), 2);
    TempDatabase::resetHooks();
    // Emptied so that the exact comparison below sees the ids of the second call alone.
    groupIds.clear();
    EXPECT_EQ(op_.delByNE(range(100, 450), groupIds), FMDB_SUCCESS);
    EXPECT_EQ(groupIds, (std::list<long>{1, 1}));
    EXPECT_EQ(members(), 0);
}

TEST_F(ObjGroupTest, RemovalWhoseLaterDeleteFailsRemovesNothing) {
    addGroup(1, {100, 300, 400});
    // The first delete has already removed member 100 when the second, for 300 and 400, fails. All
    // three remain, so the first delete is undone as well.
    failNth("delete from tbl_group_object_map", 2);
    std::list<long> groupIds;
    EXPECT_EQ(op_.delByNE(range(100, 450), groupIds), FMDB_DB_FAIL);
    EXPECT_EQ(members(), 3);
}

TEST_F(ObjGroupTest, MembersOfOneGroup) {
    addGroup(4, {8, 9});
    std::list<long> fdns = {1};
    EXPECT_EQ(op_.getFDNListByGroupId(4, fdns), FMDB_SUCCESS);
    EXPECT_EQ(fdns, (std::list<long>{1, 8, 9}));  // appended
    EXPECT_TRUE(
        trace_->contains("getFDNListByGroupId>>sqltext: select FDNID from "
                         "tbl_group_object_map where ID = 4",
                         3));
}

TEST(NameGroupReadTest, FullReadOfGroupsAndMembers) {
    // The database has to exist before the tables are created; without a fixture, the test keeps
    // that order itself.
    TempDatabase db;
    rulestest::createRuleTables();
    Tolvcommon::ScopedTraceCapture trace;
    Tolvfm::CAlarmNameGroupTableOperator op;
    Tolvfm::AlarmNameGroupAttr_t g;
    g.id = 3;
    g.owner = 4;
    g.type = 5;
    g.reserved = 6;
    g.groupName = "g";
    g.remark = "r";
    g.alarmInfos = {{1, 2}, {3, 4}};
    ASSERT_EQ(op.addNameGroupConfig(g), FMDB_SUCCESS);
    // The entry 9 must not survive the read: the map is replaced, not added to.
    std::map<long, Tolvfm::AlarmNameGroupAttr_t> groups = {{9, g}};
    EXPECT_EQ(Tolvfm::CAlarmNameGroupTableOperator::getAllAlarmNameGroups(groups), FMDB_SUCCESS);
    ASSERT_EQ(groups.size(), 1u);
    const auto& back = groups[3];
    EXPECT_EQ(back.owner, 4);
    EXPECT_EQ(back.type, 5);
    // Set to 6 above but read back as 0, so callers cannot rely on this read for the reserved
    // value.
    EXPECT_EQ(back.reserved, 0);
    EXPECT_EQ(back.remark, "r");
    EXPECT_EQ(back.alarmInfos, g.alarmInfos);
    EXPECT_TRUE(trace->contains("getAllAlarmNameGroups>>getAllAlarmNameGroups.size(1).", 3));

    // Matches the query for the alarm names, so the call fails only at its second stage, as the
    // trace below confirms.
    sqlaccess::testhooks::failStatement("select ID,GroupID, AlarmID", 1, 1, "injected");
    EXPECT_EQ(Tolvfm::CAlarmNameGroupTableOperator::getAllAlarmNameGroups(groups), FMDB_DB_FAIL);
    EXPECT_TRUE(trace->hasExact("getAllAlarmNameGroups>>getAlarmNamesByID failed.", 5));
    EXPECT_EQ(groups.size(), 1u);
}

}  // namespace
