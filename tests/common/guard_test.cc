// The four connection-guard forms against each way of failing to get a connection.
#include <gtest/gtest.h>

#include "common/FMDBFrame.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"

namespace {

// Runs each guard macro inside a small operation and checks what the caller gets back, and what is
// traced, when no connection can be had. arrange() sets up one failure, runForm() calls the
// operation chosen by name, and expectedFailure() and the matching kForms row supply the value and
// texts to compare with. The failure hooks are state shared by the whole process, so the
// parameterised test resets them before it counts the pool's connections. Two further tests cover
// the path where a connection is available and the opening of a pool that is missing.
enum class Failure { InitFails, NoConnection, NotConnected, Throws };

void PrintTo(Failure f, std::ostream* os) {
    // Indexed by the enumerator's value, so the names must keep the order of Failure; an
    // enumerator without a name here would read past the array.
    static const char* const kNames[] = {"InitFails", "NoConnection", "NotConnected", "Throws"};
    *os << kNames[static_cast<int>(f)];
}

long plainOp() {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    // Reached only if the guard did not return by itself; -100 would show that the body ran
    // without a connection.
    return conn.ptr() != nullptr ? long(FMDB_SUCCESS) : -100L;
}

long getDbOp() {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    return conn.ptr() != nullptr ? long(FMDB_SUCCESS) : -100L;
}

long logErrOp(long preset) {
    // The guard returns this variable as it stands, so the result on failure is the caller's
    // choice and not a code fixed in the macro.
    long result = preset;
    FMDB_CONNECTION_GUARD_WITH_LOGERR(conn, "Op::logErr", result);
    return conn.ptr() != nullptr ? long(FMDB_SUCCESS) : -100L;
}

// voidOp() has no result, so it reports here. runForm() clears the flag before each call, or a
// true left by an earlier run would hide a body that was skipped.
bool g_voidBodyRan = false;
void voidOp() {
    FMDB_CONNECTION_GUARD_ERR_RETURN_VOID(conn, "Op::returnVoid");
    g_voidBodyRan = conn.ptr() != nullptr;
}

struct FormCase {
    const char* form;
    const char* initText;
    // Used for both NoConnection and NotConnected: the guard's trace does not tell them apart.
    const char* noConnText;
    const char* exceptionText;
    // Prefix of the second line that is traced when the pool throws.
    const char* errLabel;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case shows its form's name
// instead of raw bytes.
void PrintTo(const FormCase& fc, std::ostream* os) {
    *os << fc.form;
}

const FormCase kForms[] = {
    {"plain", "FMDB_CONNECTION_GUARD Get database connection fail!",
     "Get database connection fail!", "Get database connection throw SAException!",
     "FMDB_CONNECTION_GUARD"},
    {"getdb", "FMDB_GET_DB_CONNECTION_AND_GUARD init database connection fail !",
     "Get database connection fail!", "Get database throw SAException!",
     "FMDB_GET_DB_CONNECTION_AND_GUARD"},
    {"logerr", "Op::logErr:FMDB_CONNECTION_GUARD_WITH_LOGERR get database connection fail!",
     "Op::logErr: get database connection fail!", "Op::logErr: get database throw SAException!",
     "FMDB_CONNECTION_GUARD_WITH_LOGERR"},
    {"void", "Op::returnVoid:FMDB_CONNECTION_GUARD_ERR_RETURN_VOID get database connection fail!",
     "Op::returnVoid: get database connection fail!",
     "Op::returnVoid: get database throw SAException!", "Op::returnVoid"},
};

// Runs the form's operation; answers its value (void form: 1 when its body ran).
long runForm(const std::string& form, long preset) {
    if (form == "plain")
        return plainOp();
    if (form == "getdb")
        return getDbOp();
    if (form == "logerr")
        return logErrOp(preset);
    g_voidBodyRan = false;
    voidOp();
    return g_voidBodyRan ? 1 : 0;
}

long expectedFailure(const std::string& form, long preset) {
    if (form == "plain")
        return FMDB_DB_FAIL;
    if (form == "getdb")
        return FMDB_NO_CONNECTION;
    if (form == "logerr")
        return preset;
    // The void form must not run its body, which runForm() reports as 0.
    return 0;
}

void arrange(Failure f) {
    switch (f) {
        case Failure::InitFails:
            // The pool has to go first: with an open pool the guard makes no Init call, and the
            // result set on the next line would never be used.
            Tolvfmdb::CDBMaintain::instance()->Shutdown();
            Tolvfmdb::testhooks::setInitResult(FMDB_DB_FAIL);
            break;
        case Failure::NoConnection:
            sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
            break;
        case Failure::NotConnected:
            sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NotConnected);
            break;
        case Failure::Throws:
            // The code and text come back in the trace, for instance "FMDB_CONNECTION_GUARD:
            // database error 4711: pool broke" for the plain form.
            Tolvfmdb::testhooks::failGetConn(1, 4711, "pool broke");
            break;
    }
}

class GuardFormTest : public ::testing::TestWithParam<std::tuple<FormCase, Failure, long>> {};

TEST_P(GuardFormTest, FailureTracesAtLevelFiveAndReturnsTheFormsValue) {
    const FormCase& fc = std::get<0>(GetParam());
    Failure failure = std::get<1>(GetParam());
    long preset = std::get<2>(GetParam());
    TempDatabase db(2, 200);
    Tolvcommon::ScopedTraceCapture cap({5});
    arrange(failure);
    // Read after arrange(), so the difference counts only the calls made by the guarded operation.
    long initCallsBefore = Tolvfmdb::testhooks::initCalls();

    EXPECT_EQ(runForm(fc.form, preset), expectedFailure(fc.form, preset));

    const char* text = failure == Failure::InitFails ? fc.initText
                       : failure == Failure::Throws  ? fc.exceptionText
                                                     : fc.noConnText;
    EXPECT_TRUE(cap->hasExact(text, 5)) << fc.form << ": " << text;
    if (failure == Failure::InitFails) {
        EXPECT_EQ(Tolvfmdb::testhooks::initCalls(), initCallsBefore + 1);
        EXPECT_EQ(Tolvfmdb::testhooks::lastInitArgument(), 5);
    } else {
        EXPECT_EQ(Tolvfmdb::testhooks::initCalls(), initCallsBefore);
    }
    if (failure == Failure::Throws) {
        EXPECT_TRUE(
            cap->hasExact(std::string(fc.errLabel) + ": database error 4711: pool broke", 5));
    }
    // An exception gives two lines, the form's text and the database error; the other failures
    // give one.
    EXPECT_EQ(cap->lines().size(), failure == Failure::Throws ? 2u : 1u);
    // Whatever failed, every connection is back in the pool.
    Tolvfmdb::testhooks::reset();
    sqlaccess::testhooks::reset();
    // The InitFails cases shut the pool down and made its reopening fail, so there may be no pool
    // to count.
    if (db.pool()) {
        EXPECT_EQ(db.pool()->idle(), db.pool()->size());
    }
}

// 4 forms, 4 failures and 2 presets make 32 cases. Two presets are needed to show that the logerr
// form passes on whichever value it was given.
INSTANTIATE_TEST_SUITE_P(
    AllForms, GuardFormTest,
    ::testing::Combine(::testing::ValuesIn(kForms),
                       ::testing::Values(Failure::InitFails, Failure::NoConnection,
                                         Failure::NotConnected, Failure::Throws),
                       ::testing::Values(-1L, FMDB_DB_FAIL)));

TEST(GuardTest, SuccessHoldsOneConnectedConnectionForTheScope) {
    TempDatabase db(2);
    Tolvcommon::ScopedTraceCapture cap({5});
    for (const FormCase& fc : kForms) {
        long r = runForm(fc.form, -1);
        EXPECT_EQ(r, std::string(fc.form) == "void" ? 1L : long(FMDB_SUCCESS)) << fc.form;
        // Both connections are idle again, so each form gave its connection back when the
        // operation returned.
        EXPECT_EQ(db.pool()->idle(), 2);
    }
    {
        // Used directly so that the guard lives in this block and the pool can be looked at while
        // it is held: one of two connections is out, which leaves one idle.
        FMDB_GUARD_IMPL_(conn, Plain, nullptr);
        ASSERT_TRUE(conn.ok());
        EXPECT_TRUE(conn.ptr()->isConnected());
        EXPECT_EQ(db.pool()->idle(), 1);
    }
    EXPECT_EQ(db.pool()->idle(), 2);
    EXPECT_TRUE(cap->lines().empty());
}

TEST(GuardTest, FirstOperationOpensTheMissingPoolWithFive) {
    TempDatabase db(2);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->GetDBPool(), nullptr);
    // No pool exists at this point, so success means that the guard opened one itself.
    EXPECT_EQ(plainOp(), FMDB_SUCCESS);
    EXPECT_EQ(Tolvfmdb::testhooks::lastInitArgument(), 5);
    EXPECT_NE(Tolvfmdb::CDBMaintain::instance()->GetDBPool(), nullptr);
}

}  // namespace
