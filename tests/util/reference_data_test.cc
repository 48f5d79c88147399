// Reference data and configuration: explanations, one alarm's level, type and
// clear strategy, the field-driven select, buffer points, grants and
// correlation identifiers.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include <fmcommon/CFdnManager.h>
#include <fmcommon/CTolvSettingOP.h>

#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "sqlaccess/TestHooks.h"
#include "trace/TraceCapture.h"

namespace Tolvfmdb {

// Reaches the private field-driven select.
class CFMDBUtilTestPeer {
  public:
    // Fills both the types and the statement text. getAlmFromDB below takes the two as input, so
    // in a full run this one comes first.
    static void createSelectCond(const std::list<std::string>& names, const std::string& table,
                                 std::map<std::string, long>& types, std::string& sql) {
        CFMDBUtil::createSelectCond(names, table, types, sql);
    }
    static long getAlmFromDB(const std::list<std::string>& names, const std::string& sql,
                             const std::map<std::string, long>& types,
                             std::list<MiniAlmRecord>& rows) {
        return CFMDBUtil::getAlmFromDB(names, sql, types, rows);
    }
};

}  // namespace Tolvfmdb

namespace {

using Tolvfmdb::CFMDBUtil;
using Tolvfmdb::CFMDBUtilTestPeer;

// Creates the explanation, configuration and correlation tables afresh for each test. The
// correlation table has no key, so one Csn may have several rows, which the last test relies on.
class ReferenceDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CFMDBInit::createAlarmExplainInfoTable();
        CFMDBInit::createVokFaultCfgMsg();
        db_.exec("create table tbl_alm_correlated_id (Csn INTEGER NOT NULL, CorrId VARCHAR(255))");
    }
    // Category 1, type 4, clear strategy -2, merge strategy 3 and time stamp 99 are fixed here,
    // and the tests below expect exactly these numbers. The reason also goes into the explanation
    // text, so reason 0 reads "why 0".
    void addExp(long group, long alarm, long reason, const std::string& name, long level = 2) {
        SAString sql;
        sql.Format(
            "insert into tbl_alm_exp_info (GroupID, AlarmID, ReasonID, Category, "
            "AlarmLevel, AlarmType, AlarmName, Explain, ExpTimeStamp, OperationType, "
            "ClearStrategy, MergeStrategy, DefineField) values (%ld, %ld, %ld, 1, %ld, 4, "
            "'%s', 'why %ld', 99, 1, -2, 3, 1)",
            group, alarm, reason, level, name.c_str(), reason);
        db_.exec(sql);
    }

    TempDatabase db_;
};

TEST_F(ReferenceDataTest, ExplanationsTwoHundredKeysAStatement) {
    for (long a = 1; a <= 450; ++a) addExp(1, a, 0, "alarm " + std::to_string(a));
    addExp(1, 7, 1, "alarm 7");  // a second row of one key: a second explanation
    std::list<Tolvfm::AlarmInfo_t> keys;
    for (long a = 1; a <= 450; ++a) keys.emplace_back(1, a);
    sqlaccess::testhooks::recordStatements(true);
    std::list<Tolvfm::AlmExp_t> exps;
    EXPECT_EQ(CFMDBUtil::getAlarmExp(keys, exps), FMDB_SUCCESS);
    // Keys a statement: 200, 200 and 50.
    std::vector<size_t> keysPerStatement;
    // The statements select "*", so "AlarmID" appears only in the conditions, once for each key.
    // Counting it gives the number of keys a statement carries.
    for (const std::string& s : sqlaccess::testhooks::recordedStatements()) {
        if (s.find("select * from tbl_alm_exp_info") == std::string::npos)
            continue;
        size_t n = 0;
        for (size_t at = s.find("AlarmID"); at != std::string::npos; at = s.find("AlarmID", at + 1))
            ++n;
        keysPerStatement.push_back(n);
    }
    EXPECT_EQ(keysPerStatement, std::vector<size_t>({200, 200, 50}));
    // 450 keys give 451 explanations because key (1, 7) has two rows. They are not merged: each
    // explanation holds one reason, and alarm 7 appears twice.
    EXPECT_EQ(exps.size(), 451u);
    long sevens = 0;
    for (const auto& e : exps) {
        EXPECT_EQ(e.reasons.size(), 1u);
        if (e.alarmId == 7)
            ++sevens;
    }
    EXPECT_EQ(sevens, 2);
    const Tolvfm::AlmExp_t& first = exps.front();
    EXPECT_EQ(first.category, 1);
    EXPECT_EQ(first.type, 4);
    EXPECT_EQ(first.clearStrategy, -2);
    EXPECT_EQ(first.reasons[0].mergeStrategy, 3);
    EXPECT_EQ(first.reasons[0].timeStamp, 99);
    EXPECT_EQ(first.reasons[0].explain, "why 0");

    std::list<Tolvfm::AlmExp_t> one;
    EXPECT_EQ(CFMDBUtil::getAlarmExp({{1, 450}}, one), FMDB_SUCCESS);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.front().alarmName, "alarm 450");

    sqlaccess::testhooks::reset();
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    EXPECT_EQ(CFMDBUtil::getAlarmExp({}, exps), FMDB_SUCCESS);  // no connection asked
}

TEST_F(ReferenceDataTest, ExplanationsThatFailTheCheckAreNotFound) {
    addExp(2, 1, 0, "");  // no alarm name: refused
    Tolvcommon::ScopedTraceCapture trace;
    std::list<Tolvfm::AlmExp_t> exps;
    // One key has a row that is refused and the other has no row at all. Neither adds an entry,
    // and a list still empty at the end is answered as a failure.
    EXPECT_EQ(CFMDBUtil::getAlarmExp({{2, 1}, {2, 9}}, exps), FMDB_DB_FAIL);
    EXPECT_TRUE(trace->hasExact("CFMDBUtil::getAlarmExp, alarm Info (2) no found", 5));
    // Entries the caller passed in count as found.
    exps.push_back(Tolvfm::AlmExp_t());
    EXPECT_EQ(CFMDBUtil::getAlarmExp({{2, 1}}, exps), FMDB_SUCCESS);
}

TEST_F(ReferenceDataTest, LevelTypeAndClearStrategyOfOneAlarm) {
    // The two rows mirror each other, so swapped arguments would find the wrong one. The lookup
    // (5, 2) takes the alarm first and then the group: it must find group 2, alarm 5 with level 3,
    // not group 5, alarm 2 with level 1.
    addExp(2, 5, 0, "x", 3);
    addExp(5, 2, 0, "y", 1);
    char level = 'a', strategy = 'b';
    int type = -1;
    EXPECT_EQ(CFMDBUtil::getLevelAndTypeAndClearStrategy(5, 2, level, type, strategy),
              FMDB_SUCCESS);
    // The char holds the number 3 itself, not the digit '3'.
    EXPECT_EQ(level, 3);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(strategy, -2);
    // A value no row has is put in first, to show that a lookup finding nothing leaves the
    // caller's variable alone.
    level = 'a';
    EXPECT_EQ(CFMDBUtil::getLevelAndTypeAndClearStrategy(9, 9, level, type, strategy),
              FMDB_DB_FAIL);
    EXPECT_EQ(level, 'a');
    // Having no connection gets a code of its own, so a caller can tell it from an alarm that is
    // not found.
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    EXPECT_EQ(CFMDBUtil::getLevelAndTypeAndClearStrategy(5, 2, level, type, strategy),
              FMDB_NO_CONNECTION);
}

// The first half checks the statement text and the second the rows read with such a statement. A
// field with no known type still goes into the select but gets no entry in the types. With no
// fields at all, Csn is selected alone and no comma follows it.
TEST_F(ReferenceDataTest, FieldDrivenSelect) {
    const struct {
        std::list<std::string> names;
        std::string sql;
        size_t types;
    } cases[] = {
        {{"FDNId", "AlmLevel"}, " select Csn, FDNId,AlmLevel from tbl_cur_alm", 2},
        {{"NoSuchField"}, " select Csn, NoSuchField from tbl_cur_alm", 0},
        {{}, " select Csn from tbl_cur_alm", 0},
    };
    for (const auto& c : cases) {
        std::map<std::string, long> types;
        std::string sql;
        CFMDBUtilTestPeer::createSelectCond(c.names, "tbl_cur_alm", types, sql);
        EXPECT_EQ(sql, c.sql);
        EXPECT_EQ(types.size(), c.types);
    }

    // The manager numbers the text, and the table stores that number. The select has to turn it
    // back into the same text.
    long id = Tolvfm::CFdnManager::instance()->GetIntFdn("NE=1,Board=2");
    db_.exec("create table tbl_mini (Csn INTEGER, FDNId INTEGER, AlmLevel INTEGER, Other TEXT)");
    // The Csn of 5000000000 does not fit in 32 bits, so a narrower read on the way would change
    // it.
    db_.exec("insert into tbl_mini values (5000000000, " + std::to_string(id) + ", 3, 'o')");
    Tolvcommon::ScopedTraceCapture trace;
    std::list<Tolvfmdb::MiniAlmRecord> rows;
    EXPECT_EQ(CFMDBUtilTestPeer::getAlmFromDB({"FDNId", "AlmLevel", "Other"},
                                              " select Csn, FDNId,AlmLevel,Other from tbl_mini",
                                              {{"FDNId", 2}, {"AlmLevel", 1}}, rows),
              FMDB_SUCCESS);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().Csn, 5000000000L);
    // The fields come in the order of the names asked for. FDNId is returned as text with its
    // number left at 0, and AlmLevel as a number.
    auto f = rows.front().fields.begin();
    EXPECT_EQ(f->strValue, "NE=1,Board=2");
    EXPECT_EQ(f->longValue, 0);
    ++f;
    EXPECT_EQ(f->longValue, 3);
    ++f;
    // "Other" has no entry in the types, so its stored 'o' is not read. The field is still there,
    // with 0 and an empty text, the row is kept and the call succeeds; only the trace reports it.
    EXPECT_EQ(f->fieldName, "Other");
    EXPECT_EQ(f->longValue, 0);
    EXPECT_EQ(f->strValue, "");
    EXPECT_TRUE(trace->contains("field type is error! fieldName:Other", 2));
}

TEST_F(ReferenceDataTest, FieldDrivenSelectOnTheOnlyConnectionReadsFdnTextsNotCached) {
    // This runs before row 900 is inserted by plain SQL, so nothing the manager learns here can
    // include 900.
    Tolvfm::CFdnManager::instance()->GetIntFdn("NE=mine");
    // Numbered by another process: this one's cache has never seen it.
    db_.exec("insert into tbl_fdn_mgr values (900, 'NE=9,Board=9')");
    db_.exec("create table tbl_mini (Csn INTEGER, FDNId INTEGER)");
    db_.exec("insert into tbl_mini values (1, 900)");
    // A pool of one whose time-out no caller waits out: the select holds the
    // only connection while it fills in the text.
    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    // Size and time-out are set before the pool is shut down and started again, so that the new
    // pool is built with them.
    s->setParamValue(TolvSetting::keys::DB_POOL_SIZE, 1L);
    s->setParamValue(TolvSetting::keys::DB_POOL_TIMEOUT, 30000L);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), FMDB_SUCCESS);
    std::list<Tolvfmdb::MiniAlmRecord> rows;
    // The text of 900 has to be read while the select still holds the only connection. A lookup
    // that asked the pool for another would wait 30000 ms for one that cannot come back, so it
    // must use the connection of the select.
    ASSERT_EQ(CFMDBUtilTestPeer::getAlmFromDB({"FDNId"}, " select Csn, FDNId from tbl_mini",
                                              {{"FDNId", 2}}, rows),
              FMDB_SUCCESS);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().fields.front().strValue, "NE=9,Board=9");
}

TEST_F(ReferenceDataTest, FieldDrivenSelectFailsWhenTheFdnMapCannotBeRead) {
    // The number is taken while the map can still be read, so the row refers to a real text and
    // only the later lookup can fail.
    const long id = Tolvfm::CFdnManager::instance()->GetIntFdn("NE=1");
    db_.exec("create table tbl_mini (Csn INTEGER, FDNId INTEGER)");
    db_.exec("insert into tbl_mini values (1, " + std::to_string(id) + ")");
    // A process started now, its cache empty, and a table it cannot read.
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), FMDB_SUCCESS);
    sqlaccess::testhooks::failStatement("tbl_fdn_mgr", 1, 10, "disk I/O error", -1);
    Tolvcommon::ScopedTraceCapture quiet;
    std::list<Tolvfmdb::MiniAlmRecord> rows;
    EXPECT_EQ(CFMDBUtilTestPeer::getAlmFromDB({"FDNId"}, " select Csn, FDNId from tbl_mini",
                                              {{"FDNId", 2}}, rows),
              FMDB_DB_FAIL);
    // A row whose text could not be found out is not handed over with an empty one: the call fails
    // and the list stays empty.
    EXPECT_TRUE(rows.empty());
}

// Without a row the full point is 80. Text is read as a leading number: " -5" gives -5, with the
// blank skipped and no lower limit applied, and "abc" gives 0, not the default of 80.
TEST_F(ReferenceDataTest, BufferPoints) {
    const struct {
        const char* full;  // nullptr: no row
        long expected;
    } cases[] = {{nullptr, 80}, {"75", 75}, {" -5", -5}, {"abc", 0}};
    for (const auto& c : cases) {
        // The row of the previous case must go first, or the case without a row would not be one.
        db_.exec("delete from tbl_VokFaultCfg");
        if (c.full)
            db_.exec(
                std::string("insert into tbl_VokFaultCfg values ('procBlockPercent', 'int', '") +
                c.full + "', 'd')");
        // Neither expected result is -1, so a point the call failed to set would show.
        long full = -1, near = -1;
        EXPECT_EQ(CFMDBUtil::getPreBufferPointCfg(full, near), FMDB_SUCCESS);
        EXPECT_EQ(full, c.expected) << (c.full ? c.full : "none");
        // The near point is 60 in each case, whatever the full point is.
        EXPECT_EQ(near, 60);
    }
}

TEST_F(ReferenceDataTest, GrantsToEachUserAndCorrelationIdentifiers) {
    TolvSetting::Setting::instance()->setParamValue(Tolvfm::SETTING_GRANT_SELECT_USERS,
                                                    "alice, bob");
    sqlaccess::testhooks::recordStatements(true);
    // Only the grant to alice fails. Two grants are still counted, so bob's is tried after it, and
    // the failure shows in the trace.
    sqlaccess::testhooks::failStatement("to alice", 1, 1, "injected");
    Tolvcommon::ScopedTraceCapture trace;
    CFMDBUtil::grantSelect("tbl_cur_alm");
    EXPECT_EQ(sqlaccess::testhooks::countStatements("grant select on tbl_cur_alm to "), 2);
    EXPECT_TRUE(trace->contains("execute sql failed :grant select on tbl_cur_alm to alice", 5));
    sqlaccess::testhooks::reset();

    // Csn 1 has two rows and keeps the first, 'a'. The Csn of 4000000000 is above the signed
    // 32-bit limit of 2147483647 and must come back unchanged.
    db_.exec("insert into tbl_alm_correlated_id values (1, 'a'), (1, 'b'), (4000000000, 'c')");
    // The map is emptied before it is filled, so the stale entry 9 disappears. The failed query
    // below leaves it empty too, and not with the results of the call before.
    std::map<long, std::string> ids = {{9, "stale"}};
    EXPECT_EQ(CFMDBUtil::getCorrIdFromDB(ids), FMDB_SUCCESS);
    EXPECT_EQ(ids, (std::map<long, std::string>{{1, "a"}, {4000000000L, "c"}}));
    sqlaccess::testhooks::failStatement("tbl_alm_correlated_id", 1, 1, "injected");
    EXPECT_EQ(CFMDBUtil::getCorrIdFromDB(ids), FMDB_QUERY_FAIL);
    EXPECT_TRUE(ids.empty());
}

}  // namespace
