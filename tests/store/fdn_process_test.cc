// FDN identifiers shared by processes, and the store's singletons at exit.
// The test program starts itself again as the child processes (see
// tests/support/SelfSpawn.h): two children store alarms naming the same
// new FDNs in opposite orders and the test process, a third, finds them; a
// child stores an alarm from a global object's destructor while it exits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CAlmDBProviderMgr.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogFieldManager.h"
#include "QNFMAlarmLogInputer.h"
#include "QNFMAlarmLogQuery.h"
#include "common/TempDatabase.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "fmcommon/CFdnManager.h"
#include "setting/Setting.h"
#include "support/SampleAlarm.h"
#include "support/SelfSpawn.h"
#include "support/TestEngine.h"
#include "trace/TraceClient.h"

namespace {

const char* const TABLE = "tbl_alm_log";
const long NE_COUNT = 20;
const long BOARDS = 5;
const long REPEATS = 2;
const size_t BATCH = 25;
const long FIRST_CSN[2] = {1, 100001};
const char* const AT_EXIT_FDN = "NE=atexit,Board=1";

std::string neText(long ne) {
    return "NE=" + std::to_string(ne);
}
std::string fdnText(long ne, long board) {
    return neText(ne) + ",Board=" + std::to_string(board);
}
std::string linkText(long ne) {
    return "Link=" + std::to_string(ne);
}

Tolvfm::AlmRecord_t alarmOn(long csn, long ne, long board) {
    Tolvfm::AlmRecord_t r = makeSampleAlarm(csn, 1);
    r.setNEFDN(neText(ne));
    r.setFDN(fdnText(ne, board));
    r.setLinkFDN(linkText(ne));
    return r;
}

// What the service does before it stores alarms, in a process of its own.
void openStore(const std::string& file) {
    Tolvcommon::TraceClient::Instance()->setLevelMask(16, 0);
    testsupport::useExistingDatabase(file);
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != 33000)
        std::exit(10);
    auto* manager = new QNFMAlarmLogFieldManager();
    if (manager->initialize(TABLE) != 33000)
        std::exit(11);
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager(TABLE, manager);
    CAlmDBProviderMgr::instance()->Initialize({TABLE});
}

// And what it does at its end.
void closeStore() {
    QNFMAlarmLogFieldBinderManagerPool::cleanup();
    CAlmDBProviderMgr::Destroy();
    QNFMAlarmExtFieldResource::cleanup();
}

long storeAlarms(const std::vector<Tolvfm::AlmRecord_t>& alarms) {
    Tolvfm::AlmRecordPtrList list, failed;
    for (const Tolvfm::AlmRecord_t& a : alarms) list.emplace_back(new Tolvfm::AlmRecord_t(a));
    return QNFMAlarmLogInputer(TABLE).addRecords(list, TABLE, failed);
}

// Child job "store|file|order|go-file": every (NE, board) REPEATS times, NEs
// and boards ascending (order 0) or descending (order 1), in batches, once
// the go file exists.
int storeInOrder(const std::vector<std::string>& args) {
    openStore(args[1]);
    const int order = std::atoi(args[2].c_str());
    for (int waited = 0; access(args[3].c_str(), F_OK) != 0; ++waited) {
        if (waited > 10000)
            return 12;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<Tolvfm::AlmRecord_t> batch;
    long csn = FIRST_CSN[order];
    for (long rep = 0; rep < REPEATS; ++rep) {
        for (long i = 0; i < NE_COUNT * BOARDS; ++i) {
            const long k = order == 0 ? i : NE_COUNT * BOARDS - 1 - i;
            batch.push_back(alarmOn(csn++, k / BOARDS, k % BOARDS));
            if (batch.size() < BATCH)
                continue;
            if (storeAlarms(batch) != 33000)
                return 13;
            batch.clear();
        }
    }
    closeStore();
    return 0;
}

// Stores alarm 2 and reads it back from its destructor, once armed: a
// caller's global object, built before any of the store's singletons.
class LastAlarmAtExit {
  public:
    ~LastAlarmAtExit() {
        if (!armed_)
            return;
        Tolvfm::AlmRecord_t last = makeSampleAlarm(2, 1);
        last.setFDN(AT_EXIT_FDN);
        if (storeAlarms({last}) != 33000)
            _exit(20);
        std::list<Tolvfm::AlmRecord_t> read;
        if (QNFMAlarmLogQuery(TABLE).getAlmsByCsns({2}, read, TABLE) != 33000 || read.size() != 1 ||
            read.front().getFDN() != AT_EXIT_FDN) {
            _exit(21);
        }
        _exit(0);
    }
    void arm() { armed_ = true; }

  private:
    bool armed_ = false;
};

LastAlarmAtExit g_lastAlarm;

// Child job "exit|file": one alarm stored, then the process exits.
int storeThenExit(const std::vector<std::string>& args) {
    openStore(args[1]);
    if (storeAlarms({makeSampleAlarm(1, 1)}) != 33000)
        return 30;
    g_lastAlarm.arm();
    return 0;
}

// In a child, the job runs here, before the test runner, and ends the process
// through exit(), so that the objects built so far are destroyed as at any exit.
int runChildJob() {
    const std::vector<std::string> args = testsupport::jobParts(testsupport::childJob());
    if (args[0] == "store")
        std::exit(storeInOrder(args));
    if (args[0] == "exit")
        std::exit(storeThenExit(args));
    return 0;
}
const int g_childJob = runChildJob();

class FdnProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QNFMAlarmFieldPropManagerFactory factory;
        std::unique_ptr<QNFMAlarmFieldLog> log(
            factory.getConcreteAlarmFieldLog(TABLE, false, true));
        ASSERT_TRUE(log);
        ASSERT_EQ(QNFMAlarmFieldDBInterface().createTable(log.get(), false), 0);
    }
    void TearDown() override { closeStore(); }
    long count(const std::string& sql) { return db_.queryLong(sql); }

    TempDatabase db_;
};

TEST_F(FdnProcessTest, TwoWritersNumberEachFdnOnceAndAThirdFindsEveryAlarm) {
    const std::string go = db_.dir() + "/go";
    pid_t children[2];
    for (int order = 0; order < 2; ++order) {
        children[order] =
            testsupport::spawnChild("store|" + db_.file() + "|" + std::to_string(order) + "|" + go);
        ASSERT_GT(children[order], 0);
    }
    std::ofstream(go).put('1');
    for (pid_t child : children) EXPECT_EQ(testsupport::waitChild(child), 0);

    // One row per FDN text, and every alarm's identifiers stand for its own texts.
    const long texts = NE_COUNT * (BOARDS + 2);
    EXPECT_EQ(count("select count(*) from tbl_fdn_mgr"), texts);
    EXPECT_EQ(count("select count(distinct fdnname) from tbl_fdn_mgr"), texts);
    EXPECT_EQ(count("select count(*) from tbl_alm_log"), 2 * REPEATS * NE_COUNT * BOARDS);
    for (const char* column : {"FDN", "NEFDN", "LinkFDN"}) {
        EXPECT_EQ(count(std::string("select count(*) from tbl_alm_log a where not exists (select 1 "
                                    "from tbl_fdn_mgr f where f.fdnid = a.") +
                        column + "Id and f.fdnname = a." + column + ")"),
                  0)
            << column;
    }

    // This process finds the alarms of every NE and FDN through the identifiers.
    Tolvfm::CFdnManager* fdns = Tolvfm::CFdnManager::instance();
    for (long ne = 0; ne < NE_COUNT; ++ne) {
        for (long board = 0; board < BOARDS; ++board) {
            EXPECT_EQ(count("select count(*) from tbl_alm_log where NEFDNId = " +
                            std::to_string(fdns->GetIntFdn(neText(ne))) +
                            " and FDNId = " + std::to_string(fdns->GetIntFdn(fdnText(ne, board)))),
                      2 * REPEATS)
                << fdnText(ne, board);
        }
    }
    EXPECT_EQ(count("select count(*) from tbl_fdn_mgr"), texts);

    // And reads them back with their texts.
    auto* manager = new QNFMAlarmLogFieldManager();
    ASSERT_EQ(manager->initialize(TABLE), 33000);
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager(TABLE, manager);
    std::list<Tolvfm::AlmRecord_t> read;
    ASSERT_EQ(
        QNFMAlarmLogQuery(TABLE).getAlmsByCsns({FIRST_CSN[0] + 7, FIRST_CSN[1] + 7}, read, TABLE),
        33000);
    ASSERT_EQ(read.size(), 2u);
    // The eighth alarm of each order: (1, 2) ascending, (18, 2) descending.
    EXPECT_EQ(read.front().getFDN(), fdnText(1, 2));
    EXPECT_EQ(read.back().getFDN(), fdnText(18, 2));
    EXPECT_EQ(read.back().getNEFDN(), neText(18));
    EXPECT_EQ(read.back().getLinkFDN(), linkText(18));
}

TEST_F(FdnProcessTest, GlobalObjectStoresAnAlarmWhileTheProcessExits) {
    pid_t child = testsupport::spawnChild("exit|" + db_.file());
    ASSERT_GT(child, 0);
    EXPECT_EQ(testsupport::waitChild(child), 0);
    EXPECT_EQ(count("select count(*) from tbl_alm_log where Csn = 2 and FDNId = " +
                    std::to_string(Tolvfm::CFdnManager::instance()->GetIntFdn(AT_EXIT_FDN))),
              1);
}

}  // namespace
