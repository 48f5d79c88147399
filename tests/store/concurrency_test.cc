// The service's load on many threads at once: writers storing batches into
// shared and separate tables with overlapping serial numbers, readers
// building indexes and reading records back, a deleter removing rows.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <sqlaccess/SQLAccess.h>
#include <trace/TraceCapture.h>

#include "CAlmDBProviderMgr.h"
#include "CFMDBUtil.h"
#include "QNFMAlarmLogInputer.h"
#include "QNFMAlarmLogQuery.h"
#include "store/read_test_support.h"
#include "support/SqlQueries.h"

namespace {

using readtest::ReadDbTest;
using Tolvfmdb::TBL_CUR_ALM;
using Tolvfmdb::TBL_EVENT_LOG;

const char* const COPY_TABLE = "tbl_conc_cur";
// Rows stored before the threads start and deleted while they run.
const long DELETED_FIRST = 900001;
const long DELETED_COUNT = 400;

// One writer: a range of serial numbers stored in calls of `batch` records.
struct Writer {
    std::string table;
    std::string log;  // provider and record kind
    long first;
    long count;
    long batch;
};

// Writers of one table overlap their neighbours, so the duplicate fallback
// (and, for the lone-record writer, the replace) runs while others write.
const Writer WRITERS[] = {
    {"tbl_cur_alm", TBL_CUR_ALM, 1, 300, 60},
    {"tbl_cur_alm", TBL_CUR_ALM, 151, 300, 75},
    {"tbl_cur_alm", TBL_CUR_ALM, 301, 300, 100},
    {"tbl_cur_alm", TBL_CUR_ALM, 451, 300, 1},
    {COPY_TABLE, TBL_CUR_ALM, 100001, 400, 80},
    {COPY_TABLE, TBL_CUR_ALM, 100201, 1200, 1200},  // chunks of 1000 and 200
    {"tbl_event_log", TBL_EVENT_LOG, 200001, 500, 50},
    {"tbl_event_log", TBL_EVENT_LOG, 200251, 500, 125},
};
const size_t WRITER_COUNT = sizeof(WRITERS) / sizeof(WRITERS[0]);

// Distinct serial numbers each table ends with.
const std::map<std::string, long> EXPECTED_ROWS = {
    {"tbl_cur_alm", 750}, {COPY_TABLE, 1400}, {"tbl_event_log", 750}};

bool writtenBy(const Writer& w, const std::string& table, long csn) {
    return w.table == table && csn >= w.first && csn < w.first + w.count;
}

// Run with the second dialect (1) and with the Oracle forms (2), whose batch
// inserts also size their large columns from the shared cache.
class ConcurrencyTest : public ReadDbTest, public ::testing::WithParamInterface<long> {
  protected:
    void SetUp() override {
        TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_TYPE, GetParam());
        ReadDbTest::SetUp();
        previousSink_ = Tolvcommon::TraceClient::Instance()->sink();
        Tolvcommon::TraceClient::Instance()->setSink(std::make_shared<Tolvcommon::CaptureSink>());
        createTable(TBL_CUR_ALM, TBL_CUR_ALM);
        createTable(COPY_TABLE, TBL_CUR_ALM);
        createTable(TBL_EVENT_LOG, TBL_EVENT_LOG);
        CAlmDBProviderMgr::instance()->Initialize({TBL_CUR_ALM, TBL_EVENT_LOG});
    }
    void TearDown() override {
        CAlmDBProviderMgr::Destroy();
        Tolvcommon::TraceClient::Instance()->setSink(previousSink_);
        ReadDbTest::TearDown();
        TolvSetting::Setting::instance()->removeParamValue(TolvSetting::keys::DB_TYPE);
    }

    static Tolvfm::AlmRecordPtrList recordsOf(long first, long count, const std::string& log) {
        Tolvfm::AlmRecordPtrList list;
        for (long csn = first; csn < first + count; ++csn) {
            list.emplace_back(new Tolvfm::AlmRecord_t(makeRecord(csn, log)));
        }
        return list;
    }

    long count(const std::string& sql) {
        std::unique_ptr<SAConnection> conn =
            SADataSource(testsupport::configFor(dir_ + "/alarms.db")).Connect();
        return testsupport::queryLong(conn.get(), sql);
    }

    // Every index entry is a serial number of the two tables, strictly rising;
    // every record read back of a written one is whole and as written.
    static void readWhileWriting(std::atomic<bool>& writing, std::atomic<long>& problems,
                                 std::atomic<long>& rounds) {
        QNFMAlarmLogQuery query(TBL_CUR_ALM);
        const std::list<Tolvfm::FieldSortItem_t> byCsn{
            Tolvfm::FieldSortItem_t(Tolvfm::SORT_ITEM_CSN)};
        do {
            std::deque<long> index;
            if (query.queryIndex(byCsn, Tolvfm::TargetConditionCode(), 0, {TBL_CUR_ALM, COPY_TABLE},
                                 index, nullptr) != FMDB_SUCCESS) {
                ++problems;
                continue;
            }
            if (!std::is_sorted(index.begin(), index.end()) ||
                std::adjacent_find(index.begin(), index.end()) != index.end()) {
                ++problems;
            }
            std::list<long> csns;
            for (long csn : index) {
                const bool known = (csn >= 1 && csn < 751) || (csn >= 100001 && csn < 101401) ||
                                   (csn >= DELETED_FIRST && csn < DELETED_FIRST + DELETED_COUNT);
                if (!known)
                    ++problems;
                if (csn < 100001 || csn >= DELETED_FIRST)
                    csns.push_back(csn);
            }
            std::list<Tolvfm::AlmRecord_t> records;
            if (query.getAlmsByCsns(csns, records, TBL_CUR_ALM) != FMDB_SUCCESS ||
                records.size() != csns.size()) {
                ++problems;
                continue;
            }
            for (const Tolvfm::AlmRecord_t& r : records) {
                // A row that the deleter took since the index was read comes
                // back as the bare placeholder; written rows never go away.
                if (r.getLogId() >= DELETED_FIRST && r.getFDN().empty())
                    continue;
                const Tolvfm::AlmRecord_t expected = makeRecord(r.getLogId(), TBL_CUR_ALM);
                if (r.getFDN() != expected.getFDN() ||
                    r.getExtendInfo() != expected.getExtendInfo() ||
                    r.getDevCsn() != expected.getDevCsn() ||
                    r.getPara(Tolvfm::AlmRecord_t::PARA_COUNT - 1) !=
                        expected.getPara(Tolvfm::AlmRecord_t::PARA_COUNT - 1)) {
                    ++problems;
                }
            }
            ++rounds;
        } while (writing.load());
    }

    std::shared_ptr<Tolvcommon::TraceSink> previousSink_;
};

TEST_P(ConcurrencyTest, WritersReadersAndDeleterKeepEveryRecordWhole) {
    TolvCommonUtils::ScopedRecordingSleeper sleeper;
    Tolvfm::AlmRecordPtrList doomed, notStored;
    doomed = recordsOf(DELETED_FIRST, DELETED_COUNT, TBL_CUR_ALM);
    ASSERT_EQ(QNFMAlarmLogInputer(TBL_CUR_ALM).addRecords(doomed, TBL_CUR_ALM, notStored),
              FMDB_SUCCESS);

    std::vector<Tolvfm::AlmRecordPtrList> failed(WRITER_COUNT);
    std::vector<long> results(WRITER_COUNT, FMDB_SUCCESS);
    std::atomic<bool> writing{true};
    std::atomic<long> readProblems{0}, readRounds{0}, deleted{0}, deleteFailures{0};
    std::vector<std::thread> writers, others;
    for (size_t w = 0; w < WRITER_COUNT; ++w) {
        writers.emplace_back([&, w] {
            const Writer& wr = WRITERS[w];
            QNFMAlarmLogInputer inputer(wr.log);
            for (long first = wr.first; first < wr.first + wr.count; first += wr.batch) {
                long r =
                    inputer.addRecords(recordsOf(first, wr.batch, wr.log), wr.table, failed[w]);
                if (r != FMDB_SUCCESS)
                    results[w] = r;
            }
        });
    }
    for (int reader = 0; reader < 2; ++reader) {
        others.emplace_back([&] { readWhileWriting(writing, readProblems, readRounds); });
    }
    others.emplace_back([&] {
        QNFMAlarmLogQuery events(TBL_EVENT_LOG);
        do {
            std::deque<long> index;
            if (events.queryIndex({}, Tolvfm::TargetConditionCode(), 0, {TBL_EVENT_LOG}, index,
                                  nullptr) != FMDB_SUCCESS ||
                !std::is_sorted(index.begin(), index.end())) {
                ++readProblems;
            }
        } while (writing.load());
    });
    others.emplace_back([&] {
        for (long first = DELETED_FIRST; first < DELETED_FIRST + DELETED_COUNT; first += 100) {
            std::set<long> keys;
            for (long csn = first; csn < first + 100; ++csn) keys.insert(csn);
            long n = 0;
            if (Tolvfmdb::CFMDBUtil::deleteSpecialRecordByCsnSeq(keys, TBL_CUR_ALM, n, "Csn") !=
                FMDB_SUCCESS)
                ++deleteFailures;
            deleted += n;
        }
    });
    for (std::thread& t : writers) t.join();
    writing = false;
    for (std::thread& t : others) t.join();

    EXPECT_EQ(readProblems.load(), 0);
    EXPECT_GT(readRounds.load(), 0);
    EXPECT_EQ(deleteFailures.load(), 0);
    EXPECT_EQ(deleted.load(), DELETED_COUNT);

    // A record goes to the failed list only as the duplicate of one that
    // another writer stored: of every serial number exactly one batch write
    // wins, and a lone record replaces the stored row instead of failing.
    std::map<std::pair<std::string, long>, long> stored;
    for (size_t w = 0; w < WRITER_COUNT; ++w) {
        const Writer& wr = WRITERS[w];
        std::multiset<long> lost;
        for (const auto& r : failed[w]) lost.insert(r->getLogId());
        EXPECT_EQ(results[w], failed[w].empty() ? FMDB_SUCCESS : FMDB_DB_FAIL) << "writer " << w;
        for (long csn = wr.first; csn < wr.first + wr.count; ++csn) {
            const long lostCount = static_cast<long>(lost.count(csn));
            EXPECT_LE(lostCount, 1) << "writer " << w << " csn " << csn;
            bool shared = false;
            for (size_t o = 0; o < WRITER_COUNT; ++o) {
                shared = shared || (o != w && writtenBy(WRITERS[o], wr.table, csn));
            }
            if (!shared || wr.batch == 1) {
                EXPECT_EQ(lostCount, 0) << "writer " << w << " csn " << csn;
            }
            stored[{wr.table, csn}] += 1 - lostCount;
        }
    }
    for (const auto& entry : stored) {
        const bool byLoneWriter = writtenBy(WRITERS[3], entry.first.first, entry.first.second);
        if (!byLoneWriter) {
            EXPECT_EQ(entry.second, 1) << entry.first.first << " csn " << entry.first.second;
        }
    }

    for (const auto& expected : EXPECTED_ROWS) {
        EXPECT_EQ(count("select count(*) from " + expected.first), expected.second)
            << expected.first;
        EXPECT_EQ(count("select count(distinct Csn) from " + expected.first), expected.second);
    }

    // Every stored row reads back as written.
    for (const Writer& table : {WRITERS[0], WRITERS[4], WRITERS[6]}) {
        std::list<long> csns;
        for (const auto& entry : stored) {
            if (entry.first.first == table.table)
                csns.push_back(entry.first.second);
        }
        std::list<Tolvfm::AlmRecord_t> records;
        ASSERT_EQ(QNFMAlarmLogQuery(table.log).getAlmsByCsns(csns, records, table.table),
                  FMDB_SUCCESS);
        ASSERT_EQ(records.size(), csns.size());
        for (const Tolvfm::AlmRecord_t& r : records) {
            readtest::expectSameRecord(r, makeRecord(r.getLogId(), table.log));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, ConcurrencyTest, ::testing::Values(1L, 2L));

}  // namespace
