// Set-up and first uses of work tables by several processes on one database.
// The test program starts itself again as the processes (see
// tests/support/SelfSpawn.h). Two of them are brought to the moment where
// one's CREATE comes just after the other's check (both held before the same
// CREATE, or one held inside its creation while the other runs); four start
// the whole set-up at one gate on a new database. Each process checks its
// own outcome; the test compares the schema left behind with the one a single
// process builds alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CFMDBInit.h"
#include "CFMDBUtil.h"
#include "CFMTempTableNames.h"
#include "schema/schema_fixture.h"
#include "sqlaccess/TestHooks.h"
#include "support/ProcessGate.h"
#include "support/SelfSpawn.h"
#include "trace/TraceCapture.h"
#include "trace/TraceClient.h"

using namespace schematest;
using testsupport::ProcessGate;

namespace {

const Dialect* dialectNamed(const std::string& name) {
    for (const Dialect* d : {&kOracle, &kSecond, &kSecondTmp}) {
        if (name == d->name)
            return d;
    }
    return nullptr;
}

void (*const kGetters[])(std::string&) = {
    &Tolvfm::CFMTempTableNames::getAlmLogTmpTableForClear,
    &Tolvfm::CFMTempTableNames::getAlmLogTmpTableForChange,
    &Tolvfm::CFMTempTableNames::getAlmLogTmpTableForAck,
    &Tolvfm::CFMTempTableNames::getAlmExpTmpTblForUpdate,
    &Tolvfm::CFMTempTableNames::getAlmLogTmpTableForDel,
    &Tolvfm::CFMTempTableNames::getTmpTableForDump,
    &Tolvfm::CFMTempTableNames::getTmpTableForFDNIDUpdate,
    &Tolvfm::CFMTempTableNames::getCurAlmTmpTableForDel,
};

// What one process runs, as the service's set-up would; 0 when it ended
// well by its own lights.
int setUp() {
    try {
        CFMDBInit::createTables();
        CFMDBInit::createTablesMsg();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}

// tbl_fm_id, found with every seed row once it is there.
int fmIdTable() {
    CFMDBInit::createFMIdTable();
    std::map<Tolvfm::FMIDTYPE, Tolvfm::SFMID> cfg;
    Tolvfmdb::CFMId2DButil::GetInitCfg(cfg);
    long rows = -1;
    Tolvfmdb::CFMDBTools::getRecordCountOfTable("tbl_fm_id", rows, "");
    return rows == static_cast<long>(cfg.size()) ? 0 : 3;
}

// Every work table named for good: the next calls ask nothing of the
// database (a second first use would drop a table again). Whether each table
// is there is seen once every process is done: until then another's first
// use may drop one to create it afresh.
int workTables() {
    for (auto getter : kGetters) {
        std::string name;
        getter(name);
    }
    sqlaccess::testhooks::recordStatements(true);
    for (auto getter : kGetters) {
        std::string name;
        getter(name);
    }
    return sqlaccess::testhooks::recordedStatements().empty() ? 0 : 5;
}

int doWork(const std::string& work) {
    if (work == "setup")
        return setUp();
    if (work == "fdnwork") {
        std::string name;
        Tolvfm::CFMTempTableNames::getTmpTableForFDNIDUpdate(name);
        return 0;
    }
    if (work == "fmid")
        return fmIdTable();
    if (work == "work")
        return workTables();
    int r = setUp();
    return r != 0 ? r : workTables();
}

void quietChild() {
    Tolvcommon::TraceClient::Instance()->setLevelMask(16, 0);
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::_Exit(20);
}

// The statements that failed, as traced: a CREATE that lost to another
// process's is no failure, and an operator must not read it as one.
int failedStatements(const Tolvcommon::CaptureSink& traces) {
    int failed = 0;
    for (const Tolvcommon::TraceLine& line : traces.lines()) {
        if (line.text.find("ExecuteSQL fail") != std::string::npos) {
            std::fprintf(stderr, "traced: %s\n", line.text.c_str());
            ++failed;
        }
    }
    return failed;
}

// Child job "run|file|dialect|work|folder|gate|hold": the work on the
// database of file. hold: "start" waits at the gate before opening the
// database; a statement text holds the process just before that statement.
// Process b also tells the test when it waits for another's lock. A process
// that traced a failed statement ends with 6.
int runJob(const std::vector<std::string>& a) {
    quietChild();
    Tolvcommon::ScopedTraceCapture traces({5});
    const Dialect* d = dialectNamed(a[2]);
    if (d == nullptr)
        return 21;
    DialectSettings settings(*d, nullptr);
    testsupport::useExistingDatabase(a[1]);
    ProcessGate gate(a[4], a[5]);
    const std::string& hold = a[6];
    if (hold == "start") {
        gate.holdHere("ready");
    } else if (a[5] == "a") {
        gate.holdAtStatement(hold, "held");
    } else {
        gate.tellWhenBlocked();
        if (!hold.empty())
            gate.holdAtStatement(hold, "held");
    }
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != 33000)
        return 10;
    int r = doWork(a[3]);
    gate.tell("done");
    return r != 0 ? r : failedStatements(traces.sink()) == 0 ? 0 : 6;
}

// The schema of the pool's database: the main one and, where work tables
// live there, the temporary one.
std::string schemaOf(SchemaDb& s, const Dialect& d) {
    std::string text = s.dump();
    if (d.tmpdb != nullptr && d.dbType != 2)
        text += "-- " + std::string(d.tmpdb) + "\n" + s.dump(d.tmpdb);
    return text;
}

// Child job "ref|dialect|work|out": the work alone on a database of its own;
// its schema goes to the file out.
int referenceJob(const std::vector<std::string>& a) {
    quietChild();
    const Dialect* d = dialectNamed(a[1]);
    if (d == nullptr)
        return 21;
    SchemaDb s(*d);
    if (doWork(a[2]) != 0)
        return 22;
    std::ofstream(a[3]) << schemaOf(s, *d);
    return 0;
}

// Child job "rewrite|file|folder|gate": names the FDN-update work table (its
// first use here), tells "ready", and on the test's go rewrites FDN 1 as
// 1001 in tbl_a; tells "done <answer>".
int rewriteJob(const std::vector<std::string>& a) {
    quietChild();
    DialectSettings settings(kSecond, nullptr);
    testsupport::useExistingDatabase(a[1]);
    ProcessGate gate(a[2], a[3]);
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != 33000)
        return 10;
    std::string name;
    Tolvfm::CFMTempTableNames::getTmpTableForFDNIDUpdate(name);
    gate.holdHere("ready");
    gate.tellWhenBlocked();
    const long answer = Tolvfmdb::CFMDBUtil::updateAlmByFDNIDMap({"tbl_a"}, {{1, 1001}});
    gate.tell("done " + std::to_string(answer));
    return 0;
}

int runChildJob() {
    const std::vector<std::string> args = testsupport::jobParts(testsupport::childJob());
    if (args[0] == "run")
        std::exit(runJob(args));
    if (args[0] == "rewrite")
        std::exit(rewriteJob(args));
    if (args[0] == "ref")
        std::exit(referenceJob(args));
    return 0;
}
const int g_childJob = runChildJob();

// The schema that one process leaves alone, once per dialect and work.
std::string referenceSchema(const Dialect& d, const std::string& work) {
    static std::map<std::string, std::string> known;
    const std::string key = std::string(d.name) + "|" + work;
    auto it = known.find(key);
    if (it != known.end())
        return it->second;
    char dir[] = "/tmp/alarmdb_ref_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return "no folder";
    const std::string out = std::string(dir) + "/schema.txt";
    pid_t pid = testsupport::spawnChild("ref|" + std::string(d.name) + "|" + work + "|" + out);
    const int code = pid > 0 ? testsupport::waitChild(pid) : -1;
    std::ostringstream text;
    text << std::ifstream(out).rdbuf();
    std::remove(out.c_str());
    rmdir(dir);
    if (code != 0)
        return "the reference process ended with " + std::to_string(code);
    return known[key] = text.str();
}

// Children that a failed assertion left behind are killed, not waited for.
class Children {
  public:
    ~Children() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t start(const std::string& job) {
        pid_t pid = testsupport::spawnChild(job);
        if (pid > 0)
            pids_.push_back(pid);
        return pid;
    }
    // The child's exit code, once it has ended.
    int wait(pid_t pid) {
        for (size_t i = 0; i < pids_.size(); ++i) {
            if (pids_[i] == pid) {
                pids_.erase(pids_.begin() + static_cast<long>(i));
                return testsupport::waitChild(pid);
            }
        }
        return -1;
    }

  private:
    std::vector<pid_t> pids_;
};

std::string runJobText(SchemaDb& s, const Dialect& d, const std::string& work,
                       const std::string& gate, const std::string& hold) {
    return "run|" + s.db().file() + "|" + d.name + "|" + work + "|" + s.db().dir() + "|" + gate +
           "|" + hold;
}

// Process a is held just before holdA. Process b then runs until it is held
// just before holdB, waits for a's lock (SQLite's write lock, or PostgreSQL's
// on a table a is creating), or ends. Then a goes on, and b too once it
// reaches holdB.
struct TwoProcessCase {
    const char* name;
    Dialect dialect;
    const char* work;
    const char* holdA;
    const char* holdB;
    void (*before)();  // what an earlier run left, or null
};

// A delete work table left by an earlier process.
void earlierDeleteTable() {
    std::string name = std::string(TMPDB) + "..tbl_log_del_tmp";
    CFMDBInit::createAlmLogTmpTableForDel(name);
}

void PrintTo(const TwoProcessCase& c, std::ostream* os) {
    *os << c.name;
}

const TwoProcessCase kTwoProcessCases[] = {
    // b's CREATE fails: a created the table after b's check.
    {"table", kSecond, "setup", "create table tbl_alm_redefine (",
     "create table tbl_alm_redefine (", nullptr},
    {"message_table", kOracle, "setup", "create table tbl_SysCfg (", "create table tbl_SysCfg (",
     nullptr},
    {"id_map_table", kSecond, "setup", "create table tbl_id_map_AlarmLevel (",
     "create table tbl_id_map_AlarmLevel (", nullptr},
    {"alarm_table", kSecond, "setup", "create table tbl_cur_alm (", "create table tbl_cur_alm (",
     nullptr},
    {"dev_csn_table", kSecond, "setup", "create table tbl_max_devcsn (",
     "create table tbl_max_devcsn (", nullptr},
    {"work_table_kept", kSecondTmp, "work", "create table kelt_tmpdb..tbl_log_ack_tmp (",
     "create table kelt_tmpdb..tbl_log_ack_tmp (", nullptr},
    {"work_table_dropped_first", kSecondTmp, "work", "create table kelt_tmpdb..tbl_log_del_tmp (",
     "create table kelt_tmpdb..tbl_log_del_tmp (", nullptr},
    // a holds a table without its index; b finds it and builds the index
    // (or, for a work table dropped at first use, drops and builds both).
    {"index", kSecond, "setup", "create index IDX_REDEFINE", "", nullptr},
    {"work_table_index", kSecondTmp, "work", "create index kelt_tmpdb..I_tbl_log_del_0", "",
     nullptr},
    // a holds tbl_fm_id created and not yet seeded; b must not find it so.
    {"fm_id_seed", kSecond, "fmid", "insert into tbl_fm_id", "", nullptr},
    // a dropped the earlier table and created its own; b drops that one to
    // create it afresh before a has built its index.
    {"work_table_dropped_twice", kSecondTmp, "work", "create index kelt_tmpdb..I_tbl_log_del_0",
     "create table kelt_tmpdb..tbl_log_del_tmp (", &earlierDeleteTable},
};

class TwoProcesses : public testing::TestWithParam<TwoProcessCase> {};

TEST_P(TwoProcesses, BothEndWellWithTheWholeSchema) {
    const TwoProcessCase& c = GetParam();
    const std::string reference = referenceSchema(c.dialect, c.work);
    SchemaDb s(c.dialect);
    if (c.before)
        c.before();
    for (const char* name : {"a", "b"}) ProcessGate::make(s.db().dir(), name);
    ProcessGate a(s.db().dir(), "a");
    ProcessGate b(s.db().dir(), "b");
    Children children;

    pid_t first = children.start(runJobText(s, c.dialect, c.work, "a", c.holdA));
    ASSERT_GT(first, 0);
    ASSERT_EQ(a.await(), "held");
    pid_t second = children.start(runJobText(s, c.dialect, c.work, "b", c.holdB));
    ASSERT_GT(second, 0);
    std::string line = b.awaitBlockedOrTold(s.db().file());
    ASSERT_TRUE(line == "held" || line == "blocked" || line == "done") << line;
    a.go();
    while (line != "held" && line != "done" && !line.empty()) line = b.await();
    if (line == "held")
        b.go();
    EXPECT_EQ(children.wait(first), 0);
    EXPECT_EQ(children.wait(second), 0);
    EXPECT_EQ(schemaOf(s, c.dialect), reference);
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoProcesses, testing::ValuesIn(kTwoProcessCases),
                         [](const testing::TestParamInfo<TwoProcessCase>& i) {
                             return std::string(i.param.name);
                         });

// Process a's first use of the FDN-update work table is held between its
// drop and its create; process b, which named the table before, starts a
// rewrite then. It waits for a's creation and rewrites through the new table.
TEST(FdnWorkTableFirstUse, ARewriteOfAnotherProcessWaitsForTheNewTable) {
    SchemaDb s(kSecond);
    s.db().exec("create table tbl_a (Csn INTEGER NOT NULL PRIMARY KEY, FDNId INTEGER)");
    s.db().exec("insert into tbl_a values (1, 1)");
    std::string name = "tbl_fdnid_update_tmp";
    CFMDBInit::createTblForFDNIDUpdate(name);  // an earlier run's
    for (const char* gateName : {"a", "b"}) ProcessGate::make(s.db().dir(), gateName);
    ProcessGate a(s.db().dir(), "a");
    ProcessGate b(s.db().dir(), "b");
    Children children;

    pid_t rewriter = children.start("rewrite|" + s.db().file() + "|" + s.db().dir() + "|b");
    ASSERT_GT(rewriter, 0);
    ASSERT_EQ(b.await(), "ready");
    pid_t firstUse = children.start(
        runJobText(s, kSecond, "fdnwork", "a", "create table tbl_fdnid_update_tmp ("));
    ASSERT_GT(firstUse, 0);
    ASSERT_EQ(a.await(), "held");
    b.go();
    EXPECT_EQ(b.awaitBlockedOrTold(s.db().file()), "blocked");
    a.go();
    EXPECT_EQ(children.wait(firstUse), 0);
    std::string line;
    while ((line = b.await()) == "blocked") {
    }
    EXPECT_EQ(line, "done 33000");
    EXPECT_EQ(children.wait(rewriter), 0);
    EXPECT_EQ(s.count("select FDNId from tbl_a where Csn = 1"), 1001);
}

// The service's start on a new database: four processes open it, create the
// schema and use every work table at once.
TEST(FourProcesses, SetUpANewDatabaseAtOnce) {
    const int kProcesses = 4;
    const Dialect& d = kSecondTmp;
    const std::string reference = referenceSchema(d, "all");
    SchemaDb s(d);
    // A new file: the processes open it first (PostgreSQL's database is new).
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    if (!testsupport::onPostgres()) {
        for (const char* end : {"", "-wal", "-shm"}) std::remove((s.db().file() + end).c_str());
    }
    std::vector<std::unique_ptr<ProcessGate>> gates;
    Children children;
    std::vector<pid_t> pids;
    for (int i = 0; i < kProcesses; ++i) {
        const std::string name = "p" + std::to_string(i);
        ProcessGate::make(s.db().dir(), name);
        gates.emplace_back(new ProcessGate(s.db().dir(), name));
        pids.push_back(children.start(runJobText(s, d, "all", name, "start")));
        ASSERT_GT(pids.back(), 0);
    }
    for (auto& gate : gates) ASSERT_EQ(gate->await(), "ready");
    for (auto& gate : gates) gate->go();
    for (pid_t pid : pids) EXPECT_EQ(children.wait(pid), 0);
    ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), 33000);
    EXPECT_EQ(schemaOf(s, d), reference);
}

}  // namespace
