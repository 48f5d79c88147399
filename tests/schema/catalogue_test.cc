// The whole schema on an empty database in each dialect: both drivers and
// every work-table getter, then the catalogue compared with the documented
// tables; and a second run of the drivers, compared line by line.
#include <gtest/gtest.h>

#include "CFMDBInit.h"
#include "CFMTempTableNames.h"
#include "fieldprop/QNFMAlarmFieldProp.h"
#include "fieldprop/QNFMAlarmFieldPropManager.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "schema/expected_schema.h"
#include "schema/schema_fixture.h"
#include "support/ChildProcess.h"

using namespace schematest;

namespace {

// Their columns follow from the field definitions, so they are left out of the comparison with the
// fixed listing and checked against the field log instead.
const char* const kAlarmTables[] = {"tbl_alm_log", "tbl_cur_alm", "tbl_event_log"};

// Runs every getter for its side effect of creating the work table. The names returned are
// dropped, since the test looks for the tables in the catalogue.
void allGetters() {
    using Tolvfm::CFMTempTableNames;
    // Plain function pointers suffice as the getters are static and share one signature. A new
    // getter has to be added here, and its table to the expected work tables.
    void (*const getters[])(std::string&) = {
        &CFMTempTableNames::getAlmLogTmpTableForClear,
        &CFMTempTableNames::getAlmLogTmpTableForChange,
        &CFMTempTableNames::getAlmLogTmpTableForAck,
        &CFMTempTableNames::getAlmExpTmpTblForUpdate,
        &CFMTempTableNames::getAlmLogTmpTableForDel,
        &CFMTempTableNames::getTmpTableForDump,
        &CFMTempTableNames::getTmpTableForFDNIDUpdate,
        &CFMTempTableNames::getCurAlmTmpTableForDel,
    };
    for (auto getter : getters) {
        std::string name;
        getter(name);
    }
}

// The dump without the alarm tables, which follow the field definitions.
std::string withoutAlarmTables(const std::string& dump) {
    std::istringstream in(dump);
    std::string line, out;
    while (std::getline(in, line)) {
        // The dump holds one line per table, so dropping a line removes exactly one table from the
        // comparison.
        if (std::find(std::begin(kAlarmTables), std::end(kAlarmTables), tableOf(line)) ==
            std::end(kAlarmTables))
            out += line + "\n";
    }
    return out;
}

// Column names of the alarm log's field log, in order.
std::vector<std::string> fieldLogColumns() {
    QNFMAlarmFieldPropManagerFactory factory;
    // The unique_ptr takes over the log object and frees it at the end of the function. The names
    // are copied into the vector before that.
    std::unique_ptr<QNFMAlarmFieldLog> log(
        factory.getConcreteAlarmFieldLog("tbl_alm_log", false, false));
    std::vector<std::string> columns;
    // The order of the field names is kept, because the columns of the tables are compared in
    // order as well.
    for (const std::string& field : log->getFieldNames())
        columns.push_back(QNFMAlarmFieldPropManager::instance()->getProp(field)->getDbName());
    return columns;
}

// The parameter is the dialect, so one test body covers each database flavour.
class WholeSchema : public testing::TestWithParam<Dialect> {};

TEST_P(WholeSchema, CatalogueHoldsTheDocumentedTables) {
    const Dialect d = GetParam();
    // Static state that the drivers and getters build up ends with the child process, so one
    // dialect cannot affect the next. The dialect is captured by value.
    testsupport::inChildProcess([d] {
        SchemaDb s(d);
        // Keeps the progress lines out of the test's own output. They are not checked here, as
        // SecondRun compares them.
        captureConsole([] {
            CFMDBInit::createTables();
            CFMDBInit::createTablesMsg();
            allGetters();
        });
        // Work tables are expected in the separate database only if the dialect names one and its
        // dbType is not 2. With no tmpdb, or with dbType 2, they are expected among the main
        // tables.
        const bool workInTmp = d.tmpdb != nullptr && d.dbType != 2;
        std::vector<std::string> mainLines(std::begin(kPermanentTables),
                                           std::end(kPermanentTables));
        // The id map tables have the same layout and differ only in the field at the end of their
        // name, so their lines are generated.
        for (const char* field : kIdMapFields)
            mainLines.push_back(std::string("tbl_id_map_") + field +
                                ": ID long NN K1, Value string(240)");
        std::vector<std::string> workLines(std::begin(kWorkTables), std::end(kWorkTables));
        if (!workInTmp)
            mainLines.insert(mainLines.end(), workLines.begin(), workLines.end());
        // Both sides are sorted, so the order of creation plays no part. The comparison covers the
        // full listing, so an unexpected table fails it just as a missing one does, including a
        // work table that landed in the main database.
        EXPECT_EQ(withoutAlarmTables(s.dump()), sortedListing(mainLines));
        if (workInTmp) {
            EXPECT_EQ(s.dump(TMPDB), sortedListing(workLines));
        }

        const std::vector<std::string> expected = asStored(fieldLogColumns());
        // The three tables share one column list, that of the alarm log, so a field added to only
        // one of them would be noticed.
        for (const char* table : kAlarmTables) EXPECT_EQ(s.columns(table), expected) << table;
    });
}

// The dialect's name becomes part of the test name, so it must be unique and consist of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Dialects, WholeSchema, testing::Values(kOracle, kSecond, kSecondTmp),
                         [](const testing::TestParamInfo<Dialect>& i) {
                             return std::string(i.param.name);
                         });

// The lines of a first run on an empty database, in step order.
std::string firstRunLines() {
    // Compared as one text, so a changed order of calls in the drivers needs the same change here.
    // tbl_cur_alm is missing because its creator writes no success line.
    const char* const tables[] = {
        "tbl_user_info", "tbl_fdn_mgr", "tbl_cor_rule", "tbl_inner_corRule", "tbl_user_mos",
        "tbl_user_template", "tbl_user_template_attr", "tbl_ne_auto_syn_attr", "tbl_remote_notify",
        "tbl_post_exe_rule", "tbl_alm_exp", "tbl_alm_exp_info", "tbl_alm_exp_ext", "tbl_alm_info",
        "tbl_export_cond", "tbl_alm_redefine", "tbl_admc_cfg", "tbl_group_infor",
        "tbl_group_object_map", "tbl_alarm_name_grp", "tbl_alarm_name_map", "tbl_event_log",
        "tbl_alm_log", "tbl_id_map_NEType", "tbl_id_map_AlarmLevel", "tbl_id_map_AlarmType",
        "tbl_id_map_AlarmStatus", "tbl_id_map_GroupId", "tbl_alm_exp_append",
        "tbl_id_map_ReasonType", "tbl_log_table_info", "tbl_fm_name_value", "tbl_cur_alm_updates",
        "tbl_alarm_shield_rule", "tbl_alarm_shield_id", "tbl_func_rule_relation", "tbl_auto_conf",
        "tbl_auto_delete", "tbl_fm_id", "tbl_ProbableCause", "tbl_alm_correlated_id",
        "tbl_max_devcsn",
        // createTablesMsg
        "tbl_VokFaultCfg", "tbl_ProcessMode", "tbl_RegTrap", "tbl_SnmpDevTRBind", "tbl_SysCfg",
        "tbl_TrapServerInfo", "tbl_TransmitDev", "tbl_TransmitMember", "tbl_RegInfo",
        "tbl_RegRecoverInfo", "tbl_AlmStateRegInfo"};
    std::string out;
    for (const char* t : tables) out += successLine(t);
    return out;
}

// Level-2 traces of a run on a database that has every table.
std::vector<std::string> secondRunTraces() {
    // The texts are matched exactly, so their uneven spelling has to be kept. The one for
    // createAlarmListTable comes three times, in the places of tbl_alm_exp, tbl_event_log and
    // tbl_alm_log in the first run.
    std::vector<std::string> t = {"createUserInfoTable : table exists",
                                  "createFdnMgrTable : table exists",
                                  "createCorRuleTable : table exists",
                                  "CFMDBInit::createInterCorRuleTable, table exists",
                                  "createUserMOsTable : table exists",
                                  "CreateUserTemplateTable : table exists",
                                  "CreateUserTemplateAttr : table exists",
                                  "CreateNEAutoSynTable : table exists",
                                  "CreateRemoteNotifyTable : table exists",
                                  "CreatePostActionRuleTable : table exists",
                                  "createAlarmListTable : table exists",
                                  "createAlarmExplainInfoTable : table exists",
                                  "createExtAlarmExplainTable : table exists",
                                  "createAlarmKnowledgeTable : table exists",
                                  "createExportCondTable : table exists",
                                  "createAlarmRedefineTable : table exists",
                                  "createAdmcConfigTable : table exists",
                                  "createObjGroupBasicTable : table exists",
                                  "createObjGroupMapTable : table exists",
                                  "createNameGroupBasicTable : table exists",
                                  "createNameGroupMapTable : table exists",
                                  "createAlarmListTable : table exists",
                                  "createAlarmListTable : table exists"};
    // These five id maps are dropped and built again even if they exist, so each leaves two
    // traces: one for the drop and one for the new table.
    for (const char* f : {"NEType", "AlarmLevel", "AlarmType", "AlarmStatus", "GroupId"}) {
        std::string table = std::string("tbl_id_map_") + f;
        t.push_back("createIdMapTable : table exists, drop it  " + table);
        t.push_back("Create table \"" + table + "\"\t\t ...[OK]");
    }
    // The reason type map is not among the rebuilt ones and is only reported as existing.
    // createExportCondTable appears here a second time, although a first run has just one success
    // line for its table. tbl_max_devcsn reports a creation on each run.
    const char* const rest[] = {
        "createAlarmExplainAppendTable : table exists", "createReasonTypeIdMapTable : table exists",
        "createLogTableInfoTable : table exists", "createFMNameValueTable : table exists",
        "CFMDBInit::createCurAlarmTable: table exists", "createCurAlarmUpdateTable : table exists",
        "createAlarmShieldRuleTable : table exists", "createAlarmShieldIDTable : table exists",
        "createExportCondTable : table exists", "createFuncRuleRelationTable : table exists",
        "createAutoAckAttrTable : table exists", "createAutoDeleteAttrTable : table exists",
        "createFMIdTable : table exists", "createProbableCauseTable : table exists",
        "createAlmCorrId : table exists", "Create table \"tbl_max_devcsn\"\t\t ...[OK]",
        // createTablesMsg
        "createVokFaultCfgMsg : table exists", "createProcessModeMsg : table exists",
        "createRegTrapMsg : table exists", "createSnmpDevTRBindMsg : table exists",
        "createSysCfgMsg : table exists", "createTrapServerInfoMsg : table exists",
        "createtTransmitDevMsg : table exists", "createTransmitMemberMsg : table exists",
        "createRegInfoMsg : table exists", "createRegRecoverInfoMsg : table exists",
        "createAlmStateRegInfoMsg : table exists"};
    t.insert(t.end(), std::begin(rest), std::end(rest));
    return t;
}

class SecondRun : public testing::TestWithParam<Dialect> {};

TEST_P(SecondRun, TracesOnlyWhatExistsAndRebuildsTheIdMaps) {
    SchemaDb s(GetParam());
    Console first = captureConsole([] {
        CFMDBInit::createTables();
        CFMDBInit::createTablesMsg();
    });
    // An empty database must give one success line per table listed and nothing on the error
    // stream.
    EXPECT_EQ(first.out, firstRunLines());
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(s.count("select count(*) from tbl_fm_id"), 5);
    EXPECT_EQ(fmIdRows(s), initialFmIdRows());

    // Leaves marks that show what a second run does to existing data: this row is lost when its
    // map is rebuilt, the reason type row must survive, and the changed Id of 77 must not be set
    // back to its initial value.
    s.db().exec("insert into tbl_id_map_AlarmLevel (ID, Value) values (1, 'critical')");
    s.db().exec("insert into tbl_id_map_ReasonType (ID, Value) values (1, 'kept')");
    s.db().exec("update tbl_fm_id set Id = 77 where IdType = 1");
    // Opened after the first run, so that only the traces of the second one are collected.
    Tolvcommon::ScopedTraceCapture traces({2, 5});
    Console second = captureConsole([] {
        CFMDBInit::createTables();
        CFMDBInit::createTablesMsg();
    });
    std::string idMapLines;
    for (const char* f : {"NEType", "AlarmLevel", "AlarmType", "AlarmStatus", "GroupId"})
        idMapLines += successLine(std::string("tbl_id_map_") + f);
    // Tables that merely exist write nothing to the console. Only the five rebuilt maps and
    // tbl_max_devcsn have a line, in the order of the driver's calls.
    EXPECT_EQ(second.out, idMapLines + successLine("tbl_max_devcsn"));
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(tracesAt(traces.sink(), 2), secondRunTraces());
    // Finding a table already there is a normal outcome and leaves nothing at level 5.
    EXPECT_EQ(tracesAt(traces.sink(), 5), std::vector<std::string>{});
    EXPECT_EQ(s.count("select count(*) from tbl_id_map_AlarmLevel"), 0);
    EXPECT_EQ(s.count("select count(*) from tbl_id_map_ReasonType"), 1);
    EXPECT_EQ(s.count("select Id from tbl_fm_id where IdType = 1"), 77);
}

INSTANTIATE_TEST_SUITE_P(Dialects, SecondRun, testing::Values(kOracle, kSecond),
                         [](const testing::TestParamInfo<Dialect>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
