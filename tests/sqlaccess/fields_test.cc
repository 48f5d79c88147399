// Result fields read on demand: what a caller reads from each row, from a
// field it keeps, after the last row, and from two result sets at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlaccess_fixture.h"

namespace {

// Row 2 has NULL in a and row 3 has NULL in b, while c is "x" followed by the id. Expected values
// can therefore be worked out from the row number.
class FieldsTest : public SqlTest {
  protected:
    void SetUp() override {
        SqlTest::SetUp();
        exec("create table w (id integer primary key, a varchar(16), b integer, c varchar(16))");
        exec("insert into w values (1, 'one', 10, 'x1')");
        exec("insert into w values (2, NULL, 20, 'x2')");
        exec("insert into w values (3, 'three', NULL, 'x3')");
    }
};

TEST_F(FieldsTest, KeptFieldsReadEachRowWhateverIsAskedAndInWhichOrder) {
    SACommand q(conn_.get(), "select * from w order by id");
    q.Execute();
    // Both references are taken before the first fetch and used for all rows, so the field objects
    // have to stay in place while their values change.
    SAField& id = q.Field("ID");
    // Positions count from 1, so 3 is column b.
    SAField& b = q.Field(3);
    // NULL reads as an empty string here, and as 0 for the number in b, so isNull is what tells it
    // from a real value.
    const std::vector<std::string> as = {"one", "", "three"};
    for (long row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(q.FetchNext());
        // Only some rows read a and c, in changing order and case.
        if (row != 2) {
            EXPECT_EQ(q.Field(row == 1 ? "C" : "c").asString(), "x" + std::to_string(row));
        }
        EXPECT_EQ(q.Field("a").isNull(), row == 2);
        EXPECT_EQ(q.Field("A").asString(), as[static_cast<size_t>(row - 1)]);
        // Name and position lead to the same object, not to two copies.
        EXPECT_EQ(&q.Field("a"), &q.Field(2));
        EXPECT_EQ(id.asLong(), row);
        EXPECT_EQ(b.isNull(), row == 3);
        EXPECT_EQ(b.asLong(), row == 3 ? 0 : row * 10);
    }
    EXPECT_FALSE(q.FetchNext());
    // An unknown column throws and doesn't read as NULL.
    EXPECT_THROW(q.Field("d"), SAException);
}

// Values are read on demand, so after the end only what was read from the last row is there. The
// loop reads id on each row, c on row 1 only and a never.
TEST_F(FieldsTest, AfterTheLastRowWhatWasReadFromItStays) {
    SACommand q(conn_.get(), "select id, a, c from w order by id");
    q.Execute();
    while (q.FetchNext()) {
        if (q.Field(1).asLong() == 1)
            q.Field("c").asString();
    }
    EXPECT_EQ(q.Field("id").asLong(), 3);
    // c was read from an earlier row only.
    EXPECT_TRUE(q.Field("c").isNull());
    EXPECT_TRUE(q.Field("a").isNull());
    // Fetching again past the end is allowed and still answers false.
    EXPECT_FALSE(q.FetchNext());
    q.Close();
    // Closing takes the columns away, so even id, readable a moment ago, now throws.
    EXPECT_THROW(q.Field("id"), SAException);
}

// A reference follows the rows, but a copy keeps the value of the row it was made on.
TEST_F(FieldsTest, CopyIsASnapshotOfItsRow) {
    SACommand q(conn_.get(), "select a, b from w order by id");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    SAField first = q.Field("a");
    ASSERT_TRUE(q.FetchNext());
    SAField second(q.Field("b"));
    ASSERT_TRUE(q.FetchNext());
    // Assigns a copy of the field back to itself, which must not lose the value.
    first = SAField(first);
    EXPECT_EQ(first.asString(), "one");
    EXPECT_EQ(second.asLong(), 20);
    // The command's own field has moved on to row 3, which shows that the copies above are
    // independent of it.
    EXPECT_EQ(q.Field("a").asString(), "three");
}

// The two queries run in opposite directions, so a mix-up shows at once: on the first pass one
// reads id 1 and the other id 3.
TEST_F(FieldsTest, TwoResultSetsOnOneConnectionReadTheirOwnRows) {
    SACommand up(conn_.get(), "select id, a from w order by id");
    SACommand down(conn_.get(), "select id, c from w order by id desc");
    up.Execute();
    down.Execute();
    SAField& upId = up.Field(1);
    SAField& downId = down.Field("id");
    for (long row = 1; row <= 3; ++row) {
        ASSERT_TRUE(up.FetchNext());
        // Both are fetched before either is read, so a fetch that disturbed the other result set
        // would be noticed.
        ASSERT_TRUE(down.FetchNext());
        EXPECT_EQ(downId.asLong(), 4 - row);
        EXPECT_EQ(upId.asLong(), row);
        EXPECT_EQ(down.Field("c").asString(), "x" + std::to_string(4 - row));
    }
    EXPECT_FALSE(up.FetchNext());
    EXPECT_FALSE(down.FetchNext());
}

// The command runs twice without a Close between, and the field kept from the first run must
// follow the second: 10 for id 1, then 20 for id 2.
TEST_F(FieldsTest, RunAgainAKeptFieldReadsTheNewRows) {
    SACommand q(conn_.get(), "select b from w where id = :id");
    SAField* b = nullptr;
    for (long id : {1L, 2L}) {
        q.Param("id").setAsLong(id);
        q.Execute();
        // Looked up on the first run only; the second run uses the same pointer.
        if (!b)
            b = &q.Field("B");
        ASSERT_TRUE(q.FetchNext());
        EXPECT_EQ(b->asLong(), id * 10);
        EXPECT_EQ(q.Field("b").asLong(), id * 10);
    }
}

// The text "select * from r" stays the same while its column is renamed, so names remembered from
// the first run would be wrong in the second.
TEST_F(FieldsTest, NamesFollowColumnsThatChangeUnderTheSameText) {
    if (testsupport::onPostgres())
        GTEST_SKIP() << "the server refuses a prepared text whose columns changed";
    exec("create table r (x integer)");
    exec("insert into r values (5)");
    SACommand q(conn_.get(), "select * from r");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    EXPECT_EQ(q.Field("x").asLong(), 5);
    q.Close();
    exec("alter table r rename column x to y");
    q.Execute();
    ASSERT_TRUE(q.FetchNext());
    EXPECT_EQ(q.Field("Y").asLong(), 5);
    // The old name must be gone, not kept beside the new one.
    EXPECT_THROW(q.Field("x"), SAException);
}

}  // namespace
