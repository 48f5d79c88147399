// Values and failures that must look the same on every engine: awkward texts,
// 64-bit serial numbers and mixed-case names through every road in and out,
// and a failed statement inside an open transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "sqlaccess_fixture.h"

namespace {

// Sends the same awkward values into a table through bound parameters, batch rows and quoted
// literals, and checks that they come back unchanged. The tests that store kValues compare rows(),
// read from the table, with expected(), built from the array, so the two must keep the same text
// format and the same order. The last test uses rows() to see what a transaction keeps after some
// of its statements fail.
class RoundTripTest : public SqlTest {
  protected:
    void SetUp() override {
        SqlTest::SetUp();
        exec("create table tbl_RoundTrip (Csn integer primary key, TextValue varchar(100))");
    }

    // Every row, in serial-number order, as "csn=text;".
    std::string rows() {
        SACommand q(conn_.get(), "select Csn, TextValue from tbl_RoundTrip order by Csn");
        q.Execute();
        std::string seen;
        while (q.FetchNext()) {
            // The names are asked for in another case than the table was created with, so the
            // lookup must ignore case. A null is written as "<null>" to tell it from the empty
            // text of row 4, which must read "4=;".
            seen += std::to_string(q.Field("CSN").asLong()) + "=" +
                    (q.Field("textvalue").isNull() ? "<null>" : q.Field("TextValue").asString()) +
                    ";";
        }
        return seen;
    }
};

struct Value {
    // Needs a long of 64 bits: 5000000001 does not fit in 32.
    long csn;
    const char* text;
};
// Deliberately not in serial-number order. The second text holds a backslash followed by the
// letter n, not a line break, and the last one holds multi-byte UTF-8.
const Value kValues[] = {
    {1, "it's \"quoted\""},
    {2, "back\\slash \\n \\\\"},
    {3, "100% _done_"},
    {4, ""},
    {2147483648L, "above 2^31"},
    {-1099511627776L, "minus 2^40"},
    {5000000001L, "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad"},
};

std::string expected() {
    // Sorts a copy to match the "order by Csn" in rows(): the result starts with
    // "-1099511627776=minus 2^40;" although that value stands sixth in the array.
    std::vector<Value> sorted(std::begin(kValues), std::end(kValues));
    std::sort(sorted.begin(), sorted.end(),
              [](const Value& a, const Value& b) { return a.csn < b.csn; });
    std::string s;
    for (const Value& v : sorted) s += std::to_string(v.csn) + "=" + v.text + ";";
    return s;
}

TEST_F(RoundTripTest, BoundValuesComeBackExactly) {
    SACommand ins(conn_.get(), "insert into tbl_RoundTrip (Csn, TextValue) values (:csn, :txt)");
    for (const Value& v : kValues) {
        ins.Param("csn").setAsLong(v.csn);
        ins.Param("txt").setAsString() = v.text;
        ins.Execute();
    }
    EXPECT_EQ(rows(), expected());
}

TEST_F(RoundTripTest, BatchRowsComeBackExactly) {
    SACommand ins(conn_.get());
    ins.SetExecBatch(true);
    ins.SetTable("tbl_RoundTrip");
    for (const Value& v : kValues) {
        ins.Param("csn").setAsLong(v.csn);
        // No statement text names the parameters here; they go by the column names of the table,
        // again in another case.
        ins.Param("textvalue").setAsString() = v.text;
        ins.EndRow();
    }
    // Takes the number of rows closed with EndRow, seven here, and must report as many affected.
    ins.Execute(static_cast<long>(std::size(kValues)));
    EXPECT_EQ(ins.RowsAffected(), static_cast<long>(std::size(kValues)));
    EXPECT_EQ(rows(), expected());
}

TEST_F(RoundTripTest, QuotedLiteralsFindWhatWasStored) {
    SACommand ins(conn_.get(), "insert into tbl_RoundTrip (Csn, TextValue) values (:csn, :txt)");
    for (const Value& v : kValues) {
        ins.Param("csn").setAsLong(v.csn);
        ins.Param("txt").setAsString() = v.text;
        ins.Execute();
    }
    for (const Value& v : kValues) {
        SACondition cond;
        // Both values become literals inside the SQL text. Csn is unique, so the count is 1 if
        // both match and 0 if the quoting changed the text.
        cond.Add("TextValue", SACondition::EQ, v.text).Add("Csn", SACondition::EQ, v.csn);
        EXPECT_EQ(queryLong("select count(*) from tbl_RoundTrip where " + cond.GetCondition()), 1)
            << cond.GetCondition();
    }
}

TEST_F(RoundTripTest, FailedStatementInsideATransactionLeavesTheRestOfIt) {
    conn_->BeginTransaction();
    exec("insert into tbl_RoundTrip values (1, 'first')");
    // PostgreSQL by itself refuses further statements in a transaction once one has failed, so the
    // failure must be contained for the second insert and the commit below to work.
    EXPECT_THROW(exec("insert into tbl_RoundTrip values (1, 'again')"), SAException);
    EXPECT_THROW(exec("insert into no_such_table values (1)"), SAException);
    SACommand upd(conn_.get(), "update tbl_RoundTrip set TextValue = 'x' where Csn = 99");
    upd.Execute();
    // Matching no row is not an error, and the count must not be left over from an earlier
    // statement.
    EXPECT_EQ(upd.RowsAffected(), 0);
    exec("insert into tbl_RoundTrip values (2, 'second')");
    conn_->Commit();
    EXPECT_EQ(rows(), "1=first;2=second;");
    // And a rolled-back one leaves nothing of its own.
    conn_->BeginTransaction();
    exec("insert into tbl_RoundTrip values (3, 'third')");
    EXPECT_THROW(exec("insert into tbl_RoundTrip values (3, 'again')"), SAException);
    conn_->Rollback();
    // Row 3 is gone although its insert succeeded, and the rows committed earlier stay.
    EXPECT_EQ(rows(), "1=first;2=second;");
}

}  // namespace
