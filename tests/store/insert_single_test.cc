// The single-record road: tries, pauses, the UTF-8 repair and the replace of
// a stored duplicate, which must leave the stored row when it fails.
#include <map>

#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"

namespace {

enum class Trouble { StoredDuplicate, RepairableUtf8, UnrepairableUtf8, OtherError, FailedReplace };

struct SingleCase {
    const char* name;
    Trouble trouble;
    int tries;
    long result;
    long inserts;
    long deletes;
    long pauses;
    bool storedRowSurvives;  // the row stored before keeps its values
    bool newRowStored;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SingleCase& c, std::ostream* os) {
    *os << c.name;
}

const SingleCase CASES[] = {
    {"duplicate_1", Trouble::StoredDuplicate, 1, 33032, 1, 0, 0, true, false},
    {"duplicate_5", Trouble::StoredDuplicate, 5, 33000, 2, 1, 0, false, true},
    {"repairable_1", Trouble::RepairableUtf8, 1, 33032, 1, 0, 0, false, false},
    {"repairable_5", Trouble::RepairableUtf8, 5, 33000, 2, 0, 0, false, true},
    // The FDN map refuses the invalid NE FDN before the insert is tried.
    {"unrepairable_1", Trouble::UnrepairableUtf8, 1, 33032, 0, 0, 0, false, false},
    {"unrepairable_5", Trouble::UnrepairableUtf8, 5, 33032, 0, 0, 0, false, false},
    // Any other error never removes the stored row of that serial number.
    {"other_1", Trouble::OtherError, 1, 33032, 1, 0, 0, true, false},
    {"other_5", Trouble::OtherError, 5, 33032, 5, 0, 3, true, false},
    // The replace's insert fails: its delete is rolled back with it.
    {"failed_replace_5", Trouble::FailedReplace, 5, 33032, 5, 1, 3, true, false},
};

const long CSN = 77;

// Per module, the level-5 lines that hold part.
std::map<int, int> modulesOf(const Tolvcommon::CaptureSink& sink, const std::string& part) {
    std::map<int, int> modules;
    for (const Tolvcommon::TraceLine& line : sink.lines()) {
        if (line.level == 5 && line.text.find(part) != std::string::npos)
            ++modules[line.module];
    }
    return modules;
}

// Level 5 of the modules a trace could be misdirected to (88 and 33000) is
// written while it lives.
class OtherModulesTraced {
  public:
    OtherModulesTraced() {
        Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
        for (size_t i = 0; i < 2; ++i) {
            masks_[i] = tc->levelMask(MODULES[i]);
            tc->enableLevel(MODULES[i], 5, true);
        }
    }
    ~OtherModulesTraced() {
        for (size_t i = 0; i < 2; ++i)
            Tolvcommon::TraceClient::Instance()->setLevelMask(MODULES[i], masks_[i]);
    }

  private:
    static constexpr int MODULES[2] = {88, 33000};
    unsigned masks_[2];
};

class InsertSingleTest : public InsertTest, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(InsertSingleTest, InsertsPausesAndStoredRow) {
    const SingleCase& c = GetParam();
    Tolvfm::AlmRecord_t record = makeAlarm(CSN);
    const bool stored = c.trouble == Trouble::StoredDuplicate || c.trouble == Trouble::OtherError ||
                        c.trouble == Trouble::FailedReplace;
    if (stored)
        exec("insert into tbl_alm_log (Csn, para1) values (77, -5)");
    switch (c.trouble) {
        case Trouble::RepairableUtf8:
            record.setExtendInfo(
                "slot \xff"
                "3");
            break;
        case Trouble::UnrepairableUtf8:
            record.setNEFDN("NE=\xc3");
            break;
        case Trouble::OtherError:
            sqlaccess::testhooks::failStatement("insert into tbl_alm_log values(", 1, 1234,
                                                "disk I/O error", -1);
            break;
        case Trouble::FailedReplace:
            // The first insert meets the stored row; every later one fails.
            sqlaccess::testhooks::failStatement("insert into tbl_alm_log values(", 2, 1234,
                                                "disk I/O error", -1);
            break;
        default:
            break;
    }
    Tolvcommon::ScopedTraceCapture traces;
    OtherModulesTraced otherModules;
    sqlaccess::testhooks::recordStatements(true);

    QNFMAlarmLogInputer inputer(TABLE);
    EXPECT_EQ(inputer.addRecord(record, TABLE, c.tries), c.result);

    sqlaccess::testhooks::recordStatements(false);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("insert into tbl_alm_log values("), c.inserts);
    EXPECT_EQ(sqlaccess::testhooks::countStatements("delete from"), c.deletes);
    EXPECT_EQ(sleeper_.count(), c.pauses);
    if (stored) {
        EXPECT_EQ(rows("Csn = 77 and para1 = -5"), c.storedRowSurvives ? 1 : 0);
    }
    EXPECT_EQ(rows("Csn = 77 and para1 = 77"), c.newRowStored ? 1 : 0);
    if (c.trouble == Trouble::RepairableUtf8 && c.newRowStored) {
        SACommand cmd(conn_.get(), "select ExtendInfo from tbl_alm_log where Csn = 77");
        cmd.Execute();
        ASSERT_TRUE(cmd.FetchNext());
        EXPECT_EQ(std::string(cmd.Field(1).asString()), "slot 3");
    }
    const std::map<int, int> noTrace;
    const std::map<int, int> inModule16{{16, 1}};
    const bool endsAtOnce = c.trouble == Trouble::UnrepairableUtf8 && c.tries > 1;
    // An unrepairable record ends its tries at once with one trace of its
    // keys; every other failure ends with "_inserter fail". Both go to
    // module 16 alone.
    EXPECT_EQ(modulesOf(traces.sink(),
                        "Key field include invalid UTF-8 character, Csn : 77, NEFDN : NE=\xc3, "),
              endsAtOnce ? inModule16 : noTrace);
    EXPECT_EQ(modulesOf(traces.sink(), "_inserter fail,Csn:77, ListId:1000077"),
              c.result != 33000 && !endsAtOnce ? inModule16 : noTrace);
}

INSTANTIATE_TEST_SUITE_P(Troubles, InsertSingleTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<SingleCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(InsertTest, StoppingServiceEndsSingleInsertBeforeAnyStatement) {
    Tolvfmdb::testhooks::setServiceStopping(true);
    Tolvcommon::ScopedTraceCapture traces;
    QNFMAlarmLogInputer inputer(TABLE);
    EXPECT_EQ(inputer.addRecord(makeAlarm(1), TABLE, 5), 33032);
    EXPECT_TRUE(traces->hasExact("QNFMAlarmLogInputer::addRecord, the system is stopping!", 5));
    Tolvfmdb::testhooks::setServiceStopping(false);
    EXPECT_EQ(rows(), 0);
}

TEST_F(InsertTest, NoConnectionFailsEveryTry) {
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NotConnected);
    QNFMAlarmLogInputer inputer(TABLE);
    EXPECT_EQ(inputer.addRecord(makeAlarm(1), TABLE, 3), 33032);
    EXPECT_EQ(sleeper_.count(), 1);
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::Normal);
    EXPECT_EQ(rows(), 0);
}

}  // namespace
