// Acknowledge, un-acknowledge and clear: 201-key chunks, five attempts a chunk
// with pauses, the accounting of rows changed, the stop check, and the values
// stored.
#include <functional>

#include <dbcommon/TestHooks.h>
#include <fmcommon/ClearType.h>
#include <trace/TraceCapture.h>

#include "QNFMAlarmLogAcknowledge.h"
#include "QNFMAlarmLogClear.h"
#include "store/write_test_support.h"

namespace {

using writetest::TABLE;
using writetest::WriteDbTest;

// Runs acknowledge, un-acknowledge and clear on stored rows and checks result codes, statement
// counts, pauses, traces and the values left in the table. The main test sends all three
// operations through one list of cases: OPS supplies the texts to look for, run() makes the call,
// and hooks inject failures or a stop of the service. The hooks, the sleeper and the stop flag are
// shared state, so they are put back before the next case. Smaller tests cover the exact SQL, a
// special clear operator, a missing connection and a pool of one.
const long STORED = 700;  // serial numbers 1..700
// The conditions in OPS contain this number as text, so the two must change together.
const long OPERATOR = 42;

enum class Op { Ack, UnAck, Clear };

struct OpTexts {
    Op op;
    const char* name;
    const char* statement;  // start of each statement
    const char* changed;    // rows in the state the call leaves them in
    // Trace written once for a failed attempt, so its count must equal the number of pauses.
    const char* attemptFailed;
    // Start of the trace line that reports updated against expected rows.
    const char* accounting;
};

// Acknowledge and un-acknowledge share statement and traces and differ in the values bound: the
// second stores zero times but still records the operator. The times in the conditions are the
// ones run() passes.
const OpTexts OPS[] = {
    {Op::Ack, "acknowledge", " update tbl_alm_log_1 set IsConfirmed = :v1,",
     "IsConfirmed = 1 and Operator = 42 and AckUtc = 1700000000 and AckDst = 60",
     "QNFMAlarmLogAcknowledge::DoAckAlarm failed.", "QNFMAlarmLogAcknowledge::DoAckAlarm"},
    {Op::UnAck, "un-acknowledge", " update tbl_alm_log_1 set IsConfirmed = :v1,",
     "IsConfirmed = 0 and Operator = 42 and AckUtc = 0 and AckDst = 0",
     "QNFMAlarmLogAcknowledge::DoAckAlarm failed.", "QNFMAlarmLogAcknowledge::DoAckAlarm"},
    {Op::Clear, "clear", " update tbl_alm_log_1 set IsCleared = :v1,",
     "IsCleared = 1 and ClearOperator = 42 and ClearTime = 1700000001 and ClearUtc = "
     "1700000002 and ClearDst = 60 and AlarmClearType = 2",
     "QNFMAlarmLogClear::ClearAlarm, clear attempt failed.", "QNFMAlarmLogClear::doAction"},
};

long run(Op op, const std::list<long>& csns) {
    switch (op) {
        case Op::Ack:
            return QNFMAlarmLogAcknowledge("log").AckAlarm(OPERATOR, csns, 1700000000, 60, TABLE);
        case Op::UnAck:
            return QNFMAlarmLogAcknowledge("log").UnAckAlarm(OPERATOR, csns, TABLE);
        default:
            return QNFMAlarmLogClear("log").ClearAlarm(OPERATOR, csns, 1700000001, 1700000002, 60,
                                                       TABLE);
    }
}

std::list<long> concat(std::list<long> a, const std::list<long>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AckClearTest : public WriteDbTest {
  protected:
    void SetUp() override {
        WriteDbTest::SetUp();
        storeRange(1, STORED);
    }
    // Rows as an un-acknowledge finds them: acknowledged by someone else.
    void acknowledgeAll() {
        // Operator 9 and the non-zero times cannot meet the un-acknowledge condition in OPS, so
        // the rows counted afterwards are those the call itself wrote.
        exec(std::string("update ") + TABLE +
             " set IsConfirmed = 1, Operator = 9, AckUtc = 5, AckDst = 7");
    }
};

struct ChunkCase {
    const char* name;
    std::list<long> csns;
    int failFirst;     // the first statement fails this many times
    bool stopOnPause;  // the service begins to stop at the first pause
    long changed;      // rows changed
    int statements;
    // One pause follows each failed attempt, including the fifth and last one of a chunk.
    long pauses;
    // Results of acknowledge (and un-acknowledge) and of clear.
    long ackResult;
    long clearResult;
};

// The result compares rows changed with keys given: all changed is success, some is partly done,
// none is failure. Keys 5 and 5 change one row out of two expected, hence partly done. An empty
// list runs no statement and counts as success for acknowledge but as failure for clear.
TEST_F(AckClearTest, ChunksAttemptsAndAccountingAsOneTable) {
    // Serial numbers 5001 to 5010, beyond the 700 stored rows.
    const std::list<long> absent = csnRange(5001, 10);
    // 202 keys make chunks of 201 and 1. If the first fails five times, the second still runs: 5 +
    // 1 = 6 statements, 5 pauses and 1 row changed. In the stopping case the first attempt fails,
    // the pause raises the stop, the retry still changes 201 rows, and the remaining two chunks
    // are not begun.
    const ChunkCase cases[] = {
        // name, csns, fail first, stop, changed, statements, pauses, ack, clear
        {"none", {}, 0, false, 0, 0, 0, FMDB_SUCCESS, FMDB_DB_FAIL},
        {"one", {7}, 0, false, 1, 1, 0, FMDB_SUCCESS, FMDB_SUCCESS},
        {"201", csnRange(1, 201), 0, false, 201, 1, 0, FMDB_SUCCESS, FMDB_SUCCESS},
        {"202", csnRange(1, 202), 0, false, 202, 2, 0, FMDB_SUCCESS, FMDB_SUCCESS},
        {"603", csnRange(1, 603), 0, false, 603, 3, 0, FMDB_SUCCESS, FMDB_SUCCESS},
        {"one given twice", {5, 5}, 0, false, 1, 1, 0, FMDB_PARTLY_DONE, FMDB_PARTLY_DONE},
        {"some absent", concat(csnRange(1, 10), absent), 0, false, 10, 1, 0, FMDB_PARTLY_DONE,
         FMDB_PARTLY_DONE},
        {"all absent", absent, 0, false, 0, 1, 0, FMDB_DB_FAIL, FMDB_DB_FAIL},
        {"first chunk failing five times", csnRange(1, 202), 5, false, 1, 6, 5, FMDB_PARTLY_DONE,
         FMDB_PARTLY_DONE},
        {"only chunk failing five times", csnRange(1, 3), 5, false, 0, 5, 5, FMDB_DB_FAIL,
         FMDB_DB_FAIL},
        {"first attempt failing once", csnRange(1, 202), 1, false, 202, 3, 1, FMDB_SUCCESS,
         FMDB_SUCCESS},
        {"stopping between chunks", csnRange(1, 603), 1, true, 201, 2, 1, FMDB_PARTLY_DONE,
         FMDB_PARTLY_DONE},
    };
    for (const OpTexts& op : OPS) {
        for (const ChunkCase& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ": " + c.name);
            // The previous case left changed rows behind, which the count of changed rows would
            // otherwise include.
            exec(std::string("delete from ") + TABLE);
            storeRange(1, STORED);
            if (op.op == Op::UnAck)
                acknowledgeAll();
            recordStatements();
            if (c.failFirst)
                sqlaccess::testhooks::failStatement(op.statement, 1, 1205, "deadlock", c.failFirst);
            long pauses = 0;
            // Stands in for real sleeping, so the retries cost no time, while the length of each
            // pause is still checked.
            TolvCommonUtils::setSleeper([&](unsigned long ms) {
                EXPECT_EQ(ms, 1000u);
                ++pauses;
                if (c.stopOnPause)
                    Tolvfmdb::testhooks::setServiceStopping(true);
            });
            Tolvcommon::ScopedTraceCapture cap({3, 5});
            const long guards = guardsTaken();

            EXPECT_EQ(run(op.op, c.csns), op.op == Op::Clear ? c.clearResult : c.ackResult);

            // The lambda refers to the local pause counter, so it must be taken out before this
            // round of the loop ends.
            TolvCommonUtils::setSleeper(nullptr);
            Tolvfmdb::testhooks::setServiceStopping(false);
            // Counted before the reset below, which clears the hooks so that rowsWhere runs its
            // own query undisturbed.
            EXPECT_EQ(statements(op.statement), c.statements);
            sqlaccess::testhooks::reset();
            // A guard is taken for each statement, failed attempts included, and not once for the
            // whole call.
            EXPECT_EQ(guardsTaken() - guards, c.statements);
            EXPECT_EQ(pauses, c.pauses);
            EXPECT_EQ(cap->count(op.attemptFailed, 5), c.pauses);
            EXPECT_EQ(rowsWhere(op.changed), c.changed);
            // Expected rows are the keys as given, duplicates included: for 5 and 5 the line reads
            // updated 1, expected 2.
            EXPECT_TRUE(cap->hasExact(std::string(op.accounting) +
                                          ", updated rows:" + std::to_string(c.changed) +
                                          ", expected rows:" + std::to_string(c.csns.size()),
                                      3));
            EXPECT_EQ(cap->count("the system is stopping!", 5), c.stopOnPause ? 1 : 0);
        }
    }
}

TEST_F(AckClearTest, StatementTextsAndUntouchedRows) {
    recordStatements();
    EXPECT_EQ(run(Op::Ack, {3, 1, 2}), FMDB_SUCCESS);
    EXPECT_EQ(run(Op::Clear, {4}), FMDB_SUCCESS);
    // The texts are compared exactly, with leading and double spaces. Values are bound as
    // parameters, while keys stand in the text in the order given, 3,1,2, not sorted.
    const std::vector<std::string> expected = {
        " update tbl_alm_log_1 set IsConfirmed = :v1,Operator = :v2,AckUtc = :v3,AckDst = :v4  "
        "where  Csn in (3,1,2)",
        " update tbl_alm_log_1 set IsCleared = :v1,ClearOperator = :v2,ClearTime = :v3,ClearUtc "
        "= :v4,ClearDst = :v5,AlarmClearType = :v6  where  Csn in (4)",
    };
    EXPECT_EQ(sqlaccess::testhooks::recordedStatements(), expected);
    // The other rows and columns keep what they held.
    EXPECT_EQ(rowsWhere("IsConfirmed = 0 and Operator = 0 and IsCleared = 0"), STORED - 4);
    // Row 4 was cleared but not acknowledged, so its confirmation flag and list id must be as
    // stored.
    EXPECT_EQ(rowsWhere("Csn = 4 and IsConfirmed = 0 and ListID = 1000004"), 1);
}

TEST_F(AckClearTest, ClearByTheSynchronisationOperatorStoresTheSystemOperator) {
    EXPECT_EQ(
        QNFMAlarmLogClear("log").ClearAlarm(Tolvfm::CLEAR_OPERATOR_SYNC, {1, 2}, 10, 11, 0, TABLE),
        FMDB_SUCCESS);
    // The row holds -1 in place of the operator passed in, and the clear type that belongs to the
    // synchronisation.
    EXPECT_EQ(rowsWhere("ClearOperator = -1 and AlarmClearType = " +
                        std::to_string(Tolvfm::getClearType(0, -3))),
              2);
    // Ties the computed type to its named constant, so the check above does not merely compare the
    // function with itself.
    EXPECT_EQ(Tolvfm::getClearType(0, -3), Tolvfm::CLEAR_TYPE_SYNC);
}

TEST_F(AckClearTest, NoConnection) {
    Tolvcommon::ScopedTraceCapture cap({5});
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    // The clear asks for one first and gives up at once.
    EXPECT_EQ(run(Op::Clear, {1, 2}), FMDB_NO_CONNECTION);
    expectPauses(0);
    // Acknowledge tries each chunk five times.
    EXPECT_EQ(run(Op::Ack, csnRange(1, 202)), FMDB_DB_FAIL);
    // 202 keys are two chunks, and five failed attempts for each make ten pauses.
    expectPauses(10);
    EXPECT_EQ(cap->count("QNFMAlarmLogAcknowledge::DoAckAlarm failed.", 5), 10);
    // The query below needs a connection itself, so the pool mode has to be undone first.
    sqlaccess::testhooks::reset();
    EXPECT_EQ(rowsWhere("IsConfirmed = 1 or IsCleared = 1"), 0);
}

TEST_F(AckClearTest, ExceptionsAreShownUnderTheirLabels) {
    Tolvcommon::ScopedTraceCapture cap({5});
    // The un-acknowledge entry is left out because its statement begins like that of acknowledge.
    // Each hook fails one statement, so the second attempt succeeds and the calls still return
    // success.
    for (const OpTexts& op : {OPS[0], OPS[2]})
        sqlaccess::testhooks::failStatement(op.statement, 1, 1205, "deadlock");
    EXPECT_EQ(run(Op::Ack, {1}), FMDB_SUCCESS);
    EXPECT_EQ(run(Op::Clear, {1}), FMDB_SUCCESS);
    EXPECT_TRUE(cap->hasExact("QNFMAlarmLogAcknowledge::doAckImpl failed, operation type:1", 5));
    EXPECT_TRUE(
        cap->hasExact("QNFMAlarmLogAcknowledge::doAckImpl: database error 1205: deadlock", 5));
    EXPECT_TRUE(cap->hasExact("QNFMAlarmLogClear::ClearAlarm: database error 1205: deadlock", 5));
}

class ClearOnPoolOfOneTest : public WriteDbTest {
  protected:
    ClearOnPoolOfOneTest() : WriteDbTest(1) {}
};

// The 300 keys need two chunks, 201 and 99. Holding the connection while asking the pool for a
// second one could not work here, so success without a pause shows that one is enough.
TEST_F(ClearOnPoolOfOneTest, ClearsWithTheOnlyConnection) {
    storeRange(1, 300);
    EXPECT_EQ(pool()->size(), 1);
    EXPECT_EQ(run(Op::Clear, csnRange(1, 300)), FMDB_SUCCESS);
    EXPECT_EQ(rowsWhere("IsCleared = 1"), 300);
    expectPauses(0);
}

}  // namespace
