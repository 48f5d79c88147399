// Each exported table creator alone on an empty database makes its own table
// and no other, with its success line; names from outside that are not
// identifiers are refused before they reach SQL text.
#include <gtest/gtest.h>

#include <functional>

#include "CFMDBInit.h"
#include "CFMTempTableGuard.h"
#include "schema/schema_fixture.h"

using namespace schematest;

namespace {

// One creator to run alone and what it should leave behind. Everything is compared exactly, so a
// creator that also made a neighbour's table would fail.
struct CreatorCase {
    // Also serves as the test name, so it must be unique. A second case for the same creator needs
    // a suffix, as in createAlarmShieldIDTable_other.
    const char* member;
    std::function<void()> create;
    // In order of creation, since the success lines are expected in this order. Empty for a
    // creator that makes no table.
    std::vector<std::string> tables;
    bool line;  // writes the success line of each table
};

// GoogleTest finds this overload by the argument's type and prints the member's name for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const CreatorCase& c, std::ostream* os) {
    *os << c.member;
}

// For the common kind of creator: no argument, one table, a success line. #member turns the
// function's name into the case name, so the two cannot drift apart.
#define PLAIN(member, table)                        \
    CreatorCase {                                   \
#member, &CFMDBInit::member, {table }, true \
    }

// Cases written out in full depart from PLAIN: they take an argument, write no line, or make
// several tables or none.
const CreatorCase kCreators[] = {
    PLAIN(createUserInfoTable, "tbl_user_info"),
    PLAIN(createFdnMgrTable, "tbl_fdn_mgr"),
    PLAIN(createCorRuleTable, "tbl_cor_rule"),
    PLAIN(createInterCorRuleTable, "tbl_inner_corRule"),
    PLAIN(createUserMOsTable, "tbl_user_mos"),
    PLAIN(CreateUserTemplateTable, "tbl_user_template"),
    PLAIN(CreateUserTemplateAttr, "tbl_user_template_attr"),
    PLAIN(CreateNEAutoSynTable, "tbl_ne_auto_syn_attr"),
    PLAIN(CreateRemoteNotifyTable, "tbl_remote_notify"),
    PLAIN(CreatePostActionRuleTable, "tbl_post_exe_rule"),
    PLAIN(createAlarmExplainTable, "tbl_alm_exp"),
    PLAIN(createAlarmExplainInfoTable, "tbl_alm_exp_info"),
    PLAIN(createExtAlarmExplainTable, "tbl_alm_exp_ext"),
    PLAIN(createAlarmKnowledgeTable, "tbl_alm_info"),
    PLAIN(createExportCondTable, "tbl_export_cond"),
    PLAIN(createAlarmRedefineTable, "tbl_alm_redefine"),
    PLAIN(createAdmcConfigTable, "tbl_admc_cfg"),
    PLAIN(createObjGroupBasicTable, "tbl_group_infor"),
    PLAIN(createObjGroupMapTable, "tbl_group_object_map"),
    PLAIN(createNameGroupBasicTable, "tbl_alarm_name_grp"),
    PLAIN(createNameGroupMapTable, "tbl_alarm_name_map"),
    PLAIN(createAlarmExplainAppendTable, "tbl_alm_exp_append"),
    PLAIN(createLogTableInfoTable, "tbl_log_table_info"),
    PLAIN(createFMNameValueTable, "tbl_fm_name_value"),
    PLAIN(createCurAlarmUpdateTable, "tbl_cur_alm_updates"),
    {"createSimpleCorrelationTable",
     &CFMDBInit::createSimpleCorrelationTable,
     {"tbl_simple_correlation"},
     false},
    {"createIntermittentCountTable",
     &CFMDBInit::createIntermittentCountTable,
     {"tbl_intermittent_count"},
     false},
    PLAIN(createAlarmShieldRuleTable, "tbl_alarm_shield_rule"),
    {"createAlarmShieldIDTable",
     [] { CFMDBInit::createAlarmShieldIDTable("tbl_alarm_shield_id"); },
     {"tbl_alarm_shield_id"},
     true},
    {"createAlarmShieldIDTable_other",
     [] { CFMDBInit::createAlarmShieldIDTable("tbl_x"); },
     {"tbl_x"},
     true},
    PLAIN(createFuncRuleRelationTable, "tbl_func_rule_relation"),
    PLAIN(createAutoAckAttrTable, "tbl_auto_conf"),
    PLAIN(createAutoDeleteAttrTable, "tbl_auto_delete"),
    PLAIN(createProbableCauseTable, "tbl_ProbableCause"),
    PLAIN(createAlmCorrId, "tbl_alm_correlated_id"),
    PLAIN(createVokFaultCfgMsg, "tbl_VokFaultCfg"),
    PLAIN(createProcessModeMsg, "tbl_ProcessMode"),
    PLAIN(createRegTrapMsg, "tbl_RegTrap"),
    PLAIN(createSnmpDevTRBindMsg, "tbl_SnmpDevTRBind"),
    PLAIN(createSysCfgMsg, "tbl_SysCfg"),
    PLAIN(createTrapServerInfoMsg, "tbl_TrapServerInfo"),
    PLAIN(createTransmitDevMsg, "tbl_TransmitDev"),
    PLAIN(createTransmitMemberMsg, "tbl_TransmitMember"),
    PLAIN(createRegInfoMsg, "tbl_RegInfo"),
    PLAIN(createRegRecoverInfoMsg, "tbl_RegRecoverInfo"),
    PLAIN(createAlmStateRegInfoMsg, "tbl_AlmStateRegInfo"),
    PLAIN(createEventTable, "tbl_event_log"),
    PLAIN(createAlarmLogTable, "tbl_alm_log"),
    {"createCurAlarmTable",
     [] { CFMDBInit::createCurAlarmTable("tbl_cur_alm_x"); },
     {"tbl_cur_alm_x"},
     false},
    {"createIdMapTable", [] { CFMDBInit::createIdMapTable("Foo"); }, {"tbl_id_map_Foo"}, true},
    {"createIdMapTables",
     &CFMDBInit::createIdMapTables,
     {"tbl_id_map_NEType", "tbl_id_map_AlarmLevel", "tbl_id_map_AlarmType",
      "tbl_id_map_AlarmStatus", "tbl_id_map_GroupId"},
     true},
    PLAIN(createReasonTypeIdMapTable, "tbl_id_map_ReasonType"),
    PLAIN(createGroupIdMapTable, "tbl_id_map_GroupId"),
    PLAIN(createFMIdTable, "tbl_fm_id"),
    PLAIN(createMaxDevCsn, "tbl_max_devcsn"),
    {"createTempTableRegisterTable", &CFMDBInit::createTempTableRegisterTable, {}, false},
};

class CreatorAlone : public testing::TestWithParam<CreatorCase> {};

TEST_P(CreatorAlone, MakesItsOwnTableOnly) {
    const CreatorCase& c = GetParam();
    // Each case has a database of its own, so tables of earlier creators cannot hide an unwanted
    // one.
    SchemaDb s(kSecond);
    Console console = captureConsole(c.create);
    // The catalogue may hold names in another form than the one given, so the expected names are
    // converted and sorted before the comparison. The console lines below use the names as given.
    std::vector<std::string> sorted = asStored(c.tables);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(s.tables(), sorted);
    std::string lines;
    // A creator without a success line adds nothing, so its console output must be empty.
    for (const std::string& t : c.tables) lines += c.line ? successLine(t) : "";
    EXPECT_EQ(console.out, lines);
    EXPECT_EQ(console.err, "");
}

INSTANTIATE_TEST_SUITE_P(Members, CreatorAlone, testing::ValuesIn(kCreators),
                         [](const testing::TestParamInfo<CreatorCase>& i) {
                             return std::string(i.param.member);
                         });

// MakesItsOwnTableOnly compares names alone, so the columns are checked here, above all the NN on
// Value.
TEST(Creators, GroupIdMapTableAloneHasValueNotNull) {
    SchemaDb s(kSecond);
    captureConsole([] { CFMDBInit::createGroupIdMapTable(); });
    SAPooledConnection conn = s.db().pool()->getConn(std::chrono::milliseconds(2000));
    EXPECT_EQ(s.dumpTable(conn.ptr(), "main", "tbl_id_map_GroupId"),
              asStored("tbl_id_map_GroupId: ID INTEGER NN K1, Value VARCHAR(240) NN\n"));
}

// A route by which a table name given by a caller comes near SQL text.
struct BadName {
    const char* name;
    std::function<void(const std::string&)> create;
    // Whether the refusal is also written to the error stream. Where it is not, the stream must
    // stay empty and only the trace tells of it.
    bool failureLine;
};

void PrintTo(const BadName& b, std::ostream* os) {
    *os << b.name;
}

const BadName kBadNameCreators[] = {
    {"shield", [](const std::string& n) { CFMDBInit::createAlarmShieldIDTable(n); }, true},
    {"current", [](const std::string& n) { CFMDBInit::createCurAlarmTable(n); }, true},
    {"work",
     [](const std::string& n) {
         // A copy that can be modified, because the name handed in is const.
         std::string t = n;
         CFMDBInit::createAlmLogTmpTableForDel(t);
     },
     false},
    {"guard",
     [](const std::string& n) {
         // The guard goes out of scope inside this lambda, so its destructor, too, runs while
         // traces and console are being captured.
         Tolvfm::CFMTempTableGuard g(n, Tolvfm::CFMTempTableGuard::DROP_TABLE);
     },
     false},
};

class RefusedNames : public testing::TestWithParam<BadName> {};

TEST_P(RefusedNames, NeverReachSql) {
    SchemaDb s(kSecond);
    // A witness: if the first name below were run as SQL, its second statement would drop this
    // table. As the list of tables must be exactly this one, a newly made table fails the test
    // too.
    s.db().exec("create table tbl_keep (a integer)");
    // The names cover a second statement, a space, a quote, too many qualifiers, a missing
    // qualifier and an empty text.
    for (const char* bad :
         {"tbl_x; drop table tbl_keep", "tbl x", "a'b", "db..x..y", "..tbl_x", ""}) {
        // A fresh capture for each name, so a trace left by an earlier one cannot satisfy the
        // check.
        Tolvcommon::ScopedTraceCapture traces({5});
        Console console = captureConsole([&] { GetParam().create(bad); });
        EXPECT_EQ(s.tables(), std::vector<std::string>{"tbl_keep"}) << bad;
        EXPECT_TRUE(traces->contains(std::string("invalid table name: ") + bad, 5)) << bad;
        EXPECT_EQ(console.err, GetParam().failureLine ? failureLine(bad) : "") << bad;
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, RefusedNames, testing::ValuesIn(kBadNameCreators),
                         [](const testing::TestParamInfo<BadName>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace

namespace {

// A message function with the text it prints and the text it traces. They are held separately
// because the printed one ends in a newline and the trace for modify has its own wording.
struct ShowCase {
    const char* name;
    void (*show)(const std::string&);
    const char* out;
    const char* trace;
};

void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

const ShowCase kShows[] = {
    {"create", &CFMDBInit::showCreateTableInfo, "Create table \"tbl_a\"\t\t ...[0K]\n",
     "Create table \"tbl_a\"\t\t ...[OK]"},
    {"drop", &CFMDBInit::showDropTableInfo, "Drop table \"tbl_a\"\t\t ...[0K]\n",
     "Drop table \"tbl_a\"\t\t ...[OK]"},
    {"modify", &CFMDBInit::showModifyTableInfo, "Modify table \"tbl_a\"\t\t ...[0K]\n",
     "modify view tbl_a .......OK!"},
};

class ShowLines : public testing::TestWithParam<ShowCase> {};

TEST_P(ShowLines, WriteTheLineThenTraceIt) {
    Tolvcommon::ScopedTraceCapture traces({2});
    // GetParam is static, so the lambda can call it without capturing the test.
    Console console = captureConsole([] { GetParam().show("tbl_a"); });
    EXPECT_EQ(console.out, GetParam().out);
    // Compares the whole list, so a second trace at this level would fail as well.
    EXPECT_EQ(tracesAt(traces.sink(), 2), std::vector<std::string>{GetParam().trace});
}

INSTANTIATE_TEST_SUITE_P(Members, ShowLines, testing::ValuesIn(kShows),
                         [](const testing::TestParamInfo<ShowCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
