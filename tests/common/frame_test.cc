// Trace helpers, stop check, dialect test, catch pattern and function trace of the call frame.
#include <gtest/gtest.h>

#include "common/FMDBFrame.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"

namespace {

// Exercises the call frame's macros through their visible effects: captured trace lines, return
// codes and idle pool connections. Small helper functions host the macros that return from their
// enclosing function, so each test can check the resulting code. Settings and hooks are
// process-wide state, so the tests that change them also reset them.
int g_argumentEvaluations = 0;
const char* countedArgument() {
    ++g_argumentEvaluations;
    return "value";
}

TEST(FrameTraceTest, DisabledLevelBuildsNoBodyAndEvaluatesNoArgument) {
    Tolvcommon::ScopedTraceCapture cap({5});
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    long before = tc->bodiesBuilt();
    g_argumentEvaluations = 0;
    // Only level 5 is captured, so this level 2 call must leave both counters untouched; the
    // counting argument would expose an eager evaluation.
    FMDB_TRACE(2, "disabled %s", countedArgument());
    EXPECT_EQ(tc->bodiesBuilt(), before);
    EXPECT_EQ(g_argumentEvaluations, 0);
    EXPECT_TRUE(cap->lines().empty());

    // 4294967296 is 2 to the power 32, so a value cut to 32 bits would print as 0.
    FMDB_TRACE(5, "enabled %s %ld", countedArgument(), 4294967296L);
    EXPECT_EQ(tc->bodiesBuilt(), before + 1);
    EXPECT_EQ(g_argumentEvaluations, 1);
    ASSERT_EQ(cap->lines().size(), 1u);
    EXPECT_EQ(cap->lines()[0].text, "enabled value 4294967296");
    EXPECT_EQ(cap->lines()[0].level, 5);
    EXPECT_EQ(cap->lines()[0].module, 16);
}

long loopOnce() {
    FMDB_RETURN_IF_STOPPING("CFMDBUtil::someLoop", FMDB_DB_FAIL);
    return FMDB_SUCCESS;
}

TEST(FrameStopTest, StoppingServiceTracesAndReturnsTheLoopsResult) {
    Tolvcommon::ScopedTraceCapture cap({5});
    Tolvfmdb::testhooks::reset();
    EXPECT_EQ(loopOnce(), FMDB_SUCCESS);
    Tolvfmdb::testhooks::setServiceStopping(true);
    EXPECT_EQ(loopOnce(), FMDB_DB_FAIL);
    Tolvfmdb::testhooks::reset();
    EXPECT_TRUE(cap->hasExact("CFMDBUtil::someLoop, the system is stopping!", 5));
    // loopOnce() ran twice, but only the stopping run may trace.
    EXPECT_EQ(cap->lines().size(), 1u);
}

TEST(FrameDialectTest, OnlyTypeTwoIsOracle) {
    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    const struct {
        const char* value;
        bool oracle;
    } cases[] = {{"2", true}, {"1", false}, {"0", false}, {"3", false}};
    for (const auto& c : cases) {
        s->setParamValue(TolvSetting::keys::DB_TYPE, c.value);
        EXPECT_EQ(Tolvfmdb::fmdbIsOracle(), c.oracle) << c.value;
    }
    // With the setting removed, the check must fall back to not Oracle.
    s->removeParamValue(TolvSetting::keys::DB_TYPE);
    EXPECT_FALSE(Tolvfmdb::fmdbIsOracle());
}

long failingBody(TempDatabase& db) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), "select * from no_such_table");
        cmd.Execute();
        return FMDB_SUCCESS;
    }
    // This code differs from the guard's FMDB_DB_FAIL, so the test can tell a failed statement
    // from a failed connection.
    FMDB_CATCH_RETURN("CFMDBUtil::failingBody", FMDB_DELETE_FAIL)
}

TEST(FrameCatchTest, ExceptionInBodyIsShownUnderTheLabelAndGivesTheCatchCode) {
    TempDatabase db(2);
    Tolvcommon::ScopedTraceCapture cap({5});
    EXPECT_EQ(failingBody(db), FMDB_DELETE_FAIL);
    EXPECT_EQ(cap->count("CFMDBUtil::failingBody: database error", 5), 1);
    // Both connections of the two-connection pool are idle again, so the guard gave its one back
    // despite the exception.
    EXPECT_EQ(db.pool()->idle(), 2);
}

TEST(FrameFuncTraceTest, TracesEntryAndExitOfTheScope) {
    Tolvcommon::ScopedTraceCapture cap({Tolvcommon::TraceClient::FUNC_TRACE_LEVEL});
    {
        FMDB_FUNC_TRACE("CFuncRuleRelationMgr::addRecord");
        FMDB_TRACE(Tolvcommon::TraceClient::FUNC_TRACE_LEVEL, "inside");
    }
    auto lines = cap->lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Enter CFuncRuleRelationMgr::addRecord");
    EXPECT_EQ(lines[1].text, "inside");
    EXPECT_EQ(lines[2].text, "Exit CFuncRuleRelationMgr::addRecord");
}

}  // namespace
