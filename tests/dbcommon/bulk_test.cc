// Column-wise bulk reader and inserters on a real database.
#include <gtest/gtest.h>

#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"

namespace {

// Writes rows from plain arrays into a table and reads them back in blocks, checking column order,
// nulls and failures. The fixture creates the table and takes one pooled connection, which the
// helpers under test share, and fill() supplies rows through the bulk inserter. An array is handed
// over once with addBuffer(), after which execute() or fetch() moves the values of many rows
// through it, so the arrays must live as long as the helper is used.
class BulkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.exec("create table tbl_bulk (Csn INTEGER NOT NULL, Name VARCHAR(32), Level SMALLINT)");
        conn_ = db_.pool()->getConn(std::chrono::milliseconds(2000));
        ASSERT_NE(conn_.ptr(), nullptr);
    }
    // Writes n rows: Csn = 2^32 + i, Name "n<i>" (NULL for every third), Level i % 5.
    void fill(long n) {
        std::vector<long> csn(n), level(n);
        std::vector<std::string> name(n);
        for (long i = 0; i < n; ++i) {
            // Starting at 2^32 makes every key too large for 32 bits, so a value cut short on the
            // way would show.
            csn[i] = (1L << 32) + i;
            name[i] = "n" + std::to_string(i);
            level[i] = i % 5;
        }
        SABulkInserterHelper ins(conn_.ptr(), "tbl_bulk");
        // Buffers carry no column names: their order must be that of the table, Csn, Name, Level.
        ins.addBuffer(csn.data(), n);
        ins.addBuffer(name.data(), n);
        ins.addBuffer(level.data(), n);
        EXPECT_EQ(ins.execute(n), n);
        // 4294967296 is 2^32, so the expression gives i % 3, and rows 2, 5, 8 and so on lose their
        // name.
        db_.exec("update tbl_bulk set Name = NULL where (Csn - 4294967296) % 3 = 2");
    }
    // Declared before conn_, so the connection is destroyed, and thereby given back, before the
    // database.
    TempDatabase db_;
    SAPooledConnection conn_;
};

TEST_F(BulkTest, ReaderFillsBuffersInFieldOrderBlockByBlock) {
    fill(450);
    SABulkReaderHelper reader;
    reader.setConnection(conn_.ptr());
    reader.addTable("tbl_bulk");
    // Name comes before Csn, the reverse of the table, so the test can tell field order from table
    // order. The buffers below must follow the same order.
    reader.addField("Name", "tbl_bulk");
    reader.addField("Csn", "tbl_bulk");
    reader.AddCondition(SAString("tbl_bulk.Level <> 4"));
    reader.addOrderBy("tbl_bulk.Csn");
    EXPECT_EQ(reader.getSqlStatememt(),
              "select tbl_bulk.Name, tbl_bulk.Csn from tbl_bulk where (tbl_bulk.Level <> 4) order "
              "by tbl_bulk.Csn");
    std::string names[200];
    long csns[200];
    reader.addBuffer(names, 200);
    reader.addBuffer(csns, 200);
    std::vector<long> blocks;
    std::vector<long> all;
    long n;
    while ((n = reader.fetch()) > 0) {
        blocks.push_back(n);
        for (long i = 0; i < n; ++i) {
            long k = csns[i] - (1L << 32);
            all.push_back(k);
            // A NULL name arrives as an empty string, also where the array still holds a name from
            // the block before.
            EXPECT_EQ(names[i], k % 3 == 2 ? "" : "n" + std::to_string(k)) << k;
        }
    }
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(reader.isValid());
    // Of 450 rows the condition drops the 90 with Level 4, which leaves 360: one full block of 200
    // and a rest of 160. The last one kept is 448, as 449 % 5 is 4.
    EXPECT_EQ(blocks, (std::vector<long>{200, 160}));
    ASSERT_EQ(all.size(), 360u);
    EXPECT_EQ(all.front(), 0);
    EXPECT_EQ(all.back(), 448);
    // Reading past the end gives 0 again, not the -1 of a failure.
    EXPECT_EQ(reader.fetch(), 0);
}

TEST_F(BulkTest, FailedFetchMakesTheReaderInvalid) {
    fill(10);
    Tolvcommon::ScopedTraceCapture cap({5});
    // Each case breaks one thing: the database rejects the statement, or two buffers stand against
    // a single field.
    const struct {
        const char* name;
        bool extraBuffer;
        bool inject;
    } cases[] = {{"statement fails", false, true}, {"buffers do not match fields", true, false}};
    for (const auto& c : cases) {
        SABulkReaderHelper reader(conn_.ptr());
        reader.addTable("tbl_bulk");
        reader.addField("Csn", "tbl_bulk");
        long csns[4];
        reader.addBuffer(csns, 4);
        if (c.extraBuffer)
            reader.addBuffer(csns, 4);
        if (c.inject)
            sqlaccess::testhooks::failStatement("select tbl_bulk.Csn", 1, 1205, "lost");
        EXPECT_EQ(reader.fetch(), -1) << c.name;
        EXPECT_FALSE(reader.isValid()) << c.name;
        // The failure sticks: a further call gives -1 again and does not start the query afresh.
        EXPECT_EQ(reader.fetch(), -1) << c.name;
        sqlaccess::testhooks::reset();
    }
    // Four fetches failed but two lines are expected, one for each reader, so the repeated call
    // must not trace again.
    EXPECT_EQ(cap->count("SABulkReaderHelper::fetch: database error", 5), 2);
}

TEST_F(BulkTest, InserterWritesAllOrNothing) {
    fill(3);
    long csn[2] = {7, 8};
    std::string name[2] = {"a", "b"};
    SABulkInserterHelper ins(conn_.ptr(), "tbl_bulk");
    ins.addBuffer(csn, 2);
    ins.addBuffer(name, 2);  // Level gets NULL
    EXPECT_EQ(ins.execute(2), 2);
    EXPECT_EQ(db_.queryLong("select count(*) from tbl_bulk where Level is null"), 2);
    EXPECT_THROW(ins.execute(3), SAException);  // more rows than the buffers hold

    SAInserterHelper one(conn_.ptr(), "tbl_bulk");
    one.addValue(9000000000L);
    // The quote goes in unescaped; the inserter has to cope with it, and only the query below
    // doubles it.
    one.addValue("it's");
    one.addNullValue();
    EXPECT_EQ(one.execute(), 1);
    EXPECT_EQ(db_.queryLong("select count(*) from tbl_bulk where Csn = 9000000000 and Name = "
                            "'it''s' and Level is null"),
              1);
    // Starts the row over, so the next three values belong to Csn, Name and Level again.
    one.clearValues();
    one.addNullValue();  // Csn is NOT NULL
    one.addValue("x");
    one.addValue(1L);
    EXPECT_THROW(one.execute(), SAException);
    // 3 rows from fill(), 2 from the bulk insert and 1 single row: the two calls that threw left
    // nothing behind.
    EXPECT_EQ(db_.queryLong("select count(*) from tbl_bulk"), 6);
}

}  // namespace
