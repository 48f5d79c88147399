// Both group operators through one suite: adds, deletes, updates, member
// replacement, batch deletes and reads, with the twins' differences as data.
#include <gtest/gtest.h>

#include "rules/GroupFaces.h"
#include "rules/RulesFixture.h"
#include "support/SqlQueries.h"

namespace {

using rulestest::GroupFace;
using rulestest::TestGroup;

// The value is 2147483653. Held in a signed 32-bit integer it would turn into -2147483643, so an
// identifier narrowed anywhere on the way would miss its row.
const long kBig = (1L << 31) + 5;  // beyond 32 bits

// Each test runs twice, with parameter 0 for the alarm-name groups and 1 for the object groups.
// The tests talk to the operator through face_ and take table names, column names and differing
// return codes from its traits, so a new difference between the twins belongs in the traits and
// not in a branch here.
class GroupTableTest : public rulestest::RulesTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        rulestest::RulesTest::SetUp();
        if (GetParam() == 0)
            face_ = std::make_unique<rulestest::NameGroupFace>();
        else
            face_ = std::make_unique<rulestest::ObjGroupFace>();
    }
    const rulestest::FaceTraits& t() { return face_->traits(); }
    long groups(const std::string& where = "") { return count(t().basicTable, where); }
    long members(const std::string& where = "") { return count(t().mapTable, where); }
    // The value comes back as text, so numeric columns are compared with strings such as "3".
    std::string column(const char* col, long id) {
        return text(std::string("select ") + col + " from " + t().basicTable +
                    " where ID = " + std::to_string(id));
    }
    void addGroup(long id, const std::string& name, std::vector<long> m = {}) {
        ASSERT_EQ(face_->add(TestGroup{id, name, "remark", m}), FMDB_SUCCESS);
    }
    // Rows go straight into the member table, past the operator, which is how tests get members
    // without a group. The name groups' table has one column more: for group 9 and n = 2 it gets
    // (9, 0, 1) and (9, 1, 2), the object groups' table (9, 0) and (9, 1).
    void addMemberRows(long id, int n) {
        for (int i = 0; i < n; ++i) {
            std::string v = std::to_string(id) + ", " + std::to_string(i) +
                            (GetParam() == 0 ? ", " + std::to_string(i + 1) : "");
            db_.exec(std::string("insert into ") + t().mapTable + " values(" + v + ")");
        }
    }

    std::unique_ptr<GroupFace> face_;
};

TEST_P(GroupTableTest, AddStoresTheGroupAndItsMembers) {
    addGroup(1, "g1", {10, 11, 12});
    EXPECT_EQ(column(t().countColumn, 1), "3");
    std::vector<long> m;
    EXPECT_EQ(face_->readMembers(1, m), FMDB_SUCCESS);
    EXPECT_EQ(m, (std::vector<long>{10, 11, 12}));
    addGroup(2, "g2");
    EXPECT_EQ(column(t().countColumn, 2), "0");
    unsigned int n = 0;
    EXPECT_EQ(face_->groupCount(n), FMDB_SUCCESS);
    EXPECT_EQ(n, 2u);
    bool exist = false;
    EXPECT_EQ(face_->exists(2, exist), FMDB_SUCCESS);
    EXPECT_TRUE(exist);
    EXPECT_EQ(face_->exists(3, exist), FMDB_SUCCESS);
    EXPECT_FALSE(exist);
}

// The name is checked before anything is written, so neither group 2 nor its member 5 is stored.
// The return code for a taken name differs between the twins.
TEST_P(GroupTableTest, AddOfATakenNameWritesNothing) {
    addGroup(1, "it's");
    EXPECT_EQ(face_->add(TestGroup{2, "it's", "", {5}}), t().nameTaken);
    EXPECT_EQ(groups(), 1);
    EXPECT_EQ(members(), 0);
    EXPECT_TRUE(trace_->contains("group already exist, group name : it's", 5));
}

// FMDB_PARTLY_DONE does not mean that part was kept. Two of three member inserts succeed, the
// count of 2 does not match the expected 3, and the group and both members are taken back. When
// all three fail the result is FMDB_DB_FAIL instead.
TEST_P(GroupTableTest, OneOfThreeMemberInsertsFailingStoresNothing) {
    failNth(std::string("insert into ") + t().mapTable, 2);
    EXPECT_EQ(face_->add(TestGroup{1, "g", "", {1, 2, 3}}), FMDB_PARTLY_DONE);
    EXPECT_EQ(groups(), 0);
    EXPECT_EQ(members(), 0);
    EXPECT_TRUE(trace_->contains("Inserter failed.Expect count: 3,count:2", 5));
    TempDatabase::resetHooks();
    failNth(std::string("insert into ") + t().mapTable, 1, 3);
    EXPECT_EQ(face_->add(TestGroup{1, "g", "", {1, 2, 3}}), FMDB_DB_FAIL);
    EXPECT_EQ(groups(), 0);
}

// The mode is a set of bits: 1 writes the name, 2 the remark, 4 the member count. Mode 3, for
// example, changes name and remark and leaves the count at 2. Modes 0 and those above the twin's
// maxMode are refused and write nothing.
TEST_P(GroupTableTest, UpdateModes) {
    for (int mode = 0; mode <= 8; ++mode) {
        SCOPED_TRACE(mode);
        // Both tables are emptied in each round because group 1 is added again under the same
        // name, which would otherwise count as taken.
        db_.exec(std::string("delete from ") + t().basicTable);
        db_.exec(std::string("delete from ") + t().mapTable);
        addGroup(1, "g", {1, 2});
        long expected = mode >= 1 && mode <= t().maxMode ? FMDB_SUCCESS : FMDB_DB_FAIL;
        EXPECT_EQ(face_->update(TestGroup{1, "renamed", "new remark", {1, 2, 3}}, mode), expected);
        bool done = expected == FMDB_SUCCESS;
        EXPECT_EQ(column(t().nameColumn, 1), done && (mode & 1) ? "renamed" : "g");
        EXPECT_EQ(column("Remark", 1), done && (mode & 2) ? "new remark" : "remark");
        EXPECT_EQ(column(t().countColumn, 1), done && (mode & 4) ? "3" : "2");
        // The update is given three members but writes at most their number: the count column may
        // say 3 while the member table still has two rows. Replacing the members is a separate
        // call.
        EXPECT_EQ(members(), 2);
        EXPECT_EQ(trace_->contains("update mode error,mode: " + std::to_string(mode), 5), !done);
    }
}

// The name check runs when the mode includes bit 1 and also finds the group's own row, so a rename
// to the present name gets a code of its own, which depends on the twin.
TEST_P(GroupTableTest, RenameChecks) {
    addGroup(1, "one");
    addGroup(2, "two");
    EXPECT_EQ(face_->update(TestGroup{1, "one", "", {}}, 1), t().renameToOwnName);
    // Mode 3 asks for name and remark together; the taken name makes the whole update fail.
    EXPECT_EQ(face_->update(TestGroup{1, "two", "", {}}, 3), t().nameTaken);
    EXPECT_EQ(column(t().nameColumn, 1), "one");
    // The remark alone is set without a name check.
    EXPECT_EQ(face_->update(TestGroup{1, "two", "O'Neil's", {}}, 2), FMDB_SUCCESS);
    EXPECT_EQ(column("Remark", 1), "O'Neil's");
    EXPECT_EQ(face_->update(TestGroup{7, "seven", "", {}}, 2), FMDB_NO_RECORD_TO_UPDATE);
    EXPECT_EQ(face_->update(TestGroup{1, "a 'quoted' name", "", {}}, 1), FMDB_SUCCESS);
    // Adding the quoted name again proves that the rename stored it unchanged and that the check
    // finds a name with quotes in it.
    EXPECT_EQ(face_->add(TestGroup{3, "a 'quoted' name", "", {}}), t().nameTaken);
}

TEST_P(GroupTableTest, DeleteWithoutGroupRow) {
    addGroup(1, "g", {1});
    addMemberRows(2, 3);
    EXPECT_EQ(face_->del(1), FMDB_SUCCESS);
    EXPECT_EQ(groups(), 0);
    EXPECT_EQ(members("ID = 1"), 0);
    // Group 2 has three member rows but no group row. Both twins report that there was nothing to
    // delete, but where deleteNeedsGroupRow is set the three rows stay, and in the other twin they
    // are gone.
    EXPECT_EQ(face_->del(2), FMDB_NO_RECORD_TO_DELETE);
    EXPECT_EQ(members("ID = 2"), t().deleteNeedsGroupRow ? 3 : 0);
}

TEST_P(GroupTableTest, MemberReplacement) {
    addGroup(1, "g", {1, 2});
    EXPECT_EQ(face_->replaceMembers(TestGroup{1, "g", "", {7, 8, 9}}), FMDB_SUCCESS);
    std::vector<long> m;
    EXPECT_EQ(face_->readMembers(1, m), FMDB_SUCCESS);
    EXPECT_EQ(m, (std::vector<long>{7, 8, 9}));
    // Three members are stored now, yet the count is still the 2 from the add: replacing members
    // leaves that column alone, and update with bit 4 is what sets it.
    EXPECT_EQ(column(t().countColumn, 1), "2");

    // Removing the old members and inserting the new ones form one unit. With both inserts
    // failing, the removal is undone and 7, 8 and 9 are still there.
    failNth(std::string("insert into ") + t().mapTable, 1, 2);
    EXPECT_EQ(face_->replaceMembers(TestGroup{1, "g", "", {4, 5}}), FMDB_DB_FAIL);
    EXPECT_EQ(members(), 3);  // the old members stay
    TempDatabase::resetHooks();

    // An empty member list is valid: it empties the group and keeps the group row.
    EXPECT_EQ(face_->replaceMembers(TestGroup{1, "g", "", {}}), FMDB_SUCCESS);
    EXPECT_EQ(face_->readMembers(1, m), FMDB_SUCCESS);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(groups(), 1);
}

// The count reports group rows really deleted, and the result compares it with the length of the
// list. For the list 1, 1 the count is 1 against a length of 2, so a repeated identifier gives
// FMDB_PARTLY_DONE although nothing is left to delete.
TEST_P(GroupTableTest, BatchDeletes) {
    const struct {
        const char* name;
        std::vector<long> stored;
        std::list<long> ids;
        long result;
        unsigned int count;
    } cases[] = {
        {"1, 2, 3 with 1 and 3 stored", {1, 3}, {1, 2, 3}, FMDB_PARTLY_DONE, 2},
        {"a repeated identifier", {1}, {1, 1}, FMDB_PARTLY_DONE, 1},
        {"all found", {1, 2}, {2, 1}, FMDB_SUCCESS, 2},
        {"above two to the 31st", {kBig, kBig + 1}, {kBig}, FMDB_SUCCESS, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec(std::string("delete from ") + t().basicTable);
        db_.exec(std::string("delete from ") + t().mapTable);
        // Each group gets exactly one member, so after the delete the same difference, stored less
        // deleted, holds for both tables.
        for (long id : c.stored) addGroup(id, "g" + std::to_string(id), {id % 100});
        // The 77 shows that the count is overwritten and not added to.
        unsigned int n = 77;
        EXPECT_EQ(face_->batchDel(c.ids, n), c.result);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(groups(), static_cast<long>(c.stored.size() - c.count));
        EXPECT_EQ(members(), static_cast<long>(c.stored.size() - c.count));
    }
}

TEST_P(GroupTableTest, BatchDeleteOfNoneAndOfNothing) {
    addMemberRows(5, 2);
    unsigned int n = 9;
    EXPECT_EQ(face_->batchDel({4, 5}, n), FMDB_NO_RECORD_TO_DELETE);
    EXPECT_EQ(n, 0u);
    // Committed, or left with the group step that deleted nothing.
    EXPECT_EQ(members(), t().deleteNeedsGroupRow ? 2 : 0);

    // An empty list is an error here, and no delete statement is sent for it.
    sqlaccess::testhooks::recordStatements(true);
    EXPECT_EQ(face_->batchDel({}, n), FMDB_DELETE_FAIL);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("delete from"), 0);
}

TEST_P(GroupTableTest, BatchDeleteOfManyGoesTwoHundredToAStatement) {
    std::list<long> ids;
    {
        // The 1500 groups are inserted directly and in one transaction, past the operator's
        // checks. The name groups' table takes one more number before the name, hence the extra 0.
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        conn->BeginTransaction();
        for (long id = 1; id <= 1500; ++id) {
            ids.push_back(id);
            testsupport::execSql(conn.ptr(), std::string("insert into ") + t().basicTable +
                                                 " values(" + std::to_string(id) + ", 0, " +
                                                 (GetParam() == 0 ? "0, " : "") + "'g" +
                                                 std::to_string(id) + "', '', 0)");
        }
        conn->Commit();
    }
    // The two member rows belong to the last identifier, so they vanish only if the last chunk,
    // 1401 to 1500, is handled too.
    addMemberRows(1500, 2);
    sqlaccess::testhooks::recordStatements(true);
    unsigned int n = 0;
    EXPECT_EQ(face_->batchDel(ids, n), FMDB_SUCCESS);
    EXPECT_EQ(n, 1500u);
    // The two blanks after "from" are part of the statement text that is matched; with a single
    // blank the count would not find these statements.
    EXPECT_EQ(sqlaccess::testhooks::countStatements(std::string("delete from  ") + t().basicTable),
              8);
    EXPECT_EQ(groups(), 0);
    EXPECT_EQ(members(), 0);
}

TEST_P(GroupTableTest, FailedBatchStepKeepsEverything) {
    std::list<long> ids;
    for (long id = 1; id <= 450; ++id) {
        ids.push_back(id);
        addGroup(id, "g" + std::to_string(id), {id});
    }
    // The 450 identifiers make three group deletes, of which the second fails. The first 200
    // groups and their members come back, and the count is set to 0, not to the number deleted
    // before the failure.
    failNth(std::string("delete from  ") + t().basicTable, 2);
    unsigned int n = 5;
    EXPECT_EQ(face_->batchDel(ids, n), FMDB_DELETE_FAIL);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(groups(), 450);
    EXPECT_EQ(members(), 450);
}

TEST_P(GroupTableTest, IdentifiersBeyondThirtyTwoBits) {
    addGroup(kBig, "big", {kBig + 1, 3});
    EXPECT_EQ(face_->update(TestGroup{kBig, "bigger", "r", {}}, 3), FMDB_SUCCESS);
    EXPECT_EQ(column(t().nameColumn, kBig), "bigger");
    EXPECT_EQ(face_->replaceMembers(TestGroup{kBig, "", "", {kBig + 2}}), FMDB_SUCCESS);
    std::vector<long> m;
    EXPECT_EQ(face_->readMembers(kBig, m), FMDB_SUCCESS);
    EXPECT_EQ(m, (std::vector<long>{kBig + 2}));
    std::map<long, std::vector<long>> all;
    EXPECT_EQ(face_->readAll(all), FMDB_SUCCESS);
    EXPECT_EQ(all, (std::map<long, std::vector<long>>{{kBig, {kBig + 2}}}));
    long max = 0;
    EXPECT_EQ(face_->maxId(max), FMDB_SUCCESS);
    EXPECT_EQ(max, kBig);
    EXPECT_EQ(face_->del(kBig), FMDB_SUCCESS);
    EXPECT_EQ(groups() + members(), 0);
}

// The maximum covers both tables: with group 3 and a stray member row of group 8 it is 8. A new
// identifier taken above it can't pick up members left behind by another group. Empty tables give
// 0.
TEST_P(GroupTableTest, MaxIdentifierCountsMemberRowsWithoutGroup) {
    long max = -1;
    EXPECT_EQ(face_->maxId(max), FMDB_SUCCESS);
    EXPECT_EQ(max, 0);
    addGroup(3, "g");
    addMemberRows(8, 1);
    EXPECT_EQ(face_->maxId(max), FMDB_SUCCESS);
    EXPECT_EQ(max, 8);
    failNth("select max(");
    EXPECT_EQ(face_->maxId(max), FMDB_DB_FAIL);
    EXPECT_TRUE(trace_->contains("::getMaxRuleID, get Max GroupID Fail.", 5));
}

TEST_P(GroupTableTest, FullReadSkipsMembersWithoutGroup) {
    addGroup(1, "g", {4, 5});
    addMemberRows(9, 2);
    std::map<long, std::vector<long>> all;
    EXPECT_EQ(face_->readAll(all), FMDB_SUCCESS);
    EXPECT_EQ(all, (std::map<long, std::vector<long>>{{1, {4, 5}}}));
    // The 1 put in beforehand is gone after the read, so the vector is emptied even when the group
    // has no members or does not exist.
    std::vector<long> m = {1};
    EXPECT_EQ(face_->readMembers(2, m), FMDB_SUCCESS);
    EXPECT_TRUE(m.empty());
}

TEST_P(GroupTableTest, NoConnection) {
    addGroup(1, "g", {1});
    noConnection();
    TestGroup g{1, "h", "", {2}};
    unsigned int n = 0;
    bool exist = false;
    std::map<long, std::vector<long>> all;
    EXPECT_EQ(face_->add(TestGroup{2, "h", "", {}}), FMDB_DB_FAIL);
    EXPECT_EQ(face_->del(1), FMDB_DB_FAIL);
    EXPECT_EQ(face_->update(g, 2), FMDB_DB_FAIL);
    EXPECT_EQ(face_->replaceMembers(g), FMDB_DB_FAIL);
    EXPECT_EQ(face_->batchDel({1}, n), FMDB_DB_FAIL);
    EXPECT_EQ(face_->exists(1, exist), FMDB_DB_FAIL);
    EXPECT_EQ(face_->readAll(all), FMDB_DB_FAIL);
    // The hooks are reset before counting because the counts read the database as well.
    TempDatabase::resetHooks();
    EXPECT_EQ(groups(), 1);
    EXPECT_EQ(members(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothTwins, GroupTableTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? "NameGroups" : "ObjGroups";
                         });

}  // namespace
