// Test support of the rule and group tables: a fresh database holding the
// seven rule and group tables, made by the schema's creators, with
// plain-SQL helpers to look at them.
#ifndef ALARMDB_TESTS_RULES_RULESFIXTURE_H_
#define ALARMDB_TESTS_RULES_RULESFIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "CFMDBInit.h"
#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "sqlaccess/TestHooks.h"
#include "trace/TraceCapture.h"

namespace rulestest {

inline void createRuleTables() {
    CFMDBInit::createFuncRuleRelationTable();
    CFMDBInit::createAlarmRedefineTable();
    CFMDBInit::createAdmcConfigTable();
    CFMDBInit::createObjGroupBasicTable();
    CFMDBInit::createObjGroupMapTable();
    CFMDBInit::createNameGroupBasicTable();
    CFMDBInit::createNameGroupMapTable();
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
