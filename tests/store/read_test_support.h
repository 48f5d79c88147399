// Fixture of the reading tests: a database on the engine under test, alarm tables
// from the field catalogue with their field managers, and record helpers.
#ifndef TESTS_STORE_READ_TEST_SUPPORT_H_
#define TESTS_STORE_READ_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include <dbcommon/DBCommon.h>
#include <dbcommon/TestHooks.h>
#include <fieldprop/QNFMAlarmFieldDBInterface.h>
#include <fieldprop/QNFMAlarmFieldPropManagerFactory.h>
#include <fmcommon/CFdnManager.h>
#include <record/AlmRecord.h>
#include <setting/Setting.h>
#include <sqlaccess/TestHooks.h>
#include <utils/OSUtils.h>

#include "FMDBResultCode.h"
#include "FMDBStringConst.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldBinderManager.h"
#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogFieldManager.h"
#include "support/TestEngine.h"

namespace readtest {

// Gives a reading test its own database in a new temporary directory, with field managers
// registered for five alarm logs. A test creates the tables it needs, stores records through the
// same binder managers that the log uses, and compares what it reads with the records it stored.
// Record contents follow from the serial number, so expected values can be worked out by hand. The
// database instance, manager pools, hooks and settings outlive a single test, so TearDown has to
// clear them before the next one starts.
class ReadDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char tmpl[] = "/tmp/alarmdb_read_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        testsupport::useDatabase(dir_ + "/alarms.db");
        // Ends whatever an earlier user of this shared instance left running, so that Init starts
        // on the database chosen just above.
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), FMDB_SUCCESS);
        // Only the field managers are registered here, which store() relies on through the binder
        // pool; no table is created yet.
        for (const std::string* t :
             {&Tolvfmdb::TBL_CUR_ALM, &Tolvfmdb::TBL_EVENT_LOG, &Tolvfmdb::TBL_ALM_LOG,
              &Tolvfmdb::TBL_MASK_ALM, &Tolvfmdb::TBL_HIS_ALM}) {
            registerLog(*t);
        }
    }

    void TearDown() override {
        QNFMAlarmLogFieldBinderManagerPool::cleanup();
        QNFMAlarmExtFieldResource::cleanup();
        // Hooks are reset before Shutdown, so that a failure or pool mode set by the test acts
        // neither on the closing nor on the next test.
        sqlaccess::testhooks::reset();
        Tolvfmdb::testhooks::reset();
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        TolvSetting::Setting::instance()->removeParamValue(TolvSetting::keys::DB_FILE);
        // Comes after Shutdown, when the instance no longer uses the database, and must name the
        // same path as useDatabase in SetUp.
        testsupport::dropDatabase(dir_ + "/alarms.db");
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    static void registerLog(const std::string& log) {
        // Handed over to QNFMAlarmExtFieldResource and therefore not deleted here; TearDown
        // empties that resource through cleanup().
        QNFMAlarmLogFieldManager* m = new QNFMAlarmLogFieldManager();
        ASSERT_EQ(m->initialize(log), FMDB_SUCCESS);
        QNFMAlarmExtFieldResource::setAlarmLogFieldManager(log, m);
    }

    // A table with the columns of the named log.
    static void createTable(const std::string& table, const std::string& log) {
        QNFMAlarmFieldPropManagerFactory factory;
        QNFMAlarmFieldLog* fields = factory.getConcreteAlarmFieldLog(log, false, true);
        ASSERT_NE(fields, nullptr);
        // The log chose the columns, and the name is replaced afterwards, so a table can carry
        // another name than the log whose layout it has.
        fields->setTableName(table);
        QNFMAlarmFieldDBInterface db;
        int r = db.createTable(fields, true);
        // Deleted before the check, since a failing ASSERT_EQ returns from the function at once
        // and would skip the delete.
        delete fields;
        ASSERT_EQ(r, 0);
    }

    static void exec(const std::string& sql) {
        ASSERT_EQ(Tolvfmdb::CFMDBTools::ExecuteSQL(sql, 5, false), FMDB_SUCCESS) << sql;
    }

    // Stores records through the log's binders, one array insert.
    static void store(const std::string& table, const std::string& log,
                      const std::vector<Tolvfm::AlmRecord_t>& records) {
        if (records.empty())
            return;
        // Sized to the number of records so that they all fit into one insert, record i being
        // bound at row i.
        QNFMAlarmLogFieldBinderManager* m =
            QNFMAlarmLogFieldBinderManagerPool::aquireFieldBinderManager(
                log, static_cast<long>(records.size()));
        for (size_t i = 0; i < records.size(); ++i)
            m->bindAlarmField(static_cast<long>(i), records[i]);
        {
            // The inner block ends the inserter and the connection before the manager, whose bound
            // values the inserter uses, goes back to the pool.
            FMAutoTransaction holder(Tolvfmdb::CDBMaintain::instance()->GetDBPool(), 5000);
            SAPooledConnection conn = holder.getConn();
            ASSERT_NE(conn.ptr(), nullptr);
            SABulkInserterHelper ins(conn.ptr(), table);
            m->bindBulkInserter(&ins);
            // EXPECT and not ASSERT, so that a wrong row count still reaches the release of the
            // manager below.
            EXPECT_EQ(ins.execute(static_cast<long>(records.size())),
                      static_cast<long>(records.size()));
        }
        QNFMAlarmLogFieldBinderManagerPool::releaseFieldBinderManager(m);
    }

    // A record whose every stored member follows from its serial number.
    static Tolvfm::AlmRecord_t makeRecord(long csn,
                                          const std::string& log = Tolvfmdb::TBL_CUR_ALM) {
        // Differing divisors keep the members apart, so that swapped columns are likely to show.
        // Csn 7 gives category 2, type 2, level 4, cleared 1, confirmed 1, DevCsn 71 and alarm id
        // 1007.
        Tolvfm::AlmRecord_t r(log);
        r.setLogId(csn);
        r.setCategory(static_cast<char>(1 + csn % 3));
        r.setType(static_cast<char>(csn % 5));
        r.setAlmLevel(static_cast<char>(1 + csn % 4));
        // Cleared and confirmed go through all four combinations in any four records in a row: Csn
        // 1 to 4 give 1/0, 0/1, 1/1 and 0/0.
        r.setIsCleared(static_cast<char>(csn % 2));
        r.setIsConfirmed(static_cast<char>((csn / 2) % 2));
        r.setDevCsn(csn * 10 + 1);
        r.setAlarmId(1000 + csn % 17);
        r.setOperator(csn % 7);
        r.setClearOperator(csn % 11);
        r.setNEType(20 + csn % 3);
        r.setReasonId(csn % 13);
        r.setLinkType(csn % 2);
        for (int i = 0; i < Tolvfm::AlmRecord_t::PARA_COUNT; ++i) r.setPara(i, csn * 100 + i);
        r.setNEFDN("NE=" + std::to_string(csn % 9));
        r.setFDN("NE=" + std::to_string(csn % 9) + ",Board=" + std::to_string(csn % 4));
        // Every third record has no link, so empty texts are stored and read back as well.
        r.setLinkFDN(csn % 3 == 0 ? std::string() : "Link=" + std::to_string(csn % 5));
        // The single quotes would end an SQL literal if the text were pasted into a statement, and
        // % and _ are wildcards in LIKE.
        r.setExtendInfo("slot " + std::to_string(csn) + " 'quoted' 50%_off");
        // Larger than 32 bits can hold, so a list id cut short on its way would be noticed.
        r.setListId(csn + 5000000000L);
        r.setRelatedLogId(csn - 1);
        r.setOccurUtcTime(1700000000L + csn);
        r.setOccurCount(csn % 6);
        r.setClearType(csn % 3);
        r.setAddtionalText("text of " + std::to_string(csn));
        r.setDevRootID("root" + std::to_string(csn % 2));
        // The identifier slots carry what the texts stand for.
        Tolvfm::CFdnManager* fdns = Tolvfm::CFdnManager::instance();
        // Has to follow the setters of the three texts, because the identifiers are looked up from
        // what the record now holds.
        r.setIntExtParam(0, Tolvfm::ALM_SLOT_FDN_ID, fdns->GetIntFdn(r.getFDN()));
        r.setIntExtParam(0, Tolvfm::ALM_SLOT_NEFDN_ID, fdns->GetIntFdn(r.getNEFDN()));
        r.setIntExtParam(0, Tolvfm::ALM_SLOT_LINKFDN_ID, fdns->GetIntFdn(r.getLinkFDN()));
        return r;
    }

    static std::vector<Tolvfm::AlmRecord_t> makeRecords(long first, long count,
                                                        const std::string& log) {
        std::vector<Tolvfm::AlmRecord_t> v;
        // Serial numbers run from first to first + count - 1 in rising order, which block tests
        // count on; a count of 0 gives an empty vector.
        for (long i = 0; i < count; ++i) v.push_back(makeRecord(first + i, log));
        return v;
    }

    std::string dir_;
};

// Every member that the alarm tables store.
inline void expectSameRecord(const Tolvfm::AlmRecord_t& a, const Tolvfm::AlmRecord_t& b) {
    // Puts the serial number into each failure message below, as callers compare many records in a
    // loop.
    SCOPED_TRACE("Csn " + std::to_string(a.getLogId()));
    EXPECT_EQ(a.getLogId(), b.getLogId());
    EXPECT_EQ(a.getCategory(), b.getCategory());
    EXPECT_EQ(a.getType(), b.getType());
    EXPECT_EQ(a.getAlmLevel(), b.getAlmLevel());
    EXPECT_EQ(a.getIsCleared(), b.getIsCleared());
    EXPECT_EQ(a.getIsConfirmed(), b.getIsConfirmed());
    EXPECT_EQ(a.getDevCsn(), b.getDevCsn());
    EXPECT_EQ(a.getAlarmId(), b.getAlarmId());
    EXPECT_EQ(a.getOperator(), b.getOperator());
    EXPECT_EQ(a.getClearOperator(), b.getClearOperator());
    EXPECT_EQ(a.getNEType(), b.getNEType());
    EXPECT_EQ(a.getReasonId(), b.getReasonId());
    EXPECT_EQ(a.getLinkType(), b.getLinkType());
    for (int i = 0; i < Tolvfm::AlmRecord_t::PARA_COUNT; ++i) EXPECT_EQ(a.getPara(i), b.getPara(i));
    EXPECT_EQ(a.getFDN(), b.getFDN());
    EXPECT_EQ(a.getNEFDN(), b.getNEFDN());
    EXPECT_EQ(a.getLinkFDN(), b.getLinkFDN());
    EXPECT_EQ(a.getExtendInfo(), b.getExtendInfo());
    // The upper bound is inclusive, so the link identifier is compared too.
    for (long slot = 0; slot <= Tolvfm::ALM_SLOT_LINKFDN_ID; ++slot) {
        EXPECT_EQ(a.getIntExtParam(0, slot), b.getIntExtParam(0, slot)) << "slot " << slot;
    }
    EXPECT_EQ(a.getAddtionalText(), b.getAddtionalText());
    EXPECT_EQ(a.getDevRootID(), b.getDevRootID());
}

}  // namespace readtest

#endif  // TESTS_STORE_READ_TEST_SUPPORT_H_
