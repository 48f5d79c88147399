// The FDN map between processes at the moments that matter, each held with a
// gate (tests/support/ProcessGate.h) in a child started anew from this
// program (tests/support/SelfSpawn.h): a name numbered by another process
// between a batch's read and its numbering, numbering while another process
// numbers, the table dropped and made again by this process or another, and
// two processes making the table or its unique index at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CAlmDBProviderMgr.h"
#include "CFMDBInit.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldBinderManagerPool.h"
#include "QNFMAlarmLogFieldManager.h"
#include "QNFMAlarmLogInputer.h"
#include "common/TempDatabase.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "fmcommon/CFdnManager.h"
#include "sqlaccess/TestHooks.h"
#include "store/fdn_test_support.h"
#include "support/ProcessGate.h"
#include "support/SampleAlarm.h"
#include "support/SelfSpawn.h"
#include "support/TestEngine.h"
#include "trace/TraceClient.h"

namespace {

using fdntest::names;
using fdntest::resolve;

using testsupport::ProcessGate;

const char* const TABLE = "tbl_alm_log";
const char* const NUMBERING = "insert into tbl_fdn_mgr (fdnid, fdnname) values";

std::string joined(const std::vector<long>& ids) {
    std::string text;
    for (long id : ids) text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

void createAlarmTable() {
    QNFMAlarmFieldPropManagerFactory factory;
    std::unique_ptr<QNFMAlarmFieldLog> log(factory.getConcreteAlarmFieldLog(TABLE, false, true));
    QNFMAlarmFieldDBInterface().createTable(log.get(), false);
}

// The schema made anew through the library, as the service's set-up does.
void dropAndMakeAgain() {
    CFMDBInit::dropTables();
    createAlarmTable();
    CFMDBInit::createFdnMgrTable();
}

// An alarm on the NE "NE=a" and its board "NE=a,Board=1", no link.
Tolvfm::AlmRecord_t alarmOnA(long csn) {
    Tolvfm::AlmRecord_t r = makeSampleAlarm(csn, 1);
    r.setNEFDN("NE=a");
    r.setFDN("NE=a,Board=1");
    r.setLinkFDN("");
    return r;
}

long storeAlarm(const Tolvfm::AlmRecord_t& alarm) {
    Tolvfm::AlmRecordPtrList list{Tolvfm::AlmRecordSmartPtr(new Tolvfm::AlmRecord_t(alarm))};
    Tolvfm::AlmRecordPtrList failed;
    return QNFMAlarmLogInputer(TABLE).addRecords(list, TABLE, failed);
}

// A child's start: the database of the test and, for storing, the table's
// field list and providers.
void openDatabase(const std::string& file, bool forStoring) {
    Tolvcommon::TraceClient::Instance()->setLevelMask(16, 0);
    testsupport::useExistingDatabase(file);
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != 33000)
        std::exit(10);
    if (!forStoring)
        return;
    auto* manager = new QNFMAlarmLogFieldManager();
    if (manager->initialize(TABLE) != 33000)
        std::exit(11);
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager(TABLE, manager);
    CAlmDBProviderMgr::instance()->Initialize({TABLE});
}

// Child jobs, "job|file|gate folder|gate name|...": each tells the test what
// it reached and what it got.

// Reads NE=r0..r2 (none numbered), is held before numbering them, then
// tells their identifiers.
int numberAfterHold(ProcessGate& gate) {
    Tolvfm::CFdnManager::instance()->GetIntFdn("NE=warm");  // the table and its index exist
    gate.holdAtStatement("begin transaction", "read");
    gate.tell("ids " + joined(resolve(names("r", 3))));
    return 0;
}

// Is held inside its numbering transaction of NE=a0..a19, its numbers
// written and not yet committed.
int holdWhileNumbering(ProcessGate& gate) {
    Tolvfm::CFdnManager::instance()->GetIntFdn("NE=warm-a");
    gate.holdAtStatement("commit", "numbering");
    resolve(names("a", 20));
    gate.tell("done");
    return 0;
}

// Once let go, numbers NE=b0..b19 and tells how many numbering statements
// that took.
int numberWhenLetGo(ProcessGate& gate) {
    Tolvfm::CFdnManager::instance()->GetIntFdn("NE=warm-b");
    gate.holdHere("ready");
    gate.tellWhenBlocked();
    sqlaccess::testhooks::recordStatements(true);
    resolve(names("b", 20));
    gate.tell("numbered " + std::to_string(sqlaccess::testhooks::countStatements(NUMBERING)));
    return 0;
}

// Stores alarm 1 on NE=a, drops and makes the schema again itself (arg
// "here") or lets the test do it, then stores alarm 2 on NE=a.
int storeAcrossNewSchema(ProcessGate& gate, const std::string& who) {
    if (storeAlarm(alarmOnA(1)) != 33000)
        return 20;
    if (who == "here")
        dropAndMakeAgain();
    gate.holdHere("stored");
    return storeAlarm(alarmOnA(2)) == 33000 ? 0 : 21;
}

// Numbers NE=<name> (tells its identifier), held first at `pattern` when given.
int numberOne(ProcessGate& gate, const std::string& name, const std::string& pattern) {
    if (!pattern.empty())
        gate.holdAtStatement(pattern, "held");
    gate.tellWhenBlocked();
    long id = 0;
    if (Tolvfm::CFdnManager::instance()->ResolveIntFdn("NE=" + name, id) != 33000)
        return 30;
    gate.tell("id " + std::to_string(id));
    return 0;
}

// The jobs of this file are named "fdnrace-...".
int runChildJob() {
    const std::vector<std::string> args = testsupport::jobParts(testsupport::childJob());
    const std::string job = args[0];
    const bool withArg = job == "fdnrace-store" || job == "fdnrace-one";
    const std::set<std::string> jobs = {"fdnrace-between", "fdnrace-holder", "fdnrace-waiter",
                                        "fdnrace-store", "fdnrace-one"};
    if (jobs.count(job) == 0 || args.size() < (withArg ? 5u : 4u))
        return 0;
    openDatabase(args[1], job == "fdnrace-store");
    ProcessGate gate(args[2], args[3]);
    int code = 0;
    try {
        if (job == "fdnrace-between")
            code = numberAfterHold(gate);
        else if (job == "fdnrace-holder")
            code = holdWhileNumbering(gate);
        else if (job == "fdnrace-waiter")
            code = numberWhenLetGo(gate);
        else if (job == "fdnrace-store")
            code = storeAcrossNewSchema(gate, args[4]);
        else
            code = numberOne(gate, args[4], args.size() > 5 ? args[5] : "");
    } catch (SAException& e) {
        gate.tell(std::string("failed: ") + e.ErrText().c_str());
        code = 40;
    }
    // The service's shut-down order.
    QNFMAlarmLogFieldBinderManagerPool::cleanup();
    CAlmDBProviderMgr::Destroy();
    QNFMAlarmExtFieldResource::cleanup();
    std::exit(code);
}
const int g_childJob = runChildJob();

class FdnRaceTest : public ::testing::Test {
  protected:
    void SetUp() override { Tolvcommon::TraceClient::Instance()->setLevelMask(16, 0); }
    // A child not waited for (the test stopped early) goes with the test.
    void TearDown() override {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The child's exit code, once it ends.
    int reap(pid_t pid) {
        children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
        return testsupport::waitChild(pid);
    }

    // Starts the child job with a gate of its own, named `name`.
    pid_t spawn(const std::string& job, const std::string& name, const std::string& more = "") {
        ProcessGate::make(db_.dir(), name);
        gates_.emplace_back(new ProcessGate(db_.dir(), name));
        std::string text = "fdnrace-" + job + "|" + db_.file() + "|" + db_.dir() + "|" + name;
        if (!more.empty())
            text += "|" + more;
        pid_t pid = testsupport::spawnChild(text);
        EXPECT_GT(pid, 0);
        if (pid > 0)
            children_.push_back(pid);
        return pid;
    }
    ProcessGate& gate(size_t i) { return *gates_[i]; }
    // The child's next line after any "blocked" it told.
    static std::string nextAfterBlocked(ProcessGate& g) {
        std::string line;
        while ((line = g.await()) == "blocked") {
        }
        return line;
    }
    // Waits until n processes wait for a lock: SQLite's children tell it,
    // PostgreSQL's backends show it. False after the time-out.
    bool awaitLockWaiters(size_t n) {
        if (!testsupport::onPostgres()) {
            for (size_t i = 0; i < n; ++i) {
                if (gate(i).await() != "blocked")
                    return false;
            }
            return true;
        }
        const std::string sql =
            "select count(*) from pg_stat_activity where wait_event_type = 'Lock' and datname = '" +
            testsupport::pgDatabaseFor(db_.file()) + "'";
        SADataSourceConfig admin;
        admin.engine = "postgres";
        admin.conninfo = testsupport::pgConninfo("postgres");
        auto conn = SADataSource(admin).Connect();
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until;) {
            SACommand cmd(conn.get(), sql.c_str());
            cmd.Execute();
            if (cmd.FetchNext() && cmd.Field(1).asLong() >= static_cast<long>(n))
                return true;
            gate(0).await(20);  // a bounded wait for the next look
        }
        return false;
    }
    long count(const std::string& where) {
        return db_.queryLong("select count(*) from tbl_fdn_mgr where " + where);
    }
    static std::vector<long> idsOf(const std::string& line) {
        std::istringstream in(line.substr(line.find(' ') + 1));
        std::vector<long> ids;
        for (long id; in >> id;) ids.push_back(id);
        return ids;
    }

    TempDatabase db_;
    std::vector<std::unique_ptr<ProcessGate>> gates_;
    std::vector<pid_t> children_;
};

TEST_F(FdnRaceTest, NameNumberedByAnotherProcessBetweenTheReadAndTheNumberingKeepsItsNumber) {
    pid_t child = spawn("between", "between");
    ASSERT_EQ(gate(0).await(), "read");
    // The child has read NE=r0..r2 and found none: this process numbers NE=r1.
    const long theirs = Tolvfm::CFdnManager::instance()->GetIntFdn("NE=r1");
    ASSERT_GT(theirs, 0);
    gate(0).go();
    const std::string line = gate(0).await();
    EXPECT_EQ(reap(child), 0);
    const std::vector<long> ids = idsOf(line);
    ASSERT_EQ(ids.size(), 3u) << line;
    EXPECT_EQ(ids[1], theirs);
    const std::vector<std::string> texts = names("r", 3);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(count("fdnname = '" + texts[i] + "'"), 1) << texts[i];
        EXPECT_EQ(count("fdnid = " + std::to_string(ids[i]) + " and fdnname = '" + texts[i] + "'"),
                  1);
    }
}

TEST_F(FdnRaceTest, NumberingWaitsForAnotherProcesssNumberingAndThenNumbersInOneGo) {
    pid_t waiter = spawn("waiter", "waiter");
    ASSERT_EQ(gate(0).await(), "ready");
    pid_t holder = spawn("holder", "holder");
    ASSERT_EQ(gate(1).await(), "numbering");
    // The holder is inside its numbering transaction: the waiter, let go,
    // must wait for it.
    gate(0).go();
    ASSERT_TRUE(awaitLockWaiters(1));
    gate(1).go();
    EXPECT_EQ(gate(1).await(), "done");
    EXPECT_EQ(nextAfterBlocked(gate(0)), "numbered 1");
    EXPECT_EQ(reap(holder), 0);
    EXPECT_EQ(reap(waiter), 0);
    EXPECT_EQ(count("fdnname like 'NE=a%' or fdnname like 'NE=b%'"), 40);
    EXPECT_EQ(db_.queryLong("select count(distinct fdnname) from tbl_fdn_mgr"),
              db_.queryLong("select count(*) from tbl_fdn_mgr"));
}

class FdnSchemaRaceTest : public FdnRaceTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        FdnRaceTest::SetUp();
        createAlarmTable();
    }
    // The FDN text of the stored alarm's identifier column.
    std::string textOf(long csn, const std::string& column) {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        SACommand cmd(conn.ptr(),
                      "select f.fdnname from tbl_alm_log a, tbl_fdn_mgr f where a.Csn = " +
                          std::to_string(csn) + " and f.fdnid = a." + column);
        cmd.Execute();
        return cmd.FetchNext() ? std::string(cmd.Field(1).asString()) : "(none)";
    }
};

// A process that cached the identifiers of a table dropped and made again,
// by itself or by another process, numbers anew in the new table: another
// process has numbered other FDNs there first.
TEST_P(FdnSchemaRaceTest, AlarmsStoredAfterTheSchemaIsMadeAgainKeepTheirFdns) {
    const std::string who = GetParam();
    pid_t child = spawn("store", "store", who);
    ASSERT_EQ(gate(0).await(), "stored");
    if (who == "elsewhere")
        dropAndMakeAgain();
    resolve({"NE=b", "NE=b,Board=1", "NE=c"});
    gate(0).go();
    EXPECT_EQ(reap(child), 0);
    EXPECT_EQ(textOf(2, "NEFDNId"), "NE=a");
    EXPECT_EQ(textOf(2, "FDNId"), "NE=a,Board=1");
    EXPECT_EQ(count("fdnname = 'NE=a'"), 1);
    EXPECT_EQ(count("1 = 1"), 5);
}

INSTANTIATE_TEST_SUITE_P(WhoDrops, FdnSchemaRaceTest, ::testing::Values("here", "elsewhere"));

TEST_F(FdnRaceTest, TwoProcessesMakingTheTableAtOnceBothSucceed) {
    // The child found no table and is about to make it; this process makes
    // it first, with its index, and numbers in it.
    pid_t child = spawn("one", "one", "a|create table tbl_fdn_mgr");
    ASSERT_EQ(gate(0).await(), "held");
    const long mine = Tolvfm::CFdnManager::instance()->GetIntFdn("NE=p");
    ASSERT_GT(mine, 0);
    gate(0).go();
    const std::vector<long> theirs = idsOf(nextAfterBlocked(gate(0)));
    EXPECT_EQ(reap(child), 0);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(count("fdnid = " + std::to_string(theirs[0]) + " and fdnname = 'NE=a'"), 1);
    EXPECT_EQ(count("1 = 1"), 2);
    EXPECT_THROW(db_.exec("insert into tbl_fdn_mgr values (999, 'NE=p')"), SAException);
}

TEST_F(FdnRaceTest, TwoProcessesMakingTheUniqueIndexAtOnceBothSucceed) {
    // A table as the schema makes it, without the index; a writer of this
    // process keeps both children from making the index until they both try.
    CFMDBInit::createFdnMgrTable();
    auto writer = SADataSource(testsupport::configFor(db_.file())).Connect();
    writer->BeginTransaction();
    SACommand hold(writer.get(), "insert into tbl_fdn_mgr values (999, 'NE=held')");
    hold.Execute();
    pid_t first = spawn("one", "first", "x");
    pid_t second = spawn("one", "second", "x");
    ASSERT_TRUE(awaitLockWaiters(2));
    writer->Rollback();
    const std::vector<long> a = idsOf(nextAfterBlocked(gate(0)));
    const std::vector<long> b = idsOf(nextAfterBlocked(gate(1)));
    EXPECT_EQ(reap(first), 0);
    EXPECT_EQ(reap(second), 0);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(count("fdnname = 'NE=x'"), 1);
    EXPECT_THROW(db_.exec("insert into tbl_fdn_mgr values (998, 'NE=x')"), SAException);
}

}  // namespace
