// The callers of the FDN map. Readers ask for the texts their cache lacks as
// a set, not one by one. When tbl_fdn_mgr cannot be read, an FDN with no
// identifier, or an identifier with no text, fails the caller's own
// operation with its own failure code, and nothing is written, deleted or
// handed back as if it had been read.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <fmcommon/QNFMSortHelper.h>
#include <fmcommon/TargetConditionCode.h>

#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogInputer.h"
#include "QNFMAlarmLogLinkDeleter.h"
#include "QNFMAlarmLogMODel.h"
#include "QNFMAlarmLogQuery.h"
#include "QNFMAlarmLogTableReader.h"
#include "fmcommon/CFdnManager.h"
#include "insert_fixture.h"

namespace {

class FdnCallersTest : public InsertTest {
  protected:
    void SetUp() override {
        InsertTest::SetUp();
        Tolvfm::AlmRecordPtrList failed;
        ASSERT_EQ(QNFMAlarmLogInputer(TABLE).addRecords(makeAlarms(1, 3), TABLE, failed), 33000);
        // A process started now: nothing of the map in its cache.
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
    }
    void TearDown() override {
        QNFMAlarmLogFieldBinderManagerPool::cleanup();
        InsertTest::TearDown();
    }
    // Every statement on the map's table fails from here on.
    static void makeTheMapUnreadable() {
        sqlaccess::testhooks::failStatement("tbl_fdn_mgr", 1, 10, "disk I/O error", -1);
    }
    // The stored rows, as text: what no failed call may change.
    std::string storedRows() {
        std::string text;
        SACommand cmd(conn_.get(),
                      "select Csn, NEFDNId, FDNId, LinkFDNId, LinkType from tbl_alm_log order by "
                      "Csn");
        cmd.Execute();
        while (cmd.FetchNext()) {
            for (int c = 1; c <= 5; ++c) text += std::to_string(cmd.Field(c).asLong()) + " ";
            text += "\n";
        }
        return text;
    }
};

TEST_F(FdnCallersTest, EachCallerFailsItsOwnOperation) {
    const Tolvfm::AlmRecord_t first = makeAlarm(1);
    struct Case {
        const char* caller;
        long expected;
        // Runs the call; false when it handed something back all the same.
        std::function<bool(long&)> call;
    } cases[] = {
        {"addRecords", 33002,
         [](long& r) {
             Tolvfm::AlmRecordPtrList failed;
             r = QNFMAlarmLogInputer(TABLE).addRecords(makeAlarms(101, 3), TABLE, failed);
             return failed.size() == 3;
         }},
        {"addRecord", 33032,
         [](long& r) {
             r = QNFMAlarmLogInputer(TABLE).addRecord(makeAlarm(201), TABLE, 5);
             return true;
         }},
        {"deleteAlamrByMO", 33002,
         [&](long& r) {
             std::set<long> csns;
             r = QNFMAlarmLogMODel().deleteAlamrByMO(first.getNEFDN(), csns, TABLE);
             return csns.empty();
         }},
        {"getAlarmsByDevCsns", 33002,
         [&](long& r) {
             std::map<long, Tolvfm::AlmRecord_t> found;
             r = QNFMAlarmLogQuery(TABLE).getAlarmsByDevCsns(first.getNEFDN(), {first.getDevCsn()},
                                                             found, TABLE);
             return found.empty();
         }},
        {"deleteLink", 33002,
         [&](long& r) {
             r = QNFMAlarmLogLinkDeleter("links").deleteLink({first.getLinkFDN()}, TABLE);
             return true;
         }},
        {"getAlmsByCsns", 33002,
         [](long& r) {
             std::list<Tolvfm::AlmRecord_t> read;
             r = QNFMAlarmLogQuery(TABLE).getAlmsByCsns({1, 2}, read, TABLE);
             return read.empty();
         }},
        {"queryIndex sorted by FDN", 33002,
         [](long& r) {
             std::deque<long> index;
             r = QNFMAlarmLogQuery(TABLE).queryIndex(
                 {Tolvfm::FieldSortItem_t(Tolvfm::SORT_ITEM_NEFDN, false)},
                 Tolvfm::TargetConditionCode(), 0, {TABLE}, index, nullptr);
             return index.empty();
         }},
        {"queryByCond", 35910,
         [](long& r) {
             std::list<Tolvfm::AlmRecord_t> read;
             r = QNFMAlarmLogQuery(TABLE).queryByCond({}, TABLE, "Csn > 0", read);
             return read.empty();
         }},
        {"queryBatch", 35910,
         [](long& r) {
             QNFMAlarmLogQuery query(TABLE);
             QNFMAlarmLogTableReader* reader = nullptr;
             if (query.setQueryBatch(reader, TABLE) != 33000)
                 return false;
             std::unique_ptr<QNFMAlarmLogTableReader> owned(reader);
             std::list<Tolvfm::AlmRecord_t> block;
             r = query.queryBatch(reader, block);
             return block.empty();
         }},
    };
    const std::string before = storedRows();
    Tolvcommon::ScopedTraceCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        Tolvfmdb::CDBMaintain::instance()->Shutdown();  // an empty cache for each caller
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
        makeTheMapUnreadable();
        long result = 0;
        EXPECT_TRUE(c.call(result));
        EXPECT_EQ(result, c.expected);
        sqlaccess::testhooks::reset();
        EXPECT_EQ(storedRows(), before);
    }
}

TEST_F(FdnCallersTest, ReadersAskForTheTextsTheCacheLacksAsOneSet) {
    // 600 alarms, each on an NE and a board of its own: 1200 identifiers.
    Tolvfm::AlmRecordPtrList alarms = makeAlarms(1001, 600), failed;
    for (auto& a : alarms) {
        const std::string ne = "NE=r" + std::to_string(a->getLogId());
        a->setNEFDN(ne);
        a->setFDN(ne + ",Board=1");
        a->setLinkFDN("");
    }
    ASSERT_EQ(QNFMAlarmLogInputer(TABLE).addRecords(alarms, TABLE, failed), 33000);
    std::list<long> csns;
    for (long csn = 1001; csn <= 1600; ++csn) csns.push_back(csn);
    const std::string texts = "from tbl_fdn_mgr where fdnid in";
    struct Case {
        const char* read;
        int statements;  // lists of at most 512 identifiers
        std::function<std::list<Tolvfm::AlmRecord_t>()> call;
    } cases[] = {
        // One set for the whole read: 1200 identifiers.
        {"getAlmsByCsns", 3,
         [&] {
             std::list<Tolvfm::AlmRecord_t> read;
             EXPECT_EQ(QNFMAlarmLogQuery(TABLE).getAlmsByCsns(csns, read, TABLE), 33000);
             return read;
         }},
        // One set per block of 200 rows: 400 identifiers each.
        {"queryByCond", 3,
         [] {
             std::list<Tolvfm::AlmRecord_t> read;
             EXPECT_EQ(QNFMAlarmLogQuery(TABLE).queryByCond({}, TABLE, "Csn > 1000", read), 33000);
             return read;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        Tolvfmdb::CDBMaintain::instance()->Shutdown();  // an empty cache
        ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
        sqlaccess::testhooks::reset();
        sqlaccess::testhooks::recordStatements(true);
        const std::list<Tolvfm::AlmRecord_t> read = c.call();
        EXPECT_EQ(sqlaccess::testhooks::countStatements(texts), c.statements);
        ASSERT_EQ(read.size(), 600u);
        for (const Tolvfm::AlmRecord_t& r : read) {
            const std::string ne = "NE=r" + std::to_string(r.getLogId());
            EXPECT_EQ(r.getNEFDN(), ne);
            EXPECT_EQ(r.getFDN(), ne + ",Board=1");
            EXPECT_EQ(r.getLinkFDN(), "");
        }
    }
}

}  // namespace
