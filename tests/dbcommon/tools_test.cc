// Database tools: schema builder DDL, filter escaping, checks, one-shot statements.
#include <gtest/gtest.h>

#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"
#include "utils/CommonUtils.h"

namespace {

using Tolvfmdb::CFMDBTools;

// Checks the DDL as text with no database behind it, so the builder must work from the schema
// object alone.
TEST(SchemaBuilderTest, DdlKeepsColumnOrderTypesNullsAndKeys) {
    SATableSchema s;
    s.SetTableName("tbl_all_kinds");
    // The last argument says whether the column may be null: false adds NOT NULL, true adds
    // nothing.
    CFMDBTools::AddLongColumn(s, "L", false);
    CFMDBTools::AddShortColumn(s, "S", true);
    CFMDBTools::AddStringColumn(s, "Str", 240, false);
    CFMDBTools::AddVarcharColumn(s, "V", 64, true);
    // The sizes given to the Clob and Text columns, 8192 and 1000, do not reach the DDL: both come
    // out as plain TEXT. The String, Varchar and Decimal sizes do appear.
    CFMDBTools::AddClobColumn(s, "C", 8192, true);
    CFMDBTools::AddDecimalColumn(s, "D", 20, true);
    CFMDBTools::AddTextColumn(s, "T", 1000, true);
    // Key columns add up over calls, and one call may name several: "L" and then "S, Str" give
    // primary key (L, S, Str).
    s.AppendOneKey("L");
    s.AppendOneKey("S, Str");
    EXPECT_EQ(CFMDBTools::getCreateTableSql(s),
              "create table tbl_all_kinds (L INTEGER NOT NULL, S SMALLINT, Str VARCHAR(240) NOT "
              "NULL, V VARCHAR(64), C TEXT, D DECIMAL(20), T TEXT, primary key (L, S, Str))");

    // A schema without a key gets no primary key clause, and the database prefix of the table name
    // is kept.
    SATableSchema nokey;
    nokey.SetTableName("tmpdb..tbl_work");
    CFMDBTools::AddLongColumn(nokey, "Csn", false);
    EXPECT_EQ(CFMDBTools::getCreateTableSql(nokey),
              "create table tmpdb..tbl_work (Csn INTEGER NOT NULL)");

    EXPECT_EQ(CFMDBTools::getCreateIndexSql("tbl_a", "I_a", {"x", "y"}, true, false),
              "create index I_a on tbl_a (x, y)");
    // The database prefix moves from the table to the index: tmpdb..tbl_a becomes index tmpdb..I_a
    // on the bare tbl_a.
    EXPECT_EQ(CFMDBTools::getCreateIndexSql("tmpdb..tbl_a", "I_a", {"x"}, false, true),
              "create unique index tmpdb..I_a on tbl_a (x)");
}

class ToolsDbTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so the tables made by one test are not
    // carried to the next through this member.
    TempDatabase db_;
};

// Takes one table through its whole life. The steps build on each other: the counts rely on the
// two rows inserted, and the second drop relies on the first.
TEST_F(ToolsDbTest, CreatedTableHasItsKeyAndNotNullColumns) {
    SATableSchema s;
    s.SetTableName("tbl_simple");
    CFMDBTools::AddLongColumn(s, "RuleID", false);
    CFMDBTools::AddLongColumn(s, "CorelationCategory", false);
    CFMDBTools::AddStringColumn(s, "Memo", 20, true);
    s.AppendOneKey("RuleID, CorelationCategory");
    EXPECT_FALSE(CFMDBTools::IsTableExist("tbl_simple"));
    ASSERT_EQ(CFMDBTools::CreateTable(s), FMDB_SUCCESS);
    EXPECT_TRUE(CFMDBTools::IsTableExist("tbl_simple"));
    // Lookups ignore case: tbl_simple is found as TBL_SIMPLE, and the column Memo as memo.
    EXPECT_TRUE(CFMDBTools::IsTableExist("TBL_SIMPLE"));
    EXPECT_TRUE(CFMDBTools::isColumnExist("tbl_simple", "memo"));
    EXPECT_FALSE(CFMDBTools::isColumnExist("tbl_simple", "Other"));

    db_.exec("insert into tbl_simple values (1, 1, 'a')");
    db_.exec("insert into tbl_simple values (1, 2, 'b')");
    // Rows (1, 1) and (1, 2) share a RuleID and are both accepted; only a second (1, 2) is
    // refused, so the key spans both columns.
    EXPECT_THROW(db_.exec("insert into tbl_simple values (1, 2, 'c')"), SAException);
    // Leaves out CorelationCategory, which is NOT NULL and has no default.
    EXPECT_THROW(db_.exec("insert into tbl_simple (RuleID) values (3)"), SAException);
    EXPECT_EQ(CFMDBTools::CreateIndex("tbl_simple", "I_simple", {"Memo"}, true, false),
              FMDB_SUCCESS);

    // Starts at -1, a value no count can have, so a call that leaves it untouched is noticed.
    long count = -1;
    EXPECT_EQ(CFMDBTools::getRecordCountOfTable("tbl_simple", count, ""), FMDB_SUCCESS);
    EXPECT_EQ(count, 2);
    // The last argument is a condition without the word where; an empty one counts all rows.
    EXPECT_EQ(CFMDBTools::getRecordCountOfTable("tbl_simple", count, "CorelationCategory = 2"),
              FMDB_SUCCESS);
    EXPECT_EQ(count, 1);
    // The 99 put in beforehand must survive: values are appended and the caller's list is not
    // cleared.
    std::list<long> values = {99};
    EXPECT_EQ(CFMDBTools::getFieldValueList("select CorelationCategory from tbl_simple order by 1",
                                            "CorelationCategory", values),
              FMDB_SUCCESS);
    EXPECT_EQ(values, (std::list<long>{99, 1, 2}));

    EXPECT_EQ(CFMDBTools::truncateTable("tbl_simple"), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBTools::getRecordCountOfTable("tbl_simple", count, ""), FMDB_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CFMDBTools::DropTable("tbl_simple"), FMDB_SUCCESS);
    EXPECT_FALSE(CFMDBTools::IsTableExist("tbl_simple"));
    // Dropping a table that is already gone counts as success, so callers need not check first.
    EXPECT_EQ(CFMDBTools::DropTable("tbl_simple"), FMDB_SUCCESS);
}

TEST_F(ToolsDbTest, WorkTablesInTheTemporaryDatabase) {
    ASSERT_EQ(CFMDBTools::createTable("tmpdb..tbl_dump_del_tmp", "I_tbl_dump_del_0"), FMDB_SUCCESS);
    EXPECT_TRUE(CFMDBTools::IsTableExist("tmpdb..tbl_dump_del_tmp"));
    // The bare name is looked up outside tmpdb, so a work table there does not hide or stand for a
    // table of the same name in the main database.
    EXPECT_FALSE(CFMDBTools::IsTableExist("tbl_dump_del_tmp"));
    EXPECT_TRUE(CFMDBTools::isColumnExist("tmpdb..tbl_dump_del_tmp", "Csn"));
    db_.exec("insert into tmpdb..tbl_dump_del_tmp values (5)");
    // An existing table is kept with its rows.
    EXPECT_EQ(CFMDBTools::createTable("tmpdb..tbl_dump_del_tmp", "I_tbl_dump_del_0"), FMDB_SUCCESS);
    long count = 0;
    EXPECT_EQ(CFMDBTools::getRecordCountOfTable("tmpdb..tbl_dump_del_tmp", count, ""),
              FMDB_SUCCESS);
    EXPECT_EQ(count, 1);

    EXPECT_EQ(CFMDBTools::createDevCsnTable("tbl_max_devcsn"), FMDB_SUCCESS);
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold, so an id cut to 32 bits
    // would not be found by the select below.
    db_.exec("insert into tbl_max_devcsn values (4294967296, 12)");
    EXPECT_EQ(CFMDBTools::createDevCsnTable("tbl_max_devcsn"), FMDB_SUCCESS);
    EXPECT_EQ(db_.queryLong("select MaxDevCsn from tbl_max_devcsn where NEFDNId = 4294967296"), 12);
    // Differs from the stored row only in MaxDevCsn, so the refusal shows that NEFDNId alone must
    // be unique.
    EXPECT_THROW(db_.exec("insert into tbl_max_devcsn values (4294967296, 13)"), SAException);
}

TEST_F(ToolsDbTest, ExecuteSqlTracesFailureAtTheGivenLevel) {
    // Captures both levels, because the level passed to each call decides where its failure is
    // traced.
    Tolvcommon::ScopedTraceCapture cap({2, 5});
    EXPECT_EQ(CFMDBTools::ExecuteSQL("create table tbl_x (a INTEGER)", 5, false), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBTools::ExecuteSQL("insert into no_such values (1)", 2, false), FMDB_DB_FAIL);
    EXPECT_EQ(cap->count("CFMDBTools::ExecuteSQL fail! sql: insert into no_such", 2), 1);
    // The last argument picks how a failure is reported: false returns FMDB_DB_FAIL, as above, and
    // true lets the exception through.
    EXPECT_THROW(CFMDBTools::ExecuteSQL("insert into no_such values (1)", 5, true), SAException);
    // tbl_x has only the column a, so the update fails; the trace must then carry the table name
    // passed in.
    EXPECT_EQ(CFMDBTools::ExecuteSqlWithOneTable("tbl_x", "update tbl_x set b = 1", 5),
              FMDB_DB_FAIL);
    EXPECT_EQ(cap->count("table: tbl_x", 5), 1);
    // After three failures, one of them leaving by exception, every connection must be back in the
    // pool.
    EXPECT_EQ(db_.pool()->idle(), db_.pool()->size());
}

// What a process that lost a CREATE race meets: the table or index there
// after its CREATE failed. That is found, with the error at level 2 only; a
// CREATE that fails with nothing there stays a failure at level 5.
TEST_F(ToolsDbTest, CreateOrFindTracesAFailureOnlyWhenNothingIsThere) {
    SATableSchema schema;
    schema.SetTableName("tbl_race");
    CFMDBTools::AddLongColumn(schema, "Csn", false);
    const std::list<std::string> columns{"Csn"};
    // Made with plain SQL first, so that the CREATE statements of the tools run into a table and
    // an index already there.
    db_.exec("create table tbl_race (Csn INTEGER NOT NULL)");
    db_.exec("create index I_race on tbl_race (Csn)");
    {
        Tolvcommon::ScopedTraceCapture cap({2, 5});
        EXPECT_EQ(CFMDBTools::createOrFindTable(schema), CFMDBTools::FOUND);
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        EXPECT_EQ(
            CFMDBTools::createOrFindIndex(conn.ptr(), "tbl_race", "I_race", columns, false, false),
            CFMDBTools::FOUND);
        // One failed CREATE for the table and one for the index.
        EXPECT_EQ(cap->count("CFMDBTools::ExecuteSQL fail! sql: create", 2), 2);
        EXPECT_EQ(cap->count("", 5), 0);
    }
    db_.exec("drop table tbl_race");
    Tolvcommon::ScopedTraceCapture cap({5});
    // The injected error stops the CREATE after the table was dropped, so the lookup that follows
    // finds nothing and the result is NOT_CREATED.
    sqlaccess::testhooks::failStatement("create table tbl_race", 1, 1, "disk full");
    EXPECT_EQ(CFMDBTools::createOrFindTable(schema), CFMDBTools::NOT_CREATED);
    EXPECT_EQ(cap->count("CFMDBTools::ExecuteSQL fail! sql: create table tbl_race", 5), 1);
    sqlaccess::testhooks::reset();
}

// Literal text only has its single quotes doubled. LIKE text also gets a backslash before each %,
// _ and backslash, so 50%_off becomes 50\%\_off.
TEST(FilterTextTest, EscapesQuotesAndLikeWildcards) {
    const struct {
        const char* in;
        const char* literal;
        const char* like;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"O'Brien", "O''Brien", "O''Brien"},
        {"50%_off", "50%_off", "50\\%\\_off"},
        {"a\\b", "a\\b", "a\\\\b"},
        {"x' or '1'='1", "x'' or ''1''=''1", "x'' or ''1''=''1"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFMDBTools::getFiltSql(c.in, CFMDBTools::FILT_LITERAL), c.literal) << c.in;
        EXPECT_EQ(CFMDBTools::getFiltSql(c.in, CFMDBTools::FILT_LIKE), c.like) << c.in;
    }
    EXPECT_EQ(CFMDBTools::getFDNFiltSql("NE=1", 0, "NeOid", false), " NeOid = 'NE=1' ");
    // With children included, the name is escaped twice over: as a literal for the equality and as
    // a pattern for the LIKE, where the closing ,% stands for anything below the element.
    EXPECT_EQ(CFMDBTools::getFDNFiltSql("N'E_1", 0, "NeOid", true),
              " ( NeOid = 'N''E_1' or NeOid like 'N''E\\_1,%' escape '\\') ");
}

TEST_F(ToolsDbTest, EscapedFiltersMatchLiterallyOnTheDatabase) {
    db_.exec("create table tbl_f (NeOid VARCHAR(64), Ext VARCHAR(64))");
    const char* rows[] = {"NE=1", "NE=1,S=2", "NE=10", "N'E_1", "NxE11", "a%b", "axb"};
    for (const char* r : rows) {
        // The quote in N'E_1 would end the SQL string early, so the test data is escaped as well.
        db_.exec("insert into tbl_f values ('" + CFMDBTools::getFiltSql(r, 0) + "', '" +
                 CFMDBTools::getFiltSql(r, 0) + "')");
    }
    auto count = [&](const std::string& where) {
        return db_.queryLong("select count(*) from tbl_f where " + where);
    };
    EXPECT_EQ(count(CFMDBTools::getFDNFiltSql("NE=1", 0, "NeOid", false)), 1);
    // Finds NE=1 and NE=1,S=2. NE=10 starts with the same text but lacks the comma the pattern
    // asks for.
    EXPECT_EQ(count(CFMDBTools::getFDNFiltSql("NE=1", 0, "NeOid", true)), 2);
    EXPECT_EQ(count(CFMDBTools::getFDNFiltSql("N'E_1", 0, "NeOid", true)), 1);
    // The whole text is compared as a name, which no row has. If its first quote ended the string,
    // the condition would hold for all seven rows.
    EXPECT_EQ(count(CFMDBTools::getFDNFiltSql("x' or '1'='1", 0, "NeOid", true)), 0);
    // Only a%b holds a percent sign. Unescaped, the pattern would be three wildcards and match
    // every row. SQLite's LIKE has no escape character by default, hence the text added after the
    // pattern.
    EXPECT_EQ(count("Ext like '%" + CFMDBTools::getFiltSql("%", 1) + "%'" +
                    TolvCommonUtils::getEscapeString()),
              1);
    EXPECT_EQ(count("Ext like '" + CFMDBTools::getFiltSql("N'E_", 1) + "%'" +
                    TolvCommonUtils::getEscapeString()),
              1);
}

TEST_F(ToolsDbTest, ChecksAnswerFalseWhenTheDatabaseCannotBeReached) {
    Tolvcommon::ScopedTraceCapture cap({5});
    // Must come before the pool is cut off, as the statement itself needs a connection.
    db_.exec("create table tbl_here (a INTEGER)");
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    // False also covers "could not ask": the table exists here. Code that must tell the two apart
    // needs getTableState.
    EXPECT_FALSE(CFMDBTools::IsTableExist("tbl_here"));
    // Unknown, not missing, for a table there and one that is not.
    EXPECT_EQ(CFMDBTools::getTableState("tbl_here"), CFMDBTools::TABLE_UNKNOWN);
    EXPECT_EQ(CFMDBTools::getTableState("tbl_gone"), CFMDBTools::TABLE_UNKNOWN);
    // With the state unknown, the call reports a failure and does not pass the table off as
    // created.
    EXPECT_EQ(CFMDBTools::createTable("tbl_gone", "I_gone"), FMDB_DB_FAIL);
    long count = 0;
    EXPECT_EQ(CFMDBTools::getRecordCountOfTable("tbl_here", count, ""), FMDB_DB_FAIL);
    sqlaccess::testhooks::reset();
    EXPECT_TRUE(CFMDBTools::IsTableExist("tbl_here"));
    EXPECT_EQ(CFMDBTools::getTableState("tbl_here"), CFMDBTools::TABLE_PRESENT);
    EXPECT_EQ(CFMDBTools::getTableState("tbl_gone"), CFMDBTools::TABLE_MISSING);
    // A database name that cannot exist is answered as missing, not unknown, although tbl_here
    // itself is present.
    EXPECT_FALSE(CFMDBTools::IsTableExist("bad name..tbl_here"));
    EXPECT_EQ(CFMDBTools::getTableState("bad name..tbl_here"), CFMDBTools::TABLE_MISSING);
}

}  // namespace
