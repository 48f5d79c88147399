// Fixture of the condition-query and lookup tests: the reading fixture in
// either statement dialect, the current-alarm table, the FDN table, and a view
// whose rows stop with a database error part way (a fetch failing mid-walk).
#ifndef TESTS_STORE_QUERY_TEST_SUPPORT_H_
#define TESTS_STORE_QUERY_TEST_SUPPORT_H_

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include <fmcommon/TargetConditionCode.h>

#include "QNFMAlarmLogQuery.h"
#include "read_test_support.h"

namespace querytest {

static const std::string& CUR = Tolvfmdb::TBL_CUR_ALM;
// Reads as tbl_cur_alm up to serial number 300; the next row fails.
static const std::string FAILING_VIEW = "tbl_cur_alm_failing";

using Tolvfm::AlmRecord_t;
using Tolvfm::TargetConditionCode;
typedef std::list<AlmRecord_t> Records;

// Parameter: the database type (2 the Oracle forms, 1 the second dialect).
class QueryTest : public readtest::ReadDbTest, public ::testing::WithParamInterface<long> {
  protected:
    void SetUp() override {
        TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_TYPE, GetParam());
        readtest::ReadDbTest::SetUp();
        createTable(CUR, CUR);
        // Until the schema creates it.
        exec(
            "create table if not exists tbl_fdn_mgr (fdnid integer not null primary key, "
            "fdnname varchar(255) not null)");
        // abs() of the smallest integer is an overflow error, raised per row.
        exec("create view " + FAILING_VIEW + " as select * from " + CUR +
             " where (case when Csn > 300 then abs(-9223372036854775807 - 1) else 1 end) = 1");
    }
    void TearDown() override {
        readtest::ReadDbTest::TearDown();
        TolvSetting::Setting* s = TolvSetting::Setting::instance();
        for (const char* key : {TolvSetting::keys::DB_TYPE, TolvSetting::keys::DB_POOL_SIZE,
                                TolvSetting::keys::DB_POOL_TIMEOUT}) {
            s->removeParamValue(key);
        }
    }

    // Csns first..first+count-1 in the current-alarm table, stored 100 at a
    // time: a larger idle binder manager would make the readers' blocks larger.
    std::vector<Tolvfm::AlmRecord_t> fill(long first, long count) {
        std::vector<Tolvfm::AlmRecord_t> rows = makeRecords(first, count, CUR);
        storeInChunks(rows);
        return rows;
    }
    static void storeInChunks(const std::vector<Tolvfm::AlmRecord_t>& rows) {
        for (size_t i = 0; i < rows.size(); i += 100) {
            store(CUR, CUR,
                  std::vector<Tolvfm::AlmRecord_t>(rows.begin() + i,
                                                   rows.begin() + std::min(rows.size(), i + 100)));
        }
    }

    // Opens the same database again on a pool of this size.
    void reopenPool(long size, long timeoutMs) {
        TolvSetting::Setting* s = TolvSetting::Setting::instance();
        s->setParamValue(TolvSetting::keys::DB_POOL_SIZE, size);
        s->setParamValue(TolvSetting::keys::DB_POOL_TIMEOUT, timeoutMs);
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), FMDB_SUCCESS);
    }

    // The record stored with this FDN text (and its identifier).
    static void setFdn(Tolvfm::AlmRecord_t& r, const std::string& fdn) {
        r.setFDN(fdn);
        r.setIntExtParam(0, Tolvfm::ALM_SLOT_FDN_ID,
                         Tolvfm::CFdnManager::instance()->GetIntFdn(fdn));
    }
    static void setNeFdn(Tolvfm::AlmRecord_t& r, const std::string& fdn) {
        r.setNEFDN(fdn);
        r.setIntExtParam(0, Tolvfm::ALM_SLOT_NEFDN_ID,
                         Tolvfm::CFdnManager::instance()->GetIntFdn(fdn));
    }

    static std::list<long> csnsOf(const std::list<Tolvfm::AlmRecord_t>& records) {
        std::list<long> out;
        for (const Tolvfm::AlmRecord_t& r : records) out.push_back(r.getLogId());
        return out;
    }
    static std::list<long> range(long first, long last) {
        std::list<long> out;
        for (long c = first; c <= last; ++c) out.push_back(c);
        return out;
    }
};

}  // namespace querytest

#endif  // TESTS_STORE_QUERY_TEST_SUPPORT_H_
