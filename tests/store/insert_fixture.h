// Shared by the insert tests: an alarm table built from the field catalogue in
// a fresh database file, its field manager and providers registered, a
// recording sleeper, a trace capture and plain-SQL helpers.
#ifndef TESTS_STORE_INSERT_FIXTURE_H_
#define TESTS_STORE_INSERT_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CAlmDBProviderMgr.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldManager.h"
#include "dbcommon/DBCommon.h"
#include "dbcommon/TestHooks.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "setting/Setting.h"
#include "sqlaccess/SQLAccess.h"
#include "sqlaccess/TestHooks.h"
#include "support/SampleAlarm.h"
#include "support/SqlQueries.h"
#include "support/TestEngine.h"
#include "trace/TraceCapture.h"
#include "utils/OSUtils.h"

// The sample record, its NE texts spread over 50 NEs.
inline Tolvfm::AlmRecord_t makeAlarm(long csn) {
    return makeSampleAlarm(csn, 50);
}

// Serial numbers run from first to first + count - 1, so makeAlarms(2, 3) holds 2, 3 and 4, and a
// count of zero gives an empty list.
inline Tolvfm::AlmRecordPtrList makeAlarms(long first, long count) {
    Tolvfm::AlmRecordPtrList list;
    for (long i = 0; i < count; ++i) {
        list.emplace_back(new Tolvfm::AlmRecord_t(makeAlarm(first + i)));
    }
    return list;
}

// The code under test works through process-wide singletons, so SetUp points them at a database
// file of this test's own and TearDown resets them for the next test. A derived fixture may change
// settings first and then call setUpDatabase itself.
class InsertTest : public ::testing::Test {
  protected:
    static constexpr const char* TABLE = "tbl_alm_log";

    // dbType 2 selects the Oracle forms, 1 the second dialect.
    void setUpDatabase(int dbType) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/insert_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        TolvSetting::Setting* s = TolvSetting::Setting::instance();
        testsupport::useDatabase(dir_ + "/alarms.db");
        s->setParamValue(TolvSetting::keys::DB_TYPE, static_cast<long>(dbType));
        s->setParamValue(TolvSetting::keys::DB_POOL_SIZE, 4L);
        s->setParamValue(TolvSetting::keys::DB_POOL_TIMEOUT, 2000L);
        // The settings above come before Init so that it starts with this test's values, and
        // Shutdown first ends whatever was still running.
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
        createAlarmTable(TABLE);
        auto* manager = new QNFMAlarmLogFieldManager();
        ASSERT_EQ(manager->initialize(TABLE), 33000);
        QNFMAlarmExtFieldResource::setAlarmLogFieldManager(TABLE, manager);
        // Comes after the manager is registered, because Initialize stops at a table that has
        // none.
        CAlmDBProviderMgr::instance()->Initialize({TABLE});
        conn_ = SADataSource(testsupport::configFor(dir_ + "/alarms.db")).Connect();
    }
    void SetUp() override { setUpDatabase(1); }
    void TearDown() override {
        // The checking connection is closed first, well before the database file under it is
        // dropped.
        conn_.reset();
        sqlaccess::testhooks::reset();
        Tolvfmdb::testhooks::reset();
        CAlmDBProviderMgr::Destroy();
        QNFMAlarmExtFieldResource::cleanup();
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        TolvSetting::Setting::instance()->clearCodeValues();
        // dir_ stays empty when mkdtemp failed, and then there is no directory to remove.
        if (!dir_.empty()) {
            testsupport::dropDatabase(dir_ + "/alarms.db");
            std::filesystem::remove_all(dir_);
        }
    }

    // Returns void because the ASSERT macros can only be used in such a function.
    static void createAlarmTable(const std::string& table) {
        QNFMAlarmFieldPropManagerFactory factory;
        std::unique_ptr<QNFMAlarmFieldLog> log(
            factory.getConcreteAlarmFieldLog(table, false, true));
        ASSERT_TRUE(log);
        ASSERT_EQ(QNFMAlarmFieldDBInterface().createTable(log.get(), false), 0);
    }

    long queryLong(const std::string& sql) { return testsupport::queryLong(conn_.get(), sql); }
    // rows("Csn = 77") counts the matching rows; without a condition the whole table is counted.
    long rows(const std::string& where = "") {
        return queryLong(std::string("select count(*) from ") + TABLE +
                         (where.empty() ? "" : " where " + where));
    }
    void exec(const std::string& sql) { testsupport::execSql(conn_.get(), sql); }

    std::string dir_;
    std::unique_ptr<SAConnection> conn_;
    TolvCommonUtils::ScopedRecordingSleeper sleeper_;
};

#endif  // TESTS_STORE_INSERT_FIXTURE_H_
