// The ADMC rule set: whole replacement in one transaction within the limit of
// 2000, single additions, and the read.
#include <gtest/gtest.h>

#include "CADMCConfigTableOperator.h"
#include "rules/RulesFixture.h"

namespace {

using Tolvfm::AlarmInfo_t;
typedef Tolvfm::CADMCConfigTableOperator Admc;

class AdmcConfigTest : public rulestest::RulesTest {
  protected:
    // Builds n different rules of one group, numbered from 0: rules(3, 9) is (9, 0), (9, 1), (9,
    // 2). The list is already in sorted order, so it can be compared directly with what read
    // returns.
    static Admc::RuleList rules(long n, long group = 1) {
        Admc::RuleList list;
        for (long i = 0; i < n; ++i) list.emplace_back(group, i);
        return list;
    }
    long stored() { return count("tbl_admc_cfg"); }
    Admc::RuleList read() {
        Admc::RuleList list;
        EXPECT_EQ(op_.getADMCConfigFromDB(list), FMDB_SUCCESS);
        // Sorted so that comparisons do not depend on the order in which the table gives its rows.
        list.sort();
        return list;
    }

    Admc op_;
    Admc::FailureMap failures_;
};

TEST_F(AdmcConfigTest, ReplacementWithinTheLimit) {
    // These three rules of group 9 are there to be replaced: the read after the next call must
    // show the 2000 rules of group 1 alone.
    EXPECT_EQ(op_.manageADMCConfig(rules(3, 9), failures_), FMDB_SUCCESS);
    EXPECT_EQ(op_.manageADMCConfig(rules(2000), failures_), FMDB_SUCCESS);
    EXPECT_EQ(read(), rules(2000));
    // The limit is inclusive: 2000 rules are accepted, 2001 are refused and the stored set stays
    // as it was.
    EXPECT_EQ(op_.manageADMCConfig(rules(2001, 2), failures_), FMDB_ADMC_RULE_LIMIT);
    EXPECT_TRUE(trace_->contains("the rule count is limited. uiCount 2001!", 5));
    EXPECT_EQ(read(), rules(2000));
    // An empty list is a valid replacement and clears the table.
    EXPECT_EQ(op_.manageADMCConfig({}, failures_), FMDB_SUCCESS);
    EXPECT_EQ(stored(), 0);
    EXPECT_TRUE(failures_.empty());
}

TEST_F(AdmcConfigTest, FailedReplacementKeepsThePreviousSet) {
    ASSERT_EQ(op_.manageADMCConfig(rules(5), failures_), FMDB_SUCCESS);
    // (7, 1) comes twice, so the replacement fails as a whole. Neither its first two rules nor the
    // removal of the old five may remain.
    Admc::RuleList repeated = {{7, 1}, {7, 2}, {7, 1}};
    EXPECT_EQ(op_.manageADMCConfig(repeated, failures_), FMDB_DB_FAIL);
    EXPECT_EQ(read(), rules(5));
    // The failure strikes one statement only. A failed delete has its own code, FMDB_DELETE_FAIL,
    // where a failed insert gives FMDB_DB_FAIL.
    failNth("delete from tbl_admc_cfg");
    EXPECT_EQ(op_.manageADMCConfig(rules(1, 3), failures_), FMDB_DELETE_FAIL);
    EXPECT_EQ(read(), rules(5));
    // This comes last because the pool stays without connections until TearDown resets the hooks,
    // so read could not work after it.
    noConnection();
    EXPECT_EQ(op_.manageADMCConfig(rules(1, 3), failures_), FMDB_DB_FAIL);
}

TEST_F(AdmcConfigTest, SingleAdditions) {
    // The list must hold exactly one rule. With 1999 stored it is the last that fits; with 2000 it
    // is refused. rules(3) already holds (1, 2). The last case stores 8589934592 and 4294967303,
    // which would come back as 0 and 7 if cut to 32 bits.
    const struct {
        const char* name;
        long stored;
        Admc::RuleList add;
        int result;
    } cases[] = {
        {"empty list", 0, {}, FMDB_DB_FAIL},
        {"two rules", 0, {{5, 1}, {5, 2}}, FMDB_DB_FAIL},
        {"1999 stored", 1999, {{5, 1}}, FMDB_SUCCESS},
        {"2000 stored", 2000, {{5, 1}}, FMDB_ADMC_RULE_LIMIT},
        {"stored already", 3, {{1, 2}}, FMDB_ADMC_RULE_EXISTS},
        {"beyond 32 bits", 3, {{1L << 33, (1L << 32) + 7}}, FMDB_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first replaces the whole set, so nothing carries over from the case before.
        ASSERT_EQ(op_.manageADMCConfig(rules(c.stored), failures_), FMDB_SUCCESS);
        EXPECT_EQ(op_.addSingleADMCConfigRule(c.add, failures_), c.result);
        Admc::RuleList expected = rules(c.stored);
        // front() is reached only on success, and so never for the case with the empty list.
        if (c.result == FMDB_SUCCESS)
            expected.push_back(c.add.front());
        expected.sort();
        EXPECT_EQ(read(), expected);
    }
}

TEST_F(AdmcConfigTest, ReadAppends) {
    ASSERT_EQ(op_.manageADMCConfig(rules(2), failures_), FMDB_SUCCESS);
    Admc::RuleList list = {{9, 9}};
    EXPECT_EQ(op_.getADMCConfigFromDB(list), FMDB_SUCCESS);
    // One rule was in the list and two are stored, so 3 shows that the read appends and leaves the
    // caller's entries in front.
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.front(), AlarmInfo_t(9, 9));
    EXPECT_TRUE(trace_->contains("getADMCConfigFromDB groupID 1, alarmId 1", 3));
    failNth("select GroupID, AlarmID from tbl_admc_cfg");
    EXPECT_EQ(op_.getADMCConfigFromDB(list), FMDB_DB_FAIL);
}

}  // namespace
