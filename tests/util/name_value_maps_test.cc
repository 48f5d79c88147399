// Generic columns, name-value rows and identifier maps: whole tables compared
// before and after the transactional updates.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>

#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "dbcommon/TestHooks.h"
#include "trace/TraceCapture.h"

namespace {

using Tolvfmdb::CFMDBUtil;
typedef std::map<int, std::string> IdMap;

// Each test gets a database of its own with three empty tables. The helpers turn a whole table
// into one string, so a single comparison catches a changed, a lost and an extra row alike.
class NameValueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CFMDBInit::createFMNameValueTable();
        db_.exec(
            "create table tbl_id_map_GroupId (ID INTEGER NOT NULL PRIMARY KEY, Value "
            "VARCHAR(240))");
        db_.exec("create table tbl_id_map_x (ID INTEGER NOT NULL PRIMARY KEY, Value VARCHAR(240))");
    }
    // The whole table as "key=value" lines, in key order.
    std::string dump(const std::string& table, const std::string& key, const std::string& value) {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        SACommand cmd(conn.ptr(),
                      "select " + key + ", " + value + " from " + table + " order by " + key);
        cmd.Execute();
        std::string out;
        // NULL is spelled out to keep it apart from an empty text: a row (1, '') gives "1=;" while
        // (2, NULL) gives "2=NULL;".
        while (cmd.FetchNext()) {
            out += std::string(cmd.Field(1).asString()) + "=" +
                   (cmd.Field(2).isNull() ? "NULL" : std::string(cmd.Field(2).asString())) + ";";
        }
        return out;
    }
    std::string nv() { return dump("tbl_fm_name_value", "name", "value"); }
    std::string ids(const std::string& t = "tbl_id_map_x") { return dump(t, "ID", "Value"); }

    TempDatabase db_;
};

// Quotes in the key and in the value must survive both the insert and the later lookups, so the
// row "o'k" is used throughout.
TEST_F(NameValueTest, ColumnLookupsAndInserts) {
    EXPECT_EQ(CFMDBUtil::insertRecordToNVTable("tbl_fm_name_value", "name", "value", "o'k",
                                               "it's 'quoted'"),
              FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::insertRecordToNVTable("tbl_fm_name_value", "name", "value", "b", "v2"),
              FMDB_SUCCESS);
    EXPECT_EQ(nv(), "b=v2;o'k=it's 'quoted';");
    // A fragment from the middle of a stored value is enough for a match. The "v_" lookup below
    // also succeeds although no value contains an underscore: it matches "v2" as a LIKE wildcard.
    EXPECT_EQ(CFMDBUtil::isExistColInTable("tbl_fm_name_value", "value", "s 'quo"), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::isExistColInTable("tbl_fm_name_value", "value", "zz"), FMDB_DB_FAIL);
    EXPECT_EQ(CFMDBUtil::isExistColInTable("tbl_fm_name_value", "value", "v_"), FMDB_SUCCESS);

    std::string value = "old";
    EXPECT_EQ(CFMDBUtil::getFieldValue("tbl_fm_name_value", "name", "value", "o'k", value),
              FMDB_SUCCESS);
    EXPECT_EQ(value, "it's 'quoted'");
    // A key without a row is no error: the call succeeds and replaces what the caller's variable
    // held with "true".
    EXPECT_EQ(CFMDBUtil::getFieldValue("tbl_fm_name_value", "name", "value", "none", value),
              FMDB_SUCCESS);
    EXPECT_EQ(value, "true");
    std::list<std::string> values;
    EXPECT_EQ(CFMDBUtil::getFieldValueList("tbl_fm_name_value", "name", "value", "b", values),
              FMDB_SUCCESS);
    // The second call gets the list already filled by the first and appends to it, hence "v2"
    // twice.
    EXPECT_EQ(CFMDBUtil::getFieldValueList("tbl_fm_name_value", "name", "value", "b", values),
              FMDB_SUCCESS);
    EXPECT_EQ(values, std::list<std::string>({"v2", "v2"}));
}

TEST_F(NameValueTest, NameValueUpdateIsAllOrNothing) {
    db_.exec("insert into tbl_fm_name_value values ('a', '1'), ('c', '3')");
    const std::string before = nv();
    sqlaccess::testhooks::recordStatements(true);
    // The entries run in the order given. "a" is updated, "missing" matches no row and ends the
    // run before "c", so two statements are counted, and the change to "a" is undone.
    EXPECT_EQ(CFMDBUtil::updateNameValueTable({{"a", "10"}, {"missing", "x"}, {"c", "30"}}),
              FMDB_NO_RECORD_TO_UPDATE);
    EXPECT_EQ(nv(), before);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("UPDATE tbl_fm_name_value"),
              2);  // not the third
    sqlaccess::testhooks::reset();
    // The failure is set for the third matching update. The call below names "a" twice, which
    // makes three statements, so two updates that had worked must be rolled back.
    sqlaccess::testhooks::failStatement("UPDATE tbl_fm_name_value", 3, 1, "injected");
    EXPECT_EQ(CFMDBUtil::updateNameValueTable({{"a", "10"}, {"c", "30"}, {"a", "11"}}),
              FMDB_DB_FAIL);
    EXPECT_EQ(nv(), before);
    // Nothing to update counts as success, unlike a name that has no row.
    EXPECT_EQ(CFMDBUtil::updateNameValueTable({}), FMDB_SUCCESS);
    EXPECT_EQ(CFMDBUtil::updateNameValueTable({{"a", "10"}, {"c", "30"}}), FMDB_SUCCESS);
    EXPECT_EQ(nv(), "a=10;c=30;");
}

// Both the empty text of 1 and the NULL of 2 count as empty and are filled. Identifier 3 keeps
// "set", and 4, which has no row, is not inserted. The call still succeeds and only the trace
// names the two it passed over, as "3;4;".
TEST_F(NameValueTest, GroupIdentifierMapFillsOnlyEmptyValues) {
    db_.exec("insert into tbl_id_map_GroupId values (1, ''), (2, NULL), (3, 'set')");
    Tolvcommon::ScopedTraceCapture trace;
    EXPECT_EQ(CFMDBUtil::updateGroupIDMap({{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}}),
              FMDB_SUCCESS);
    EXPECT_EQ(ids("tbl_id_map_GroupId"), "1=one;2=two;3=set;");
    EXPECT_TRUE(trace->contains("CFMDBUtil::updateGroupIDMap,Not need update Id:"));
    EXPECT_TRUE(trace->contains("3;4;"));
}

TEST_F(NameValueTest, IdentifierMapsReadAddDeleteAndUpdate) {
    EXPECT_EQ(CFMDBUtil::addRecordIntoIdMap("tbl_id_map_x", {}), FMDB_SUCCESS);
    EXPECT_EQ(ids(), "");
    EXPECT_EQ(CFMDBUtil::addRecordIntoIdMap("tbl_id_map_x", {{3, "c"}, {5, "e'"}}), FMDB_SUCCESS);
    // One identifier already stored: the whole insert fails, nothing written.
    EXPECT_EQ(CFMDBUtil::addRecordIntoIdMap("tbl_id_map_x", {{4, "d"}, {5, "x"}}), FMDB_DB_FAIL);
    EXPECT_EQ(ids(), "3=c;5=e';");

    // The caller's map is added to, not replaced: key 3 stays "kept" although the table holds "c",
    // and only 5 is new.
    IdMap read = {{3, "kept"}};
    EXPECT_EQ(CFMDBUtil::getIdMapNameValueList("tbl_id_map_x", read), FMDB_SUCCESS);
    EXPECT_EQ(read, (IdMap{{3, "kept"}, {5, "e'"}}));

    // An exception on a later entry changes no entry.
    sqlaccess::testhooks::failStatement("UPDATE tbl_id_map_x", 2, 1, "injected");
    // Identifier 3 is updated first and 5 fails, so the unchanged dump shows that the update of 3
    // was rolled back.
    EXPECT_EQ(CFMDBUtil::updateRecordOfIdMap("tbl_id_map_x", {{3, "C"}, {5, "E"}}), FMDB_DB_FAIL);
    EXPECT_EQ(ids(), "3=c;5=e';");
    EXPECT_EQ(CFMDBUtil::updateRecordOfIdMap("tbl_id_map_x", {{3, "C"}, {5, "E"}}), FMDB_SUCCESS);
    EXPECT_EQ(ids(), "3=C;5=E;");

    sqlaccess::testhooks::recordStatements(true);
    // Only the keys matter for a delete, so the values are left empty. Identifier 2 has no row,
    // which is not an error.
    EXPECT_EQ(CFMDBUtil::deleteRecordOfIdMap("tbl_id_map_x", {{5, ""}, {2, ""}}), FMDB_SUCCESS);
    // The map sorts its keys, so 2 comes before 5 whatever order the caller wrote, and -1 closes
    // the list. The match is on the exact text, blanks included.
    EXPECT_EQ(
        sqlaccess::testhooks::countStatements(" delete from tbl_id_map_x where ID in (2,5,-1)"), 1);
    EXPECT_EQ(ids(), "3=C;");
}

// With one connection in the pool, the delete has to run all its statements on that connection.
// The 450 identifiers are split into 200, 200 and 50.
TEST(IdMapOnePool, DeletesOnAPoolOfOneIn200IdentifierStatements) {
    TempDatabase db(1);
    db.exec("create table tbl_id_map_x (ID INTEGER NOT NULL PRIMARY KEY, Value VARCHAR(240))");
    IdMap map;
    for (int i = 1; i <= 450; ++i) {
        db.exec("insert into tbl_id_map_x values (" + std::to_string(i) + ", 'v')");
        map[i] = "";
    }
    db.exec("insert into tbl_id_map_x values (1000, 'kept')");
    sqlaccess::testhooks::recordStatements(true);
    EXPECT_EQ(CFMDBUtil::deleteRecordOfIdMap("tbl_id_map_x", map), FMDB_SUCCESS);
    // Each statement's list ends in "-1)", so counting that ending counts the statements.
    EXPECT_EQ(sqlaccess::testhooks::countStatements("-1)"), 3);
    EXPECT_EQ(db.queryLong("select count(*) from tbl_id_map_x"), 1);

    sqlaccess::testhooks::failStatement("delete from tbl_id_map_x", 1, 1, "injected");
    EXPECT_EQ(CFMDBUtil::deleteRecordOfIdMap("tbl_id_map_x", {{1000, ""}}), FMDB_DB_FAIL);
    EXPECT_EQ(db.queryLong("select count(*) from tbl_id_map_x"), 1);

    // A failing second statement leaves the first one's identifiers too.
    for (int i = 1; i <= 450; ++i)
        db.exec("insert into tbl_id_map_x values (" + std::to_string(i) + ", 'v')");
    sqlaccess::testhooks::failStatement("delete from tbl_id_map_x", 2, 1, "injected");
    EXPECT_EQ(CFMDBUtil::deleteRecordOfIdMap("tbl_id_map_x", map), FMDB_DB_FAIL);
    // 451 is the 450 rows put back plus row 1000. Had the first statement been committed by
    // itself, its 200 rows would be gone and 251 would remain.
    EXPECT_EQ(db.queryLong("select count(*) from tbl_id_map_x"), 451);
}

// The pool is shut down and its initialisation made to fail, so no operation can get a connection.
// The codes differ: add and delete answer FMDB_NO_CONNECTION, while update answers FMDB_DB_FAIL,
// so a caller cannot test for one code alone.
TEST(IdMapNoPool, FailureCodesWhenThePoolCannotBeInitialised) {
    TempDatabase db;
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    Tolvfmdb::testhooks::setInitResult(FMDB_DB_FAIL);
    EXPECT_EQ(CFMDBUtil::addRecordIntoIdMap("tbl_id_map_x", {{1, "a"}}), FMDB_NO_CONNECTION);
    EXPECT_EQ(CFMDBUtil::deleteRecordOfIdMap("tbl_id_map_x", {{1, "a"}}), FMDB_NO_CONNECTION);
    EXPECT_EQ(CFMDBUtil::updateRecordOfIdMap("tbl_id_map_x", {{1, "a"}}), FMDB_DB_FAIL);
}

}  // namespace
