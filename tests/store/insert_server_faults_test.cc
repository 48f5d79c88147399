// The inserter on PostgreSQL when the server stops answering or a
// connection breaks: a batch against a dead server ends in about one
// deadline whatever its size, and no stored record is ever listed as failed,
// at whatever moment the connection breaks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "FMDBResultCode.h"
#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"
#include "support/PgFaults.h"

namespace {

using std::chrono::milliseconds;

const long kDeadlineMs = 500;
const milliseconds kAtMost(15000);

class InsertServerFaultTest : public InsertTest {
  protected:
    void SetUp() override {
        POSTGRES_ONLY();
        InsertTest::SetUp();
        relay_ = std::make_unique<testsupport::PgRelay>(dir_);
        TolvSetting::Setting* s = TolvSetting::Setting::instance();
        s->setParamValue(TolvSetting::keys::DB_CONNINFO,
                         relay_->conninfo(testsupport::pgDatabaseFor(dir_ + "/alarms.db")));
        s->setParamValue(TolvSetting::keys::DB_CALL_TIMEOUT, kDeadlineMs);
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
    }
    void TearDown() override {
        InsertTest::TearDown();
        relay_.reset();
    }

    // The serial numbers of the list stored in the table.
    std::set<long> storedOf(const Tolvfm::AlmRecordPtrList& list) {
        std::set<long> stored;
        SACommand q(conn_.get(), std::string("select Csn from ") + TABLE);
        q.Execute();
        while (q.FetchNext()) stored.insert(q.Field(1).asLong());
        std::set<long> out;
        for (const auto& r : list) {
            if (stored.count(r->getLogId()))
                out.insert(r->getLogId());
        }
        return out;
    }

    // Waits until calls reach the server again (its hold-back has passed).
    void awaitServer() {
        const auto until = std::chrono::steady_clock::now() + milliseconds(10 * kDeadlineMs);
        Tolvfm::AlmRecordPtrList failed;
        QNFMAlarmLogInputer probe(TABLE);
        while (std::chrono::steady_clock::now() < until) {
            if (probe.addRecord(makeAlarm(999999), TABLE, 1) == FMDB_SUCCESS) {
                exec(std::string("delete from ") + TABLE + " where Csn = 999999");
                return;
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        FAIL() << "the server is not reached again";
    }

    std::unique_ptr<testsupport::PgRelay> relay_;
};

TEST_F(InsertServerFaultTest, BatchAgainstADeadServerEndsInAboutOneDeadline) {
    QNFMAlarmLogInputer inputer(TABLE);
    Tolvfm::AlmRecordPtrList records = makeAlarms(1, 1000), failed;
    // Their network elements are known already: only the inserts need the server.
    ASSERT_EQ(inputer.addRecords(makeAlarms(5001, 50), TABLE, failed), FMDB_SUCCESS);
    Tolvcommon::ScopedTraceCapture traces;
    relay_->stall(kAtMost);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(inputer.addRecords(records, TABLE, failed), FMDB_DB_FAIL);
    const auto ms =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - t0).count();
    relay_->resume();
    EXPECT_EQ(failed.size(), 1000u);
    EXPECT_LT(ms, 3 * kDeadlineMs);
    // The attempts and their pauses are those of the inserter.
    EXPECT_EQ(sleeper_.pauses(), (std::vector<unsigned long>{1000, 1000}));
    // Each record's failure tells why, once.
    EXPECT_EQ(traces->count("_inserter fail,Csn:"), 1000);
    EXPECT_GE(traces->count("did not answer"), 1000);
    EXPECT_LE(traces->count("database error"), 1000 + 10);
}

// Pauses of the inserter long enough for the server to be tried again.
class ShortPauses {
  public:
    explicit ShortPauses(std::function<void()> atFirst = nullptr) {
        TolvCommonUtils::setSleeper([atFirst](unsigned long ms) {
            static std::atomic<int> pauses{0};
            if (atFirst && pauses++ == 0)
                atFirst();
            std::this_thread::sleep_for(
                milliseconds(std::min<unsigned long>(ms, kDeadlineMs + 100)));
        });
    }
    ~ShortPauses() { TolvCommonUtils::setSleeper(nullptr); }
};

TEST_F(InsertServerFaultTest, BatchBrokenAtAnyMomentNeverListsAStoredRecordAsFailed) {
    QNFMAlarmLogInputer inputer(TABLE);
    Tolvfm::AlmRecordPtrList records = makeAlarms(1, 1000), failed;
    // Their network elements are known: the batch's round is the only one.
    ASSERT_EQ(inputer.addRecords(records, TABLE, failed), FMDB_SUCCESS);
    ShortPauses pauses;
    long result = 0;
    const int moments = testsupport::breakAtManyMoments(
        *relay_, "BEGIN", 333, kAtMost,
        [&] {
            awaitServer();
            exec(std::string("delete from ") + TABLE);
            failed.clear();
            result = inputer.addRecords(records, TABLE, failed);
        },
        [&](const std::string& where) {
            const std::set<long> stored = storedOf(records);
            for (const auto& f : failed)
                EXPECT_FALSE(stored.count(f->getLogId())) << where << ": " << f->getLogId();
            // Every record is either stored or listed.
            EXPECT_EQ(stored.size() + failed.size(), records.size()) << where;
            if (result == FMDB_SUCCESS) {
                EXPECT_EQ(stored.size(), records.size()) << where;
            }
        });
    EXPECT_GT(moments, 7);
}

TEST_F(InsertServerFaultTest, BatchWhoseCommitCouldNotBeSettledIsFoundStored) {
    QNFMAlarmLogInputer inputer(TABLE);
    Tolvfm::AlmRecordPtrList records = makeAlarms(1, 1000), failed;
    ASSERT_EQ(inputer.addRecords(records, TABLE, failed), FMDB_SUCCESS);
    exec(std::string("delete from ") + TABLE);
    // The commit is done but its answer lost, and the server cannot be asked
    // until the inserter's first pause.
    relay_->loseAnswersAfter("COMMIT", kAtMost);
    relay_->holdNewConnections(true);
    ShortPauses pauses([this] { relay_->holdNewConnections(false); });
    EXPECT_EQ(inputer.addRecords(records, TABLE, failed), FMDB_SUCCESS);
    EXPECT_TRUE(relay_->fired());
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(storedOf(records).size(), records.size());
}

}  // namespace
