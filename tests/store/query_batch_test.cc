// Batch reads of a whole alarm table through the reader that setQueryBatch
// hands out, and reads whose fetch fails part way.
#include <functional>
#include <map>
#include <memory>

#include <trace/TraceCapture.h>

#include "QNFMAlarmLogTableReader.h"
#include "query_test_support.h"

namespace querytest {
namespace {

class QueryBatchTest : public QueryTest {};

TEST_P(QueryBatchTest, WalkGivesBlocksOf200ThenEnds) {
    std::vector<AlmRecord_t> stored = fill(1, 450);
    QNFMAlarmLogQuery q(CUR);
    QNFMAlarmLogTableReader* reader = nullptr;
    ASSERT_EQ(q.setQueryBatch(reader, CUR), FMDB_SUCCESS);
    std::unique_ptr<QNFMAlarmLogTableReader> owned(reader);
    Records block{AlmRecord_t(CUR)};
    std::list<long> seen;
    for (size_t expected : {200u, 200u, 50u}) {
        ASSERT_EQ(q.queryBatch(reader, block), 0);
        ASSERT_EQ(block.size(), expected);
        for (const AlmRecord_t& r : block) {
            readtest::expectSameRecord(r, stored[r.getLogId() - 1]);
            seen.push_back(r.getLogId());
        }
    }
    EXPECT_EQ(seen, range(1, 450));
    for (int i = 0; i < 2; ++i) {
        block.assign(3, AlmRecord_t(CUR));
        EXPECT_EQ(q.queryBatch(reader, block), -1);
        EXPECT_TRUE(block.empty());
    }
}

TEST_P(QueryBatchTest, ReaderHoldsItsConnectionUntilDeleted) {
    fill(1, 10);
    reopenPool(1, 100);
    QNFMAlarmLogQuery q(CUR);
    QNFMAlarmLogTableReader* reader = nullptr;
    ASSERT_EQ(q.setQueryBatch(reader, CUR), FMDB_SUCCESS);
    // The only connection is the reader's.
    EXPECT_EQ(q.getNeedDumpCount(CUR, "1 = 1"), FMDB_NO_CONNECTION);
    Records block;
    ASSERT_EQ(q.queryBatch(reader, block), 0);
    EXPECT_EQ(block.size(), 10u);
    // Deleted through the base class, it gives the connection back.
    delete reader;
    EXPECT_EQ(q.getNeedDumpCount(CUR, "1 = 1"), 10);
}

TEST_P(QueryBatchTest, ConditionBatchesFilterOrTakeTheBlock) {
    fill(1, 450);
    TargetConditionCode levelTwo;
    ASSERT_TRUE(levelTwo.addCondition("AlmLevel", TargetConditionCode::OP_EQ, 2));
    // Levels are 1 + csn % 4.
    std::list<long> matching;
    for (long c = 1; c <= 450; ++c) {
        if (c % 4 == 1)
            matching.push_back(c);
    }
    QNFMAlarmLogQuery q(CUR);
    for (long flag : {0L, 1L}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        // The list form: flag 0 appends matching records and never empties the
        // list between blocks; any other flag makes the list the block.
        {
            QNFMAlarmLogTableReader* reader = nullptr;
            ASSERT_EQ(q.setQueryBatch(reader, CUR), FMDB_SUCCESS);
            std::unique_ptr<QNFMAlarmLogTableReader> owned(reader);
            Records records;
            std::list<long> sizes;
            while (q.queryByCondBatch(reader, levelTwo, records, flag) == 0) {
                sizes.push_back(records.size());
                if (flag == 0) {
                    std::list<long> head(matching.begin(),
                                         std::next(matching.begin(), records.size()));
                    EXPECT_EQ(csnsOf(records), head);
                }
            }
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(sizes, flag == 0 ? (std::list<long>{50, 100, 113})
                                       : (std::list<long>{200, 200, 50}));
        }
        // The serial-number form: the records of each block that stay, and
        // their serial numbers in the same order, appended over the walk.
        {
            QNFMAlarmLogTableReader* reader = nullptr;
            ASSERT_EQ(q.setQueryBatch(reader, CUR), FMDB_SUCCESS);
            std::unique_ptr<QNFMAlarmLogTableReader> owned(reader);
            std::list<long> csns{-7}, kept;
            Records records;
            while (q.queryByCondBatch(reader, levelTwo, records, csns, flag) == 0) {
                std::list<long> block = csnsOf(records);
                kept.splice(kept.end(), block);
                records.clear();
            }
            EXPECT_TRUE(records.empty());
            EXPECT_TRUE(csns.empty());  // the end empties both lists
            EXPECT_EQ(kept, flag == 0 ? matching : range(1, 450));
        }
    }
    // The plain form hands out the blocks.
    QNFMAlarmLogTableReader* reader = nullptr;
    ASSERT_EQ(q.setQueryBatch(reader, CUR), FMDB_SUCCESS);
    std::unique_ptr<QNFMAlarmLogTableReader> owned(reader);
    Records records;
    ASSERT_EQ(q.queryByCondBatch(reader, records), 0);
    EXPECT_EQ(csnsOf(records), range(1, 200));
}

TEST_P(QueryBatchTest, NullReaderIsABadArgumentTouchingNothing) {
    QNFMAlarmLogQuery q(CUR);
    TargetConditionCode filter;
    Records records{AlmRecord_t(CUR)};
    std::list<long> csns{4};
    EXPECT_EQ(q.queryBatch(nullptr, records), FMDB_PARAM_ERROR);
    EXPECT_EQ(q.queryByCondBatch(nullptr, filter, records, 0), FMDB_PARAM_ERROR);
    EXPECT_EQ(q.queryByCondBatch(nullptr, filter, records, csns, 1), FMDB_PARAM_ERROR);
    EXPECT_EQ(q.queryByCondBatch(nullptr, records), FMDB_PARAM_ERROR);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(csns, std::list<long>{4});
}

TEST_P(QueryBatchTest, NoConnectionForTheReader) {
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    QNFMAlarmLogQuery q(CUR);
    QNFMAlarmLogTableReader* reader = nullptr;
    EXPECT_EQ(q.setQueryBatch(reader, CUR), FMDB_NO_CONNECTION);
    EXPECT_EQ(reader, nullptr);
}

// Every read over the view whose rows fail after serial number 300: a failed
// fetch is 35910, never the end of the rows, and no part of the rows is
// handed out as the answer.
TEST_P(QueryBatchTest, FetchFailingMidWalkIsAFailureNotTheEnd) {
    fill(1, 450);
    QNFMAlarmLogQuery q(CUR);
    TargetConditionCode filter;
    typedef std::function<long(QNFMAlarmLogTableReader*, Records&)> BatchCall;
    const BatchCall batchCalls[] = {
        [&](QNFMAlarmLogTableReader* r, Records& out) { return q.queryBatch(r, out); },
        [&](QNFMAlarmLogTableReader* r, Records& out) {
            return q.queryByCondBatch(r, filter, out, 1);
        },
        [&](QNFMAlarmLogTableReader* r, Records& out) {
            std::list<long> csns;
            out.clear();
            long code = q.queryByCondBatch(r, filter, out, csns, 0);
            EXPECT_EQ(csns.size(), out.size());
            return code;
        },
        [&](QNFMAlarmLogTableReader* r, Records& out) {
            out.clear();
            return q.queryByCondBatch(r, out);
        },
    };
    int n = 0;
    for (const BatchCall& call : batchCalls) {
        SCOPED_TRACE("batch call " + std::to_string(n++));
        QNFMAlarmLogTableReader* reader = nullptr;
        ASSERT_EQ(q.setQueryBatch(reader, FAILING_VIEW), FMDB_SUCCESS);
        std::unique_ptr<QNFMAlarmLogTableReader> owned(reader);
        Records block;
        // PostgreSQL reads a query's rows whole: the failure comes with them.
        if (!testsupport::onPostgres()) {
            ASSERT_EQ(call(reader, block), 0);
            EXPECT_EQ(block.size(), 200u);
        }
        EXPECT_EQ(call(reader, block), FMDB_DB_ERROR);
        EXPECT_TRUE(block.empty());
        EXPECT_EQ(call(reader, block), FMDB_DB_ERROR);
    }

    Records records{AlmRecord_t(CUR)};
    EXPECT_EQ(q.queryByCond({}, FAILING_VIEW, "1 = 1", records), FMDB_DB_ERROR);
    EXPECT_EQ(records.size(), 1u);

    std::list<long> devCsns;
    for (long c = 1; c <= 450; ++c) devCsns.push_back(c * 10 + 1);  // makeRecord's DevCsn
    std::map<long, AlmRecord_t> byDev;
    EXPECT_EQ(q.getAlarmsByDevCsns("NE=1", devCsns, byDev, FAILING_VIEW), FMDB_DB_ERROR);

    {
        std::list<long> csns{9};
        Tolvcommon::ScopedTraceCapture cap({5});
        EXPECT_EQ(q.getLogIdsByLocation("", {}, "slot", csns, FAILING_VIEW), FMDB_QUERY_FAIL);
        EXPECT_EQ(csns, std::list<long>{9});
        EXPECT_TRUE(cap->hasExact("QNFMAlarmLogQuery::getLogIdsByLocation", 5));
        EXPECT_TRUE(cap->contains("QNFMAlarmLogQuery::getLogIdsByLocation: database error", 5));
    }
}

// Readers that fill in FDN texts while they hold their pooled connection.
struct HoldingReader {
    const char* name;
    std::function<long(QNFMAlarmLogQuery&, Records&)> read;
};

const HoldingReader HOLDING_READERS[] = {
    {"batch reader",
     [](QNFMAlarmLogQuery& q, Records& out) {
         QNFMAlarmLogTableReader* reader = nullptr;
         long r = q.setQueryBatch(reader, CUR);
         std::unique_ptr<QNFMAlarmLogTableReader> owned(reader);
         if (r != FMDB_SUCCESS)
             return r;
         return q.queryBatch(reader, out) == 0 ? long{FMDB_SUCCESS} : long{FMDB_DB_ERROR};
     }},
    {"queryByCond",
     [](QNFMAlarmLogQuery& q, Records& out) { return q.queryByCond({}, CUR, "1 = 1", out); }},
    {"getAlarmsByDevCsns",
     [](QNFMAlarmLogQuery& q, Records& out) {
         std::list<long> devCsns;
         for (long c = 1; c <= 30; ++c) devCsns.push_back(c * 10 + 1);  // makeRecord's DevCsn
         std::map<long, AlmRecord_t> byDev;
         long r = q.getAlarmsByDevCsns("NE=1", devCsns, byDev, CUR);
         for (auto& entry : byDev) out.push_back(entry.second);
         return r;
     }},
};

TEST_P(QueryBatchTest, ReaderOnTheOnlyConnectionGetsTheFdnTextsTheCacheLacks) {
    const std::vector<AlmRecord_t> stored = fill(1, 30);
    for (const HoldingReader& holding : HOLDING_READERS) {
        SCOPED_TRACE(holding.name);
        // A new pool empties the FDN cache; its time-out is one no reader waits
        // out, so a second pooled connection asked for would mean 30 s and no texts.
        reopenPool(1, 30000);
        QNFMAlarmLogQuery q(CUR);
        Records read;
        ASSERT_EQ(holding.read(q, read), FMDB_SUCCESS);
        ASSERT_FALSE(read.empty());
        for (const AlmRecord_t& r : read) readtest::expectSameRecord(r, stored[r.getLogId() - 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, QueryBatchTest, ::testing::Values(1L, 2L));

}  // namespace
}  // namespace querytest
