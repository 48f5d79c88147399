// The table reader and selector: blocks of 200 rows through getAlarm and
// getBatchAlarm, a failed fetch, selected columns, masked alarms, presets.
#include <memory>

#include <dbcommon/BulkHelpers.h>
#include <trace/TraceCapture.h>

#include "QNFMAlarmLogTableReader.h"
#include "QNFMAlarmLogTableSelector.h"
#include "read_test_support.h"
#include "store/QNFMAlarmLogRecordInit.h"

namespace readtest {
namespace {

// Checks the table reader and selector against rows stored beforehand, both one record at a time
// and in blocks. The fixture makes a fresh current-alarm table and takes a pooled connection,
// which the selector or reader built in a test body then uses. Stored records come from
// makeRecords, so a test knows the order and content to expect, and -1 marks the point where
// nothing more can be read. Other tests cover partial column lists, the return of a field binder
// manager to its pool, marks on cleared masked alarms, and SQL text that is built but not run.
class ReadReaderTest : public ReadDbTest {
  protected:
    void SetUp() override {
        ReadDbTest::SetUp();
        createTable(Tolvfmdb::TBL_CUR_ALM, Tolvfmdb::TBL_CUR_ALM);
        // The pool comes from the Init call in ReadDbTest::SetUp, so the base SetUp has to run
        // before this line.
        holder_.reset(new FMAutoTransaction(Tolvfmdb::CDBMaintain::instance()->GetDBPool(), 5000));
        conn_ = holder_->getConn();
        ASSERT_NE(conn_.ptr(), nullptr);
    }
    // Undoes SetUp in reverse: the connection goes first, then its holder, and both are gone
    // before the base class shuts the pool down.
    void TearDown() override {
        conn_.release();
        holder_.reset();
        ReadDbTest::TearDown();
    }
    // A reader over every column of the current-alarm table.
    QNFMAlarmLogTableReader* allColumns(SABulkReaderHelper& bulk,
                                        std::unique_ptr<QNFMAlarmLogTableSelector>& sel) {
        sel.reset(
            new QNFMAlarmLogTableSelector(&bulk, Tolvfmdb::TBL_CUR_ALM, Tolvfmdb::TBL_CUR_ALM));
        // The caller owns the result. The tests wrap it in a unique_ptr declared after bulk and
        // sel, so the reader is destroyed before the two objects it was built from.
        return sel->bulkReader(*conn_.ptr());
    }

    std::unique_ptr<FMAutoTransaction> holder_;
    SAPooledConnection conn_;
};

// The parameter is the number of rows stored before reading.
class ReadReaderRowsTest : public ReadReaderTest, public ::testing::WithParamInterface<long> {};

// One record object is reused for all rows, so a member left over from the row before would show
// up in expectSameRecord. With 450 rows the loop crosses the block ends at 200 and 400.
TEST_P(ReadReaderRowsTest, GetAlarmHandsOutEveryRowThenEnds) {
    const long rows = GetParam();
    std::vector<Tolvfm::AlmRecord_t> stored = makeRecords(1, rows, Tolvfmdb::TBL_CUR_ALM);
    store(Tolvfmdb::TBL_CUR_ALM, Tolvfmdb::TBL_CUR_ALM, stored);
    SABulkReaderHelper bulk;
    std::unique_ptr<QNFMAlarmLogTableSelector> sel;
    std::unique_ptr<QNFMAlarmLogTableReader> reader(allColumns(bulk, sel));
    Tolvfm::AlmRecord_t r;
    for (long i = 0; i < rows; ++i) {
        ASSERT_EQ(reader->getAlarm(r, false), 0) << "row " << i;
        expectSameRecord(r, stored[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(reader->getAlarm(r, false), -1);
    // Asking again after the end must give the same answer, not start over or fail.
    EXPECT_EQ(reader->getAlarm(r, false), -1);
    // Running out of rows is not an error: the reader stays valid, which is how a caller tells the
    // end from a failed fetch.
    EXPECT_TRUE(reader->isReaderValid());
}

TEST_P(ReadReaderRowsTest, GetBatchAlarmHandsOutBlocksOf200) {
    const long rows = GetParam();
    store(Tolvfmdb::TBL_CUR_ALM, Tolvfmdb::TBL_CUR_ALM,
          makeRecords(1, rows, Tolvfmdb::TBL_CUR_ALM));
    SABulkReaderHelper bulk;
    std::unique_ptr<QNFMAlarmLogTableSelector> sel;
    std::unique_ptr<QNFMAlarmLogTableReader> reader(allColumns(bulk, sel));
    long seen = 0;
    for (;;) {
        std::list<Tolvfm::AlmRecord_t> block;
        long r = reader->getBatchAlarm(block);
        // The end is reported by -1 with an empty list. For 200 rows the second call must already
        // do this, not return 0 with an empty block.
        if (r != 0) {
            EXPECT_EQ(r, -1);
            EXPECT_TRUE(block.empty());
            break;
        }
        // For 450 rows the blocks hold 200, 200 and 50; for 57 rows there is a single block of 57.
        long expected = std::min(200L, rows - seen);
        ASSERT_EQ(static_cast<long>(block.size()), expected);
        // Serial numbers start at 1 and rise by one, so the counter is also the expected number of
        // the next row, across block ends too.
        for (const Tolvfm::AlmRecord_t& rec : block) EXPECT_EQ(rec.getLogId(), ++seen);
    }
    EXPECT_EQ(seen, rows);
    EXPECT_TRUE(reader->isReaderValid());
}

// An empty table, a part block, exactly one full block, and two full blocks with 50 rows left
// over.
INSTANTIATE_TEST_SUITE_P(ReadRows, ReadReaderRowsTest, ::testing::Values(0L, 57L, 200L, 450L));

TEST_F(ReadReaderTest, FailedFetchEndsTheRowsAndMakesTheReaderInvalid) {
    store(Tolvfmdb::TBL_CUR_ALM, Tolvfmdb::TBL_CUR_ALM, makeRecords(1, 10, Tolvfmdb::TBL_CUR_ALM));
    // Set after the rows are stored, so ten rows are there to read and the empty result below can
    // come only from the failure.
    sqlaccess::testhooks::failStatement("from tbl_cur_alm", 1, 1555, "disk I/O error");
    SABulkReaderHelper bulk;
    std::unique_ptr<QNFMAlarmLogTableSelector> sel;
    std::unique_ptr<QNFMAlarmLogTableReader> reader(allColumns(bulk, sel));
    std::list<Tolvfm::AlmRecord_t> block;
    EXPECT_EQ(reader->getBatchAlarm(block), -1);
    EXPECT_TRUE(block.empty());
    // The return value is -1 here just as at a normal end; the validity flag alone tells the two
    // apart.
    EXPECT_FALSE(reader->isReaderValid());
}

TEST_F(ReadReaderTest, SelectedColumnsFillOnlyTheirMembers) {
    std::vector<Tolvfm::AlmRecord_t> stored = makeRecords(1, 3, Tolvfmdb::TBL_CUR_ALM);
    store(Tolvfmdb::TBL_CUR_ALM, Tolvfmdb::TBL_CUR_ALM, stored);
    // Set up by hand instead of through a selector: the fields added here and the column list
    // given to the reader name the same columns in the same order.
    SABulkReaderHelper bulk(conn_.ptr());
    bulk.addField("Csn", Tolvfmdb::TBL_CUR_ALM);
    bulk.addField("DevCsn", Tolvfmdb::TBL_CUR_ALM);
    bulk.addTable(Tolvfmdb::TBL_CUR_ALM);
    QNFMAlarmLogTableReader reader(Tolvfmdb::TBL_CUR_ALM, &bulk, {"Csn", "DevCsn"});
    Tolvfm::AlmRecord_t r;
    // Markers in members whose columns are not selected. They must still be there after each of
    // the three reads into this same record.
    r.setAlarmId(77);
    r.setExtendInfo("kept");
    for (const Tolvfm::AlmRecord_t& s : stored) {
        ASSERT_EQ(reader.getAlarm(r, true), 0);
        EXPECT_EQ(r.getLogId(), s.getLogId());
        EXPECT_EQ(r.getDevCsn(), s.getDevCsn());
        EXPECT_EQ(r.getAlarmId(), 77);
        EXPECT_EQ(r.getExtendInfo(), "kept");
        // Integer FDNs kept: no FDN column was read, so no identifier either.
        EXPECT_EQ(r.getIntFDN(), -1);
        EXPECT_EQ(r.getIntNEFDN(), -1);
        EXPECT_EQ(r.getIntLinkFDN(), -1);
    }
    EXPECT_EQ(reader.getAlarm(r, true), -1);
}

TEST_F(ReadReaderTest, UnknownSelectedColumnMakesTheReaderReadNothing) {
    store(Tolvfmdb::TBL_CUR_ALM, Tolvfmdb::TBL_CUR_ALM, makeRecords(1, 3, Tolvfmdb::TBL_CUR_ALM));
    SABulkReaderHelper bulk(conn_.ptr());
    for (const char* c : {"Csn", "NoSuchColumn", "DevCsn"}) bulk.addField(c, "");
    bulk.addTable(Tolvfmdb::TBL_CUR_ALM);
    QNFMAlarmLogTableReader reader(Tolvfmdb::TBL_CUR_ALM, &bulk, {"Csn", "NoSuchColumn", "DevCsn"});
    // The unknown name stands between two good ones and still spoils the whole reader, at
    // construction and before a row is asked for.
    EXPECT_FALSE(reader.isReaderValid());
    Tolvfm::AlmRecord_t r;
    EXPECT_EQ(reader.getAlarm(r, true), -1);
    // Stored serial numbers start at 1, so 0 shows that the record was not filled.
    EXPECT_EQ(r.getLogId(), 0);
}

TEST_F(ReadReaderTest, ReaderGivesItsManagerBackWithoutSelection) {
    const std::string leftSelection =
        "QNFMAlarmLogFieldBinderManagerPool::releaseFieldBinderManager, manager of log "
        "tbl_cur_alm given back with ";
    // Capturing starts before the reader exists, because the trace looked for would be written
    // when the reader is destroyed.
    Tolvcommon::ScopedTraceCapture traces;
    {
        SABulkReaderHelper bulk(conn_.ptr());
        bulk.addField("Csn", "");
        bulk.addTable(Tolvfmdb::TBL_CUR_ALM);
        // The same column twice, in other letter cases than the field name. The manager goes back
        // to the pool when the reader leaves this block.
        QNFMAlarmLogTableReader reader(Tolvfmdb::TBL_CUR_ALM, &bulk, {"csn", "CSN"});
    }
    // The reader emptied its selection itself: the pool found none to empty.
    EXPECT_FALSE(traces->contains(leftSelection));
    QNFMAlarmLogFieldBinderManager* m =
        QNFMAlarmLogFieldBinderManagerPool::aquireFieldBinderManager(Tolvfmdb::TBL_CUR_ALM, 200);
    EXPECT_EQ(m->getSelectedCount(), 0);
    // A holder that leaves one is traced, and the next holder reads every column.
    m->setSelectField({"Csn"});
    QNFMAlarmLogFieldBinderManagerPool::releaseFieldBinderManager(m);
    EXPECT_TRUE(traces->hasExact(leftSelection + "1 selected columns", 5));
    m = QNFMAlarmLogFieldBinderManagerPool::aquireFieldBinderManager(Tolvfmdb::TBL_CUR_ALM, 200);
    EXPECT_EQ(m->getSelectedCount(), 0);
    QNFMAlarmLogFieldBinderManagerPool::releaseFieldBinderManager(m);
}

TEST_F(ReadReaderTest, MaskedAlarmBatchMarksOnlyClearedRecords) {
    createTable(Tolvfmdb::TBL_MASK_ALM, Tolvfmdb::TBL_MASK_ALM);
    std::vector<Tolvfm::AlmRecord_t> stored = makeRecords(1, 6, Tolvfmdb::TBL_MASK_ALM);
    store(Tolvfmdb::TBL_MASK_ALM, Tolvfmdb::TBL_MASK_ALM, stored);
    SABulkReaderHelper bulk;
    QNFMAlarmLogTableSelector sel(&bulk, Tolvfmdb::TBL_MASK_ALM, Tolvfmdb::TBL_MASK_ALM);
    std::unique_ptr<QNFMAlarmLogTableReader> reader(sel.bulkReader(*conn_.ptr()));
    std::list<Tolvfm::AlmRecord_t> block;
    ASSERT_EQ(reader->getBatchAlarm(block), 0);
    ASSERT_EQ(block.size(), stored.size());
    size_t i = 0;
    for (const Tolvfm::AlmRecord_t& r : block) {
        const Tolvfm::AlmRecord_t& s = stored[i++];
        // Odd serial numbers are the cleared ones. Csn 3 is stored with clear operator 3 and clear
        // type 0 and must come back with -2 and 1, while Csn 2 keeps its 2 and 2.
        if (s.getIsCleared() == 1) {
            EXPECT_EQ(r.getClearOperator(), -2) << r.getLogId();
            EXPECT_EQ(r.getClearType(), 1) << r.getLogId();
        } else {
            EXPECT_EQ(r.getClearOperator(), s.getClearOperator()) << r.getLogId();
            EXPECT_EQ(r.getClearType(), s.getClearType()) << r.getLogId();
        }
    }
}

TEST_F(ReadReaderTest, MaskedClearTypeDoesNotReachTheNextRecordWithoutItsColumn) {
    // Only the flags are read, so nothing but the reset restores the marks.
    createTable(Tolvfmdb::TBL_MASK_ALM, Tolvfmdb::TBL_MASK_ALM);
    // Cleared and uncleared rows alternate from Csn 1 on, so records 2 and 4 each follow a marked
    // one and would show marks left behind.
    store(Tolvfmdb::TBL_MASK_ALM, Tolvfmdb::TBL_MASK_ALM,
          makeRecords(1, 4, Tolvfmdb::TBL_MASK_ALM));
    SABulkReaderHelper bulk(conn_.ptr());
    bulk.addField("Csn", "");
    bulk.addField("IsCleared", "");
    bulk.addTable(Tolvfmdb::TBL_MASK_ALM);
    QNFMAlarmLogTableReader reader(Tolvfmdb::TBL_MASK_ALM, &bulk, {"Csn", "IsCleared"});
    std::list<Tolvfm::AlmRecord_t> block;
    ASSERT_EQ(reader.getBatchAlarm(block), 0);
    ASSERT_EQ(block.size(), 4u);
    // Taken from a new record of the same log, so the test follows the constructor's default and
    // does not repeat its value.
    const long fresh = Tolvfm::AlmRecord_t(Tolvfmdb::TBL_MASK_ALM).getClearType();
    for (const Tolvfm::AlmRecord_t& r : block) {
        bool cleared = r.getIsCleared() == 1;
        EXPECT_EQ(r.getClearOperator(), cleared ? -2 : 0) << r.getLogId();
        EXPECT_EQ(r.getClearType(), cleared ? 1 : fresh) << r.getLogId();
    }
}

TEST_F(ReadReaderTest, TwoTableSelectorTakesListColumnsFromTheListTable) {
    SABulkReaderHelper bulk;
    // No table named a or b is created: the test looks only at the SQL text the selector puts into
    // the helper.
    QNFMAlarmLogTableSelector sel(&bulk, Tolvfmdb::TBL_CUR_ALM, "a", "b");
    const std::string sql = bulk.getSqlStatememt();
    for (const char* part :
         {"b.Csn", "b.ListID", "b.OccurCount", "a.Cat", "a.DevCsn", " from a, b", "a.Csn= b.Csn"}) {
        EXPECT_NE(sql.find(part), std::string::npos) << part << " in " << sql;
    }
    // Csn must be selected from b alone. The comma in the pattern keeps the join condition "a.Csn=
    // b.Csn" from matching.
    EXPECT_EQ(sql.find("a.Csn,"), std::string::npos) << sql;
}

TEST_F(ReadReaderTest, TableOnlySelectorAddsNoColumn) {
    SABulkReaderHelper bulk;
    // This constructor takes the table name first. Csn, added by the test, must then be the whole
    // select list.
    QNFMAlarmLogTableSelector sel("tbl_cur_alm", &bulk);
    bulk.addField("Csn", "");
    sel.where("Csn > 5");
    const std::string sql = bulk.getSqlStatememt();
    EXPECT_NE(sql.find("select Csn from tbl_cur_alm"), std::string::npos) << sql;
    EXPECT_NE(sql.find("Csn > 5"), std::string::npos) << sql;
}

// Presets go by the complete table name: tbl_alm_log gets category 1 and both flags, while
// tbl_alm_log_2, which merely begins the same way, stays at 0 throughout.
TEST(ReadRecordInitTest, PresetsByTableName) {
    struct Case {
        const char* table;
        char category, cleared, confirmed;
    } cases[] = {
        {"tbl_alm_log", 1, 1, 1},
        {"tbl_event_log", 3, 0, 0},
        {"tbl_cur_alm", 0, 0, 0},
        {"tbl_alm_log_2", 0, 0, 0},
    };
    for (const Case& c : cases) {
        Tolvfm::AlmRecord_t r;
        initAlmRecordByTableName(r, c.table);
        EXPECT_EQ(r.getCategory(), c.category) << c.table;
        EXPECT_EQ(r.getIsCleared(), c.cleared) << c.table;
        EXPECT_EQ(r.getIsConfirmed(), c.confirmed) << c.table;
    }
}

}  // namespace
}  // namespace readtest
