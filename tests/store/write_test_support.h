// Fixture of the writing tests (deleters, acknowledge, clear, attribute
// update): a rotated alarm-log table on a pool of chosen size, rows stored by
// plain SQL, pauses recorded instead of slept, and row and statement counts.
#ifndef TESTS_STORE_WRITE_TEST_SUPPORT_H_
#define TESTS_STORE_WRITE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include <dbcommon/DBCommon.h>
#include <setting/Setting.h>
#include <sqlaccess/TestHooks.h>
#include <utils/OSUtils.h>

#include "store/read_test_support.h"
#include "support/SqlQueries.h"

namespace writetest {

// A rotated log table: its rows are read through the log "tbl_alm_log".
const char* const TABLE = "tbl_alm_log_1";

class WriteDbTest : public readtest::ReadDbTest {
  protected:
    explicit WriteDbTest(long poolSize = 4) : poolSize_(poolSize) {}

    void SetUp() override {
        TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_POOL_SIZE, poolSize_);
        ReadDbTest::SetUp();
        createTable(TABLE, Tolvfmdb::TBL_ALM_LOG);
    }
    void TearDown() override {
        ReadDbTest::TearDown();
        TolvSetting::Setting::instance()->removeParamValue(TolvSetting::keys::DB_POOL_SIZE);
    }

    // Rows with these serial numbers; every column but these is NULL.
    struct Row {
        long csn;
        long listId;
        long neFdnId;
        long linkFdnId;
    };
    static void storeRows(const std::vector<Row>& rows) {
        FMAutoTransaction holder(pool(), 5000);
        SAPooledConnection conn = holder.getConn();
        ASSERT_NE(conn.ptr(), nullptr);
        conn->BeginTransaction();
        SACommand cmd(conn.ptr(),
                      std::string("insert into ") + TABLE +
                          " (Csn, ListID, NEFDNId, LinkFDNId, LinkType, IsConfirmed, Operator, "
                          "AckUtc, AckDst, IsCleared, ClearOperator, ClearTime, ClearUtc, "
                          "ClearDst, AlarmClearType, ExtendInfo, para1) "
                          "values (:c, :l, :n, :k, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'loc', 0)");
        for (const Row& r : rows) {
            cmd.Param("c").setAsLong(r.csn);
            cmd.Param("l").setAsLong(r.listId);
            cmd.Param("n").setAsLong(r.neFdnId);
            cmd.Param("k").setAsLong(r.linkFdnId);
            cmd.Execute();
        }
        conn->Commit();
    }
    // Serial numbers first .. first+count-1, list identifier csn + 1000000.
    static void storeRange(long first, long count) {
        std::vector<Row> rows;
        for (long i = 0; i < count; ++i) rows.push_back({first + i, first + i + 1000000, 0, 0});
        storeRows(rows);
    }
    static std::list<long> csnRange(long first, long count) {
        std::list<long> csns;
        for (long i = 0; i < count; ++i) csns.push_back(first + i);
        return csns;
    }

    static long queryLong(const std::string& sql) {
        FMAutoTransaction holder(pool(), 5000);
        SAPooledConnection conn = holder.getConn();
        return testsupport::queryLong(conn.ptr(), sql);
    }
    // Rows of the table meeting the condition (all rows for an empty one).
    static long rowsWhere(const std::string& cond = std::string()) {
        return queryLong(std::string("select count(*) from ") + TABLE +
                         (cond.empty() ? "" : " where " + cond));
    }
    static SAConnectionPool* pool() { return Tolvfmdb::CDBMaintain::instance()->GetDBPool(); }

    static void recordStatements() {
        sqlaccess::testhooks::reset();
        sqlaccess::testhooks::recordStatements(true);
    }
    static int statements(const std::string& pattern) {
        return sqlaccess::testhooks::countStatements(pattern);
    }
    static long guardsTaken() { return QNFMTableOperationGuard::takenCount(TABLE); }

    // Every pause is one of 1000 ms.
    void expectPauses(long n) {
        EXPECT_EQ(sleeper_.count(), n);
        for (unsigned long ms : sleeper_.pauses()) EXPECT_EQ(ms, 1000u);
    }

    long poolSize_;
    TolvCommonUtils::ScopedRecordingSleeper sleeper_;
};

}  // namespace writetest

#endif  // TESTS_STORE_WRITE_TEST_SUPPORT_H_
