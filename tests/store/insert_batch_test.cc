// The batch road of the inserter: chunking, array-insert attempts and pauses,
// the fallback to single inserts, and the failed list, for list sizes around
// the chunk size under each failure the road knows.
#include <set>

#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"

namespace {

enum class Scenario {
    AllGood,
    DuplicateInBatch,
    MissingTable,
    Stopping,
    StoppingAndDuplicate,
    NoConnection,  // the pool hands out none: the table look-up fails too
    LookUpFails,   // one array insert and every catalogue look-up fail
};

struct BatchCase {
    const char* name;
    long count;
    Scenario scenario;
    long result;
    long storedRows;
    long failedCount;
    long failedAttempts;  // array inserts that failed
    long arrayInserts;    // array inserts that reached the database
    long singleInserts;
    long pauses;
    const char* trace;  // a trace the road must write, or null
    int traceLevel;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.name;
}

const BatchCase CASES[] = {
    {"good_0", 0, Scenario::AllGood, 33000, 0, 0, 0, 0, 0, 0, nullptr, 0},
    {"good_1", 1, Scenario::AllGood, 33000, 1, 0, 0, 0, 1, 0, nullptr, 0},
    {"good_1000", 1000, Scenario::AllGood, 33000, 1000, 0, 0, 1, 0, 0,
     "CT_BulkInserter:tbl_alm_log,1000/", 3},
    {"good_1001", 1001, Scenario::AllGood, 33000, 1001, 0, 0, 1, 1, 0, nullptr, 0},
    {"good_2001", 2001, Scenario::AllGood, 33000, 2001, 0, 0, 2, 1, 0,
     "CT_BulkInserter:tbl_alm_log,1000/", 3},
    // A lone record whose serial number is stored already replaces that row.
    {"duplicate_1", 1, Scenario::DuplicateInBatch, 33000, 1, 0, 0, 0, 2, 0, nullptr, 0},
    // Three attempts, two pauses, then every record of the chunk alone.
    {"duplicate_1000", 1000, Scenario::DuplicateInBatch, 33002, 999, 1, 3, 3, 1000, 2,
     "QNFMAlarmLogInputer::addAlmsToDB, insert db fail, primary confict, table:tbl_alm_log", 3},
    {"duplicate_1001", 1001, Scenario::DuplicateInBatch, 33002, 1000, 1, 3, 3, 1001, 2, nullptr, 0},
    {"duplicate_2001", 2001, Scenario::DuplicateInBatch, 33002, 2000, 1, 3, 4, 1001, 2, nullptr, 0},
    {"missing_0", 0, Scenario::MissingTable, 33000, 0, 0, 0, 0, 0, 0, nullptr, 0},
    {"missing_1", 1, Scenario::MissingTable, 33032, 0, 1, 0, 0, 5, 3, nullptr, 0},
    // One attempt, no fallback; every record is reported.
    {"missing_1000", 1000, Scenario::MissingTable, 33912, 0, 1000, 1, 0, 0, 0,
     "addBatchRecords not found table:tbl_alm_log_9", 5},
    {"missing_1001", 1001, Scenario::MissingTable, 33912, 0, 1001, 1, 0, 0, 0, nullptr, 0},
    {"missing_2001", 2001, Scenario::MissingTable, 33912, 0, 2001, 1, 0, 0, 0,
     "addBatchRecords not found table:tbl_alm_log_9", 5},
    {"stopping_0", 0, Scenario::Stopping, 33000, 0, 0, 0, 0, 0, 0, nullptr, 0},
    {"stopping_1", 1, Scenario::Stopping, 33032, 0, 1, 0, 0, 0, 0, nullptr, 0},
    // A list of one chunk is written without asking the service flag.
    {"stopping_1000", 1000, Scenario::Stopping, 33000, 1000, 0, 0, 1, 0, 0, nullptr, 0},
    {"stopping_1001", 1001, Scenario::Stopping, 33002, 0, 1001, 0, 0, 0, 0,
     "QNFMAlarmLogInputer::addRecords, the system is stopping!", 5},
    {"stopping_2001", 2001, Scenario::Stopping, 33002, 0, 2001, 0, 0, 0, 0, nullptr, 0},
    // A failed look-up is no missing table: attempts, pauses, fallback go on.
    {"no_connection_1", 1, Scenario::NoConnection, 33032, 0, 1, 0, 0, 0, 3, nullptr, 0},
    {"no_connection_1000", 1000, Scenario::NoConnection, 33002, 0, 1000, 0, 0, 0, 2,
     "CFMDBTools::IsTableExist: database error -1: no database connection", 5},
    {"no_connection_1500", 1500, Scenario::NoConnection, 33002, 0, 1500, 0, 0, 0, 4, nullptr, 0},
    {"no_connection_2001", 2001, Scenario::NoConnection, 33002, 0, 2001, 0, 0, 0, 7, nullptr, 0},
    {"look_up_fails_1000", 1000, Scenario::LookUpFails, 33000, 1000, 0, 1, 2, 0, 1,
     "CFMDBTools::IsTableExist: database error 10: disk I/O error", 5},
    {"stopping_duplicate_1000", 1000, Scenario::StoppingAndDuplicate, 33002, 0, 1000, 1, 1, 0, 0,
     "QNFMAlarmLogTableBulkInserter::insert, the system is stopping!", 5},
};

class InsertBatchTest : public InsertTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(InsertBatchTest, ResultRowsFailedAttemptsAndPauses) {
    const BatchCase& c = GetParam();
    Tolvfm::AlmRecordPtrList records = makeAlarms(1, c.count);
    std::string table = TABLE;
    if (c.scenario == Scenario::DuplicateInBatch || c.scenario == Scenario::StoppingAndDuplicate) {
        if (c.count == 1) {
            exec("insert into tbl_alm_log (Csn, para1) values (1, -5)");
        } else {
            // The sixth record carries the serial number of the fourth.
            auto it = records.begin();
            std::advance(it, 5);
            (*it)->setLogId(4);
        }
    }
    if (c.scenario == Scenario::MissingTable)
        table = "tbl_alm_log_9";
    if (c.scenario == Scenario::NoConnection)
        sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    if (c.scenario == Scenario::LookUpFails) {
        sqlaccess::testhooks::failStatement("insert into tbl_alm_log (", 1, 10, "disk I/O error");
        sqlaccess::testhooks::failStatement("table lookup", 1, 10, "disk I/O error", -1);
    }
    if (c.scenario == Scenario::Stopping || c.scenario == Scenario::StoppingAndDuplicate) {
        Tolvfmdb::testhooks::setServiceStopping(true);
    }
    Tolvcommon::ScopedTraceCapture traces;
    sqlaccess::testhooks::recordStatements(true);

    Tolvfm::AlmRecordPtrList failed;
    QNFMAlarmLogInputer inputer(TABLE);
    EXPECT_EQ(inputer.addRecords(records, table, failed), c.result);

    sqlaccess::testhooks::recordStatements(false);
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::Normal);
    Tolvfmdb::testhooks::setServiceStopping(false);
    EXPECT_EQ(static_cast<long>(failed.size()), c.failedCount);
    EXPECT_EQ(traces->count("SABulkInserterHelper::execute", 5), c.failedAttempts);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("insert into " + table + " ("), c.arrayInserts);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("insert into " + table + " values("),
              c.singleInserts);
    EXPECT_EQ(sleeper_.count(), c.pauses);
    for (unsigned long pause : sleeper_.pauses()) EXPECT_EQ(pause, 1000u);
    EXPECT_EQ(rows(), c.storedRows);
    if (c.trace != nullptr) {
        EXPECT_TRUE(traces->contains(c.trace, c.traceLevel)) << c.trace;
    }

    // Every record is either stored or in the failed list.
    std::set<long> failedCsns;
    for (const auto& r : failed) failedCsns.insert(r->getLogId());
    for (const auto& r : records) {
        long csn = r->getLogId();
        long stored = rows("Csn = " + std::to_string(csn));
        EXPECT_TRUE(stored > 0 || failedCsns.count(csn) > 0) << "lost alarm " << csn;
        if (c.count > 50)
            break;  // the counts above already cover big lists
    }
    if (c.scenario == Scenario::DuplicateInBatch && c.count == 1) {
        EXPECT_EQ(queryLong("select para1 from tbl_alm_log where Csn = 1"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InsertBatchTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<BatchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(InsertTest, ChunkedCallReportsFailureWhenFailedListWasNotEmpty) {
    Tolvfm::AlmRecordPtrList failed = makeAlarms(900000, 1);
    QNFMAlarmLogInputer inputer(TABLE);
    EXPECT_EQ(inputer.addRecords(makeAlarms(1, 1001), TABLE, failed), 33002);
    EXPECT_EQ(rows(), 1001);
    EXPECT_EQ(failed.size(), 1u);
    // A list of one chunk answers its chunk's result.
    EXPECT_EQ(inputer.addRecords(makeAlarms(5000, 10), TABLE, failed), 33000);
}

TEST_F(InsertTest, TableLostAfterFirstChunkReportsEveryUnwrittenRecord) {
    // From the second chunk on, the array insert fails; during the pause after
    // that failure the table goes away, so the catalogue then says it is
    // missing: the first chunk stays stored, the other 1500 are listed.
    sqlaccess::testhooks::failStatement("insert into tbl_alm_log (", 2, 1, "no such table", -1);
    long pauses = 0;
    TolvCommonUtils::setSleeper([&](unsigned long) {
        if (pauses++ == 0)
            exec("alter table tbl_alm_log rename to tbl_alm_log_kept");
    });
    QNFMAlarmLogInputer inputer(TABLE);
    Tolvfm::AlmRecordPtrList failed;
    EXPECT_EQ(inputer.addRecords(makeAlarms(1, 2500), TABLE, failed), 33912);
    TolvCommonUtils::setSleeper(nullptr);
    EXPECT_EQ(queryLong("select count(*) from tbl_alm_log_kept"), 1000);
    ASSERT_EQ(failed.size(), 1500u);
    EXPECT_EQ(failed.front()->getLogId(), 1001);
    EXPECT_EQ(failed.back()->getLogId(), 2500);
    EXPECT_EQ(pauses, 1);
}

}  // namespace
