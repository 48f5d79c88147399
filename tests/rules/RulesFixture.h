// Test support of the rule and group tables: a fresh database holding the
// seven rule and group tables, with plain-SQL helpers to look at them.
#ifndef ALARMDB_TESTS_RULES_RULESFIXTURE_H_
#define ALARMDB_TESTS_RULES_RULESFIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "dbcommon/DBCommon.h"
#include "sqlaccess/TestHooks.h"
#include "trace/TraceCapture.h"

namespace rulestest {

inline void createRuleTables() {
    using Tolvfmdb::CFMDBTools;
    struct Col {
        const char* name;
        SAColumnKind kind;
        long length;
        bool nullAllowed;
    };
    struct Table {
        const char* name;
        std::vector<Col> cols;
        std::vector<const char*> keys;
    };
    const Table tables[] = {
        {"tbl_func_rule_relation",
         {{"FuncName", SA_colString, 240, false},
          {"RuleID", SA_colLong, 0, false},
          {"Description", SA_colCLob, 12000, true}},
         {"FuncName", "RuleID"}},
        {"tbl_alm_redefine",
         {{"ID", SA_colLong, 0, true},
          {"Type", SA_colLong, 0, true},
          {"Active", SA_colLong, 0, true},
          {"GroupID", SA_colLong, 0, true},
          {"AlarmId", SA_colLong, 0, true},
          {"IsAllNetwork", SA_colShort, 0, true},
          {"NeOid", SA_colString, 255, true},
          {"TimeCond", SA_colString, 300, true},
          {"OldLevel", SA_colShort, 0, true},
          {"NewLevel", SA_colShort, 0, true},
          {"OldName", SA_colString, 255, true},
          {"NewName", SA_colString, 150, true},
          {"OldType", SA_colShort, 0, true},
          {"NewType", SA_colShort, 0, true},
          {"Memo", SA_colString, 300, true}},
         {}},
        {"tbl_admc_cfg",
         {{"GroupID", SA_colLong, 0, false}, {"AlarmID", SA_colLong, 0, false}},
         {"GroupID", "AlarmID"}},
        {"tbl_group_infor",
         {{"ID", SA_colLong, 0, false},
          {"Owner", SA_colLong, 0, false},
          {"ObjectGroupName", SA_colString, 300, false},
          {"Remark", SA_colString, 600, true},
          {"ObjectCount", SA_colLong, 0, false}},
         {"ID"}},
        {"tbl_group_object_map",
         {{"ID", SA_colLong, 0, false}, {"FDNID", SA_colLong, 0, false}},
         {}},
        {"tbl_alarm_name_grp",
         {{"ID", SA_colLong, 0, false},
          {"Owner", SA_colLong, 0, false},
          {"Type", SA_colLong, 0, false},
          {"GroupName", SA_colString, 300, false},
          {"Remark", SA_colString, 600, true},
          {"NameCount", SA_colLong, 0, false}},
         {"ID"}},
        {"tbl_alarm_name_map",
         {{"ID", SA_colLong, 0, false},
          {"GroupID", SA_colLong, 0, false},
          {"AlarmID", SA_colLong, 0, false}},
         {}},
    };
    for (const Table& t : tables) {
        SATableSchema schema;
        schema.SetTableName(t.name);
        for (const Col& c : t.cols) schema.AddColumn({c.name, c.kind, c.length, c.nullAllowed});
        for (const char* k : t.keys) schema.AppendOneKey(k);
        ASSERT_EQ(CFMDBTools::CreateTable(schema), FMDB_SUCCESS) << t.name;
    }
}

// A database with the rule and group tables; traces of module 16 captured.
class RulesTest : public ::testing::Test {
  protected:
    void SetUp() override { createRuleTables(); }
    void TearDown() override { TempDatabase::resetHooks(); }

    long count(const std::string& table, const std::string& where = "") {
        return db_.queryLong("select count(*) from " + table + (where.empty() ? "" : " where ") +
                             where);
    }
    SAString text(const std::string& sql) {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        return cmd.FetchNext() ? cmd.Field(1).asString() : SAString("<none>");
    }
    // The nth statement from now whose text holds the pattern throws.
    static void failNth(const std::string& pattern, int nth = 1, int times = 1) {
        sqlaccess::testhooks::failStatement(pattern, nth, 1, "injected failure", times);
    }
    static void noConnection() {
        sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    }

    TempDatabase db_;
    Tolvcommon::ScopedTraceCapture trace_;
};

}  // namespace rulestest

#endif  // ALARMDB_TESTS_RULES_RULESFIXTURE_H_
