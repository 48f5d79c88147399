// The schema initialiser's drivers, console lines and the creators whose
// tables depart from the creation pattern: the alarm tables, the
// identifier-map tables, tbl_fm_id with its seed rows, tbl_max_devcsn and
// tbl_fdn_mgr (whose FDN cache goes with it).
#include "CFMDBInit.h"

#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"
#include "dbcommon/FMId2DButil.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManager.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "fmcommon/CFdnManager.h"
#include "fmcommon/FMStringUtils.h"
#include "schema/SchemaBuilder.h"

using Tolvfmdb::CFMDBTools;

namespace {

using Step = void (*)();

// The steps of createTables, in order.
const Step kCreateSteps[] = {
    &CFMDBInit::createUserInfoTable,
    &CFMDBInit::createFdnMgrTable,
    &CFMDBInit::createCorRuleTable,
    &CFMDBInit::createInterCorRuleTable,
    &CFMDBInit::createUserMOsTable,
    &CFMDBInit::CreateUserTemplateTable,
    &CFMDBInit::CreateUserTemplateAttr,
    &CFMDBInit::createTempTableRegisterTable,
    &CFMDBInit::CreateNEAutoSynTable,
    &CFMDBInit::CreateRemoteNotifyTable,
    &CFMDBInit::CreatePostActionRuleTable,
    &CFMDBInit::createAlarmExplainTable,
    &CFMDBInit::createAlarmExplainInfoTable,
    &CFMDBInit::createExtAlarmExplainTable,
    &CFMDBInit::createAlarmKnowledgeTable,
    &CFMDBInit::createExportCondTable,
    &CFMDBInit::createAlarmRedefineTable,
    &CFMDBInit::createAdmcConfigTable,
    &CFMDBInit::createObjGroupBasicTable,
    &CFMDBInit::createObjGroupMapTable,
    &CFMDBInit::createNameGroupBasicTable,
    &CFMDBInit::createNameGroupMapTable,
    &CFMDBInit::createEventTable,
    &CFMDBInit::createAlarmLogTable,
    &CFMDBInit::createIdMapTables,
    &CFMDBInit::createAlarmExplainAppendTable,
    &CFMDBInit::createReasonTypeIdMapTable,
    &CFMDBInit::createLogTableInfoTable,
    &CFMDBInit::createFMNameValueTable,
    [] { CFMDBInit::createCurAlarmTable(Tolvfmdb::TBL_CUR_ALM); },
    &CFMDBInit::createCurAlarmUpdateTable,
    &CFMDBInit::createSimpleCorrelationTable,
    &CFMDBInit::createIntermittentCountTable,
    &CFMDBInit::createAlarmShieldRuleTable,
    [] { CFMDBInit::createAlarmShieldIDTable(Tolvfmdb::TBL_ALARM_SHIELD_ID); },
    &CFMDBInit::createExportCondTable,  // again: finds the table
    &CFMDBInit::createFuncRuleRelationTable,
    &CFMDBInit::createAutoAckAttrTable,
    &CFMDBInit::createAutoDeleteAttrTable,
    &CFMDBInit::createFMIdTable,
    &CFMDBInit::createProbableCauseTable,
    &CFMDBInit::createAlmCorrId,
    &CFMDBInit::createMaxDevCsn,
};

// Runs a driver's steps; a database exception ends them, and so (after the
// last step) does any table whose creator failed.
template <class Steps>
void runDriver(const char* label, Steps steps) {
    // Most creators here report a table they could not make through the schema:: calls instead of
    // throwing, so one lost table does not keep the later steps from running.
    schema::FailureLog failures;
    try {
        steps();
    } catch (SAException& e) {
        // This exit skips throwIfAny: the caller gets the text of the database error, not the
        // failures noted by earlier steps. Exceptions of other types pass through unchanged.
        throw std::runtime_error(CFMDBTools::getDBErrMsg(e, label));
    }
    failures.throwIfAny(label);
}

// The three progress lines: output text, and the trace format.
void showLine(const char* verb, const std::string& table, const char* traceFormat) {
    std::cout << verb << " table \"" << table << "\"\t\t ...[0K]" << std::endl;
    // The format is used as it stands, so it must hold exactly one %s, for the table name.
    FMDB_TRACE(2, traceFormat, table.c_str());
}

// Texts of the two creators of alarm tables from the field definitions.
struct AlarmTableTexts {
    // Held by reference: the string must outlive the call, as the table name constants passed by
    // the two creators do.
    const std::string& table;
    const char* noManager;
    const char* noFieldLog;
    const char* failed;
};

// Takes the field definitions as a field log from the factory and lets the field interface create
// the table from it. Each way to fail traces its own text and then reports the table through
// showCreateFailure; a table that is already there counts as neither created nor failed.
void createAlarmTable(const AlarmTableTexts& t) {
    if (CFMDBTools::IsTableExist(t.table)) {
        FMDB_TRACE(2, "createAlarmListTable : table exists");
        return;
    }
    QNFMAlarmFieldPropManagerFactory factory;
    if (QNFMAlarmFieldPropManager::instance() == nullptr) {
        FMDB_TRACE(5, "%s", t.noManager);
        schema::showCreateFailure(t.table);
        return;
    }
    // Owns the field log on every return below; createTable is only lent the pointer.
    std::unique_ptr<QNFMAlarmFieldLog> log(factory.getConcreteAlarmFieldLog(t.table, false, false));
    if (!log) {
        FMDB_TRACE(5, "%s", t.noFieldLog);
        schema::showCreateFailure(t.table);
        return;
    }
    QNFMAlarmFieldDBInterface db;
    const int answer = db.createTable(log.get(), false);
    // Tested ahead of the general failure check, because the table can appear between IsTableExist
    // above and this call, and that must not be reported as a failure.
    if (answer == QNFMAlarmFieldDBInterface::TABLE_FOUND) {
        FMDB_TRACE(2, "createAlarmListTable : table exists");
        return;
    }
    if (answer != 0) {
        FMDB_TRACE(5, "%s", t.failed);
        schema::showCreateFailure(t.table);
        return;
    }
    CFMDBInit::showCreateTableInfo(t.table);
}

// tbl_fm_id and its seed rows in one transaction: another process's check
// finds the table only with its rows, and a failed seed leaves no empty
// table for the next run to find and keep. made tells what became of it.
void createSeededFMId(schema::Made& made) {
    // Set first so that each early exit, including the guard's return without a connection, reads
    // as a failure. Only a found table and a completed commit overwrite it.
    made = schema::Made::Failed;
    std::map<Tolvfm::FMIDTYPE, Tolvfm::SFMID> cfg;
    Tolvfmdb::CFMId2DButil::GetInitCfg(cfg);
    FMDB_CONNECTION_GUARD_ERR_RETURN_VOID(conn, "CFMDBInit::createFMIdTable");
    try {
        Tolvfmdb::CTransGuard trans(conn.pooled());
        trans.begin_tran();
        SATableSchema table;
        schema::buildSchema(table, Tolvfmdb::TBL_FM_ID, schema::fmIdLayout());
        switch (CFMDBTools::createOrFindTable(conn.ptr(), table)) {
            case CFMDBTools::CREATED:
                break;
            case CFMDBTools::FOUND:  // seeded by its creator
                made = schema::Made::Found;
                return;
            // Leaves made at Failed; createFMIdTable then looks once more whether the table
            // exists.
            case CFMDBTools::NOT_CREATED:
                return;
        }
        SACommand cmd(conn.ptr(), "");
        cmd.SetExecBatch(true);
        cmd.SetTable("tbl_fm_id");
        // The row buffer, the number of EndRow calls and the count given to Execute must agree.
        // With three entries in cfg the loop closes three rows and Execute(3) sends them in one
        // go.
        cmd.SetBatchMaxRowCount(static_cast<long>(cfg.size()));
        // The map is keyed by the identifier type, so there is one row per IdType and no
        // duplicates can arise here.
        for (const auto& entry : cfg) {
            cmd.Param("IdType").setAsLong(static_cast<long>(entry.first));
            cmd.Param("Id").setAsLong(entry.second.id);
            cmd.Param("Timer").setAsLong(entry.second.timer);
            cmd.Param("Name").setAsString() = entry.second.name;
            cmd.EndRow();
        }
        cmd.Execute(static_cast<long>(cfg.size()));
        cmd.SetExecBatch(false);
        trans.commit_tran();
        // Set only after commit_tran has returned: if the commit throws, made still says Failed.
        made = schema::Made::Created;
    } catch (SAException& e) {
        FMDB_TRACE(5, "CFMDBInit::createFMIdTable");
        // The exception ends here and does not reach runDriver, so the steps after tbl_fm_id still
        // run; the caller learns of it through made.
        CFMDBTools::showDBErrMsg(e, "CFMDBInit::createFMIdTable");
    }
}

// Accepts the prefix in all lower or all upper case only: "tbl_fm_id" and "TBL_FM_ID" pass,
// "Tbl_fm_id" does not. A name shorter than four characters compares unequal and is refused
// without an exception.
bool droppable(const std::string& name) {
    return name.compare(0, 4, "tbl_") == 0 || name.compare(0, 4, "TBL_") == 0;
}

// The tables dropTables removes, read in full before the connection goes
// back: each drop takes a connection of its own.
void listTablesToDrop(std::vector<std::string>& names) {
    // Without a connection the list stays empty, and dropTables then drops nothing.
    FMDB_CONNECTION_GUARD_ERR_RETURN_VOID(conn, "CFMDBInit::dropTables");
    std::string sql;
    if (Tolvfmdb::fmdbIsOracle()) {
        SADataSource* source = Tolvfmdb::CDBMaintain::instance()->GetDatabaseRef();
        if (source == nullptr) {
            FMDB_TRACE(2, "CFMDBInit::dropTables GetDatabaseRef return NULL ");
            return;
        }
        // Oracle's catalogue keeps unquoted names in upper case, so the owner is raised to match.
        // It sits inside a quoted literal and is therefore filtered for that use.
        sql = "select TABLE_NAME from all_tables where OWNER = '" +
              CFMDBTools::getFiltSql(Tolvfm::makeUpper(source->GetDBName()),
                                     CFMDBTools::FILT_LITERAL) +
              "'";
    } else {
        sql = "select name from sysobjects where type='U'";
    }
    SACommand cmd(conn.ptr(), sql);
    cmd.setOption("PreFetchRows", 200L);
    cmd.Execute();
    if (!cmd.isResultSet())
        return;
    while (cmd.FetchNext()) {
        std::string name = cmd.Field(1).asString();
        // The one test between the catalogue and the drop: both queries also return tables with
        // other prefixes, and those must stay.
        if (droppable(name))
            names.push_back(name);
    }
}

// The name as the catalogue lists it: unquoted, a server would fold it to
// another table's name (or to none), so it goes quoted, as any text may.
std::string quotedIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted.push_back(c);
        // A quote inside a quoted identifier is written twice, or it would end the name early: a"b
        // becomes "a""b".
        if (c == '"')
            quoted.push_back(c);
    }
    return quoted + "\"";
}

}  // namespace

void CFMDBInit::connectDatabase() {
    // Init answers with a code, not an exception, so anything but FMDB_SUCCESS is turned into one
    // here.
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != FMDB_SUCCESS)
        throw std::runtime_error("Init kelt db config fail!");
}

void CFMDBInit::createTables() {
    runDriver("CFMDBInit::createTables", [] {
        // The array order is the run order. The lambdas in the array capture nothing, which lets
        // them convert to Step; they supply the table name to creators that take one.
        for (Step step : kCreateSteps) step();
    });
}

void CFMDBInit::createTablesMsg() {
    runDriver("CFMDBInit::createTablesMsg", [] {
        for (const schema::TableRow& row : schema::messageTables()) schema::createListed(row);
    });
}

void CFMDBInit::dropTables() {
    std::vector<std::string> names;
    try {
        // An exception while listing is rethrown before the loop below, so a partly read list
        // never leads to a drop.
        listTablesToDrop(names);
    } catch (SAException& e) {
        throw std::runtime_error(CFMDBTools::getDBErrMsg(e, "CFMDBInit::dropTables"));
    }
    for (const std::string& name : names) CFMDBTools::DropTable(quotedIdentifier(name));
    // The FDN identifiers cached in this process were those of the dropped table.
    Tolvfm::CFdnManager::instance()->ForgetTable();
}

void CFMDBInit::createFdnMgrTable() {
    schema::createListed(schema::tableRow("createFdnMgrTable"));
    // A table made here is a new one: the cache must not outlive the old one.
    Tolvfm::CFdnManager::instance()->ForgetTable();
}

void CFMDBInit::showCreateTableInfo(const std::string& table) {
    showLine("Create", table, "Create table \"%s\"\t\t ...[OK]");
}

void CFMDBInit::showDropTableInfo(const std::string& table) {
    showLine("Drop", table, "Drop table \"%s\"\t\t ...[OK]");
}

void CFMDBInit::showModifyTableInfo(const std::string& table) {
    showLine("Modify", table, "modify view %s .......OK!");
}

void CFMDBInit::createEventTable() {
    // The initialisers follow the member order of AlarmTableTexts: table, no manager, no field
    // log, creation failed. The last three share one type, so the compiler would not notice a
    // swap.
    createAlarmTable({Tolvfmdb::TBL_EVENT_LOG,
                      "createEventTable, ptr_QNFMAlarmFieldPropManager == null!",
                      "createEventTable, getConcreteAlarmFieldLog error!",
                      "createEventTable, create event table failed!"});
}

void CFMDBInit::createAlarmLogTable() {
    createAlarmTable({Tolvfmdb::TBL_ALM_LOG,
                      "createHistoryAlarmTable, ptr_QNFMAlarmFieldPropManager == NULL!",
                      "createHistoryAlarmTable, getConcreteAlarmFieldLog error!",
                      "createHistoryAlarmTable, create history alarm table failed!"});
}

void CFMDBInit::createCurAlarmTable(const std::string& table) {
    // The name comes from the caller, so it is checked before anything else uses it; a refused one
    // ends the call.
    if (!schema::acceptTableName("CFMDBInit::createCurAlarmTable", table, true))
        return;
    if (CFMDBTools::IsTableExist(table)) {
        FMDB_TRACE(2, "CFMDBInit::createCurAlarmTable: table exists");
        return;
    }
    QNFMAlarmFieldPropManagerFactory factory;
    // The definitions are asked for under the alarm log's name, so this table takes its fields
    // from that log whatever name it is given.
    std::unique_ptr<QNFMAlarmFieldLog> log(
        factory.getConcreteAlarmFieldLog(Tolvfmdb::TBL_ALM_LOG, false, true));
    if (!log) {
        FMDB_TRACE(5, "CFMDBInit::createCurAlarmTable, getConcreteAlarmFieldLog error!");
        schema::noteFailure(table);
        return;
    }
    // Must come before createTable, which would otherwise be handed a field log made for the alarm
    // log table.
    log->setTableName(table);
    QNFMAlarmFieldDBInterface db;
    const int answer = db.createTable(log.get(), false);
    // No return here, unlike in createAlarmTable: found, failed and created all go on to the
    // clean-up at the end.
    if (answer == QNFMAlarmFieldDBInterface::TABLE_FOUND) {
        FMDB_TRACE(2, "CFMDBInit::createCurAlarmTable: table exists");
    } else if (answer != 0) {
        FMDB_TRACE(5, "CFMDBInit::createCurAlarmTable, create table failed!");
        schema::noteFailure(table);
    }
    // The field log is released first, so it is gone before CleanCfg runs.
    log.reset();
    QNFMAlarmFieldPropManagerFactory::CleanCfg();
}

void CFMDBInit::createIdMapTables() {
    QNFMAlarmFieldPropManager* manager = QNFMAlarmFieldPropManager::instance();
    if (manager == nullptr) {
        FMDB_TRACE(5, "createIdMapTables, ptr_QNFMAlarmFieldPropManager == null!");
        std::cerr << "createIdMapTables, fail ! ptr_QNFMAlarmFieldPropManager is null" << std::endl;
        // Without the manager the field names are unknown, so one entry with a star stands for the
        // whole family of tables.
        schema::noteFailure(Tolvfmdb::TBL_ID_MAP_PREFIX + "*");
        return;
    }
    std::list<std::string> names;
    // The manager supplies the statically mapped fields and four fixed names follow. A name listed
    // twice would do no more than have its table dropped and made again.
    manager->getFieldNameByMapType("static", names);
    for (const char* fixed : {"AlarmLevel", "AlarmType", "AlarmStatus", "GroupId"})
        names.push_back(fixed);
    for (const std::string& name : names) createIdMapTable(name);
}

void CFMDBInit::createIdMapTable(const std::string& fieldName) {
    const std::string table = Tolvfmdb::TBL_ID_MAP_PREFIX + fieldName;
    if (!schema::acceptTableName("createIdMapTable", table, true))
        return;
    schema::Made made = schema::Made::Failed;
    // The callback hands its result out through made, which counts only if onConnection answers
    // true; otherwise Failed is shown, whatever made holds by then.
    const bool done =
        schema::onConnection("createIdMapTable", table, true, [&](SAConnection* conn) {
            // Unlike the other creators in this file, this one does not keep an existing table:
            // its rows are lost on each run of createTables. Check, drop and creation share one
            // connection.
            if (CFMDBTools::getTableState(conn, table) == CFMDBTools::TABLE_PRESENT) {
                FMDB_TRACE(2, "createIdMapTable : table exists, drop it  %s", table.c_str());
                CFMDBTools::DropTable(conn, table);
            }
            made = schema::createLayout(conn, table, schema::idMapLayout());
            return true;
        });
    // Found: emptied and created by another set-up at the same moment.
    schema::showMade(table, done ? made : schema::Made::Failed);
}

void CFMDBInit::createFMIdTable() {
    const std::string& table = Tolvfmdb::TBL_FM_ID;
    // Stands when the check below finds the table; otherwise createSeededFMId overwrites it.
    schema::Made made = schema::Made::Found;
    if (!CFMDBTools::IsTableExist(table)) {
        createSeededFMId(made);
        // Created and seeded by another process at the same moment.
        if (made == schema::Made::Failed && CFMDBTools::IsTableExist(table))
            made = schema::Made::Found;
    }
    if (made == schema::Made::Found)
        FMDB_TRACE(2, "createFMIdTable : table exists");
    schema::showMade(table, made);
}

void CFMDBInit::createMaxDevCsn() {
    if (CFMDBTools::createDevCsnTable(Tolvfmdb::TBL_MAX_DEVCSN) == FMDB_SUCCESS)
        showCreateTableInfo(Tolvfmdb::TBL_MAX_DEVCSN);
    else
        schema::showCreateFailure(Tolvfmdb::TBL_MAX_DEVCSN);
}

// Does nothing, but kCreateSteps takes its address, so the definition has to exist.
void CFMDBInit::createTempTableRegisterTable() {}
