// The fault-management common pieces of the writers: the clear type of a
// clear, and the work-table guard with its IN-list condition.
#include <gtest/gtest.h>

#include <climits>

#include <fmcommon/CTempTableGuard.h>
#include <fmcommon/ClearType.h>

#include "common/TempDatabase.h"

namespace {

// The operator matters only for category 0: 0 is normal, positive numbers are manual, and a
// negative one without a type of its own, such as -9, counts as system. In the other categories
// tried the clear is correlated, even with operator 77.
TEST(ClearTypeTest, ByCategoryAndOperator) {
    const struct {
        int category;
        int clearOperator;
        int type;
    } cases[] = {
        {0, 0, Tolvfm::CLEAR_TYPE_NORMAL},     {0, -1, Tolvfm::CLEAR_TYPE_SYSTEM},
        {0, -2, Tolvfm::CLEAR_TYPE_MASKED},    {0, -3, Tolvfm::CLEAR_TYPE_SYNC},
        {0, -9, Tolvfm::CLEAR_TYPE_SYSTEM},    {0, 1, Tolvfm::CLEAR_TYPE_MANUAL},
        {0, 77, Tolvfm::CLEAR_TYPE_MANUAL},    {2, 77, Tolvfm::CLEAR_TYPE_CORRELATED},
        {1, 0, Tolvfm::CLEAR_TYPE_CORRELATED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tolvfm::getClearType(c.category, c.clearOperator), c.type)
            << c.category << " " << c.clearOperator;
    }
}

// An empty set answers false and leaves the text alone, so callers must check the answer before
// using it. Otherwise the text is replaced, not extended. 4294967296 needs more than 32 bits and
// shows that numbers are not narrowed.
TEST(TempTableGuardTest, InListInAscendingOrder) {
    Tolvfm::CTempTableGuard guard("");
    std::string cond = "unchanged";
    EXPECT_FALSE(guard.getSqlInCond({}, cond));
    EXPECT_EQ(cond, "unchanged");
    EXPECT_TRUE(guard.getSqlInCond({3, 1, 2}, cond));
    EXPECT_EQ(cond, "(1,2,3)");
    EXPECT_TRUE(guard.getSqlInCond({LONG_MAX, -1, 4294967296L}, cond));
    EXPECT_EQ(cond, "(-1,4294967296,9223372036854775807)");
}

// Each guard lives in its own braces, so its destructor has run before the rows are counted.
TEST(TempTableGuardTest, EmptiesTheNamedTableAtTheEndOfItsScope) {
    TempDatabase db;
    db.exec("create table tbl_work_tmp (Csn INTEGER)");
    db.exec("insert into tbl_work_tmp values (1), (2)");
    { Tolvfm::CTempTableGuard unnamed(""); }
    EXPECT_EQ(db.queryLong("select count(*) from tbl_work_tmp"), 2);
    { Tolvfm::CTempTableGuard named("tbl_work_tmp"); }
    EXPECT_EQ(db.queryLong("select count(*) from tbl_work_tmp"), 0);
}

}  // namespace
