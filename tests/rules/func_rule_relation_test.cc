// Function-rule relations: inserts stopping at the first failure, chunked
// deletes, reads, the caller's-connection members and the singleton.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "CFuncRuleRelationMgr.h"
#include "rules/RulesFixture.h"

namespace {

using Tolvfm::FuncRuleRelation_t;
using Tolvfmdb::CFuncRuleRelationMgr;
typedef std::list<FuncRuleRelation_t> Relations;

const char* kTable = "tbl_func_rule_relation";

// mgr() asks for the singleton at each call and keeps no pointer, because destroy() ends the
// object's life and a pointer kept across it would dangle.
class FuncRuleRelationTest : public rulestest::RulesTest {
  protected:
    CFuncRuleRelationMgr* mgr() { return CFuncRuleRelationMgr::instance(); }
    long stored() { return count(kTable); }
};

// Rows are inserted in list order and what went in before the failure stays. Here 1 is stored, 2
// collides with the row already there, and 3 is not stored. A caller that gets FMDB_DB_FAIL may
// therefore find part of its list in the table.
TEST_F(FuncRuleRelationTest, ListInsertStopsAtTheFirstDuplicateKey) {
    Relations first = {{2, "f", "two"}};
    ASSERT_EQ(mgr()->addRecord(first), FMDB_SUCCESS);
    Relations list = {{1, "f", "one"}, {2, "f", "again"}, {3, "f", "three"}};
    EXPECT_EQ(mgr()->addRecord(list), FMDB_DB_FAIL);
    EXPECT_EQ(count(kTable, "RuleID = 1"), 1);
    EXPECT_EQ(count(kTable, "RuleID = 3"), 0);
    EXPECT_EQ(text("select Description from tbl_func_rule_relation where RuleID = 2"), "two");
    EXPECT_TRUE(trace_->contains("CFuncRuleRelationMgr::addRecord"));
}

// The empty-list check comes before the request for a connection, so an empty list succeeds even
// when no connection can be had. With one element in the list the same calls return
// FMDB_NO_CONNECTION, which shows that the hook is really in force.
TEST_F(FuncRuleRelationTest, EmptyListsTakeNoConnection) {
    noConnection();
    Relations none;
    EXPECT_EQ(mgr()->addRecord(none), FMDB_SUCCESS);
    EXPECT_EQ(mgr()->delRecord(none), FMDB_SUCCESS);
    EXPECT_TRUE(
        trace_->hasExact("CFuncRuleRelationMgr addRecord, FuncRuleRelationList is empty.", 5));
    EXPECT_TRUE(
        trace_->hasExact("CFuncRuleRelationMgr delRecord, FuncRuleRelationList is empty.", 5));
    Relations one = {{1, "f", ""}};
    EXPECT_EQ(mgr()->addRecord(one), FMDB_NO_CONNECTION);
    EXPECT_EQ(mgr()->delRecord(one), FMDB_NO_CONNECTION);
    FuncRuleRelation_t rel;
    EXPECT_EQ(mgr()->queryRecordByRuleID("f", 1, rel), FMDB_NO_CONNECTION);
    std::map<long, std::string> map;
    EXPECT_EQ(mgr()->queryRecordByFuncName("f", map), FMDB_NO_CONNECTION);
}

// In these members the connection is checked before the list, so a null connection with an empty
// list is an error and not a success. Each of the three calls leaves its own trace, hence the
// count of 3 per name.
TEST_F(FuncRuleRelationTest, NullConnectionFailsEveryExMemberEvenWithAnEmptyList) {
    Relations none, one = {{1, "f", ""}};
    EXPECT_EQ(mgr()->addRecordEx(nullptr, none), FMDB_DB_FAIL);
    EXPECT_EQ(mgr()->addRecordEx(nullptr, one), FMDB_DB_FAIL);
    EXPECT_EQ(mgr()->addRecordEx(nullptr, one.front()), FMDB_DB_FAIL);
    EXPECT_EQ(trace_->count("CFuncRuleRelationMgr addRecordEx, pConn = NULL", 5), 3);
    EXPECT_EQ(mgr()->delRecordEx(nullptr, none), FMDB_DB_FAIL);
    EXPECT_EQ(mgr()->delRecordEx(nullptr, one), FMDB_DB_FAIL);
    EXPECT_EQ(mgr()->delRecordEx(nullptr, one.front()), FMDB_DB_FAIL);
    EXPECT_EQ(trace_->count("CFuncRuleRelationMgr delRecordEx, pConn = NULL", 5), 3);
}

// The Ex members run on the caller's connection and neither commit nor roll back. The rollback
// below therefore undoes both the three inserts and the two deletes: row 9 is back and rows 1 to 3
// are gone, which leaves one row.
TEST_F(FuncRuleRelationTest, ExMembersLeaveTheOutcomeToTheCallersTransaction) {
    Relations keep = {{9, "f", "kept"}};
    ASSERT_EQ(mgr()->addRecord(keep), FMDB_SUCCESS);
    {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        conn->BeginTransaction();
        Relations list = {{1, "f", "a"}, {2, "f", "b"}};
        EXPECT_EQ(mgr()->addRecordEx(conn.ptr(), list), FMDB_SUCCESS);
        EXPECT_EQ(mgr()->addRecordEx(conn.ptr(), FuncRuleRelation_t(3, "f", "c")), FMDB_SUCCESS);
        EXPECT_EQ(mgr()->delRecordEx(conn.ptr(), keep), FMDB_SUCCESS);
        EXPECT_EQ(mgr()->delRecordEx(conn.ptr(), FuncRuleRelation_t(1, "f", "")), FMDB_SUCCESS);
        // Still being in the transaction after four calls proves that none of them ended it; the
        // rollback would otherwise have nothing to undo.
        EXPECT_TRUE(conn->inTransaction());
        conn->Rollback();
    }
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(count(kTable, "RuleID = 9"), 1);
}

TEST_F(FuncRuleRelationTest, QuotesSurviveStoreReadAndDelete) {
    const std::string name = "it's \"f\" -- ; drop";
    const std::string desc = "O'Brien's rule; 'quoted'";
    Relations list = {{5, name, "  " + desc + "  "}, {6, name, "other"}};
    ASSERT_EQ(mgr()->addRecord(list), FMDB_SUCCESS);

    FuncRuleRelation_t rel;
    EXPECT_EQ(mgr()->queryRecordByRuleID(name, 5, rel), FMDB_SUCCESS);
    EXPECT_EQ(rel.Description, desc);  // blanks at the edges trimmed
    // The map already holds an entry for rule 6. The read adds rule 5 beside it but leaves the
    // caller's text for 6 in place of the stored "other", so a caller who wants fresh values has
    // to pass an empty map.
    std::map<long, std::string> map = {{6, "caller's"}};
    EXPECT_EQ(mgr()->queryRecordByFuncName(name, map), FMDB_SUCCESS);
    EXPECT_EQ(map, (std::map<long, std::string>{{5, desc}, {6, "caller's"}}));

    // The description is left empty although the stored one is not: a delete matches on rule
    // identifier and function name alone.
    Relations gone = {{5, name, ""}};
    EXPECT_EQ(mgr()->delRecord(gone), FMDB_SUCCESS);
    EXPECT_EQ(stored(), 1);
}

// A relation that is not stored is no error. The result takes the identifier and name that were
// asked for and an empty description, so nothing of its former content remains; callers can't tell
// a missing row from one with an empty description.
TEST_F(FuncRuleRelationTest, MissingRelationReadsEmptyWithTheArguments) {
    FuncRuleRelation_t rel(1, "old", "old text");
    EXPECT_EQ(mgr()->queryRecordByRuleID("f", 4000000000L, rel), FMDB_SUCCESS);
    EXPECT_EQ(rel.RuleID, 4000000000L);
    EXPECT_EQ(rel.FuncName, "f");
    EXPECT_EQ(rel.Description, "");
}

// The expected number of statements is the number of pairs divided by 200 and rounded up: 200
// pairs fit in one, 201 need a second for the last pair, and 1500 give seven full statements and
// one of 100.
TEST_F(FuncRuleRelationTest, DeletesOfManyPairsGoTwoHundredToAStatement) {
    const struct {
        long pairs;
        int statements;
    } cases[] = {{1, 1}, {200, 1}, {201, 2}, {1500, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pairs);
        db_.exec("delete from tbl_func_rule_relation");
        Relations list;
        // Identifiers start at 4294967296, so they need the full width of a 64-bit long on the way
        // in and out.
        for (long i = 0; i < c.pairs; ++i) list.emplace_back(i + (1L << 32), "alm_redefine", "d");
        ASSERT_EQ(mgr()->addRecord(list), FMDB_SUCCESS);
        // This row is not in the delete list and must outlive it; it is the one row counted at the
        // end of each round.
        Relations other = {{1, "other", ""}};
        ASSERT_EQ(mgr()->addRecord(other), FMDB_SUCCESS);

        sqlaccess::testhooks::recordStatements(true);
        EXPECT_EQ(mgr()->delRecord(list), FMDB_SUCCESS);
        EXPECT_EQ(sqlaccess::testhooks::countStatements("delete from tbl_func_rule_relation"),
                  c.statements);
        sqlaccess::testhooks::reset();
        EXPECT_EQ(stored(), 1);
    }
}

// The 450 pairs go out as 200, 200 and 50. The third statement fails, and the 400 rows that the
// first two removed come back, so a list delete is all or nothing, unlike a list insert.
TEST_F(FuncRuleRelationTest, FailedChunkOfAListDeleteKeepsEveryRow) {
    Relations list;
    for (long i = 0; i < 450; ++i) list.emplace_back(i, "f", "");
    ASSERT_EQ(mgr()->addRecord(list), FMDB_SUCCESS);
    failNth("delete from tbl_func_rule_relation", 3);
    EXPECT_EQ(mgr()->delRecord(list), FMDB_DB_FAIL);
    EXPECT_EQ(stored(), 450);
    EXPECT_TRUE(trace_->contains("CFuncRuleRelationMgr::delRecord"));
}

TEST_F(FuncRuleRelationTest, DeleteOfNothingStoredIsOnlyTraced) {
    Relations list = {{1, "f", ""}};
    EXPECT_EQ(mgr()->delRecord(list), FMDB_SUCCESS);
    EXPECT_TRUE(trace_->hasExact("CFuncRuleRelationMgr delRecord, deleter rowCount<=0 .", 5));
}

// The manager is destroyed first so that the sixteen threads compete to create it. Each thread
// writes its own element of the vector, which needs no lock, and the joins come before the vector
// is read. The set drops equal pointers, so a size of 1 means that one object was shared.
TEST_F(FuncRuleRelationTest, InstanceOnManyThreadsMakesOneObjectAndDestroyMakesRoomForANew) {
    CFuncRuleRelationMgr::destroy();
    std::vector<CFuncRuleRelationMgr*> seen(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = CFuncRuleRelationMgr::instance(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<CFuncRuleRelationMgr*>(seen.begin(), seen.end()).size(), 1u);
    CFuncRuleRelationMgr::destroy();
    Relations list = {{1, "f", "x"}};
    EXPECT_EQ(CFuncRuleRelationMgr::instance()->addRecord(list), FMDB_SUCCESS);
    EXPECT_EQ(stored(), 1);
}

}  // namespace
