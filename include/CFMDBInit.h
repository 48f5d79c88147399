// The schema initialiser: creates the fault-management schema in either
// dialect, one static creator per table, with the drivers that the service's
// set-up runs (connectDatabase, createTables, createTablesMsg) and dropTables.
#ifndef ALARMDB_CFMDBINIT_H_
#define ALARMDB_CFMDBINIT_H_

#include <string>

#pragma GCC visibility push(default)

class CFMDBInit {
  public:
    CFMDBInit() = delete;
    // Holds no data: assignment copies nothing.
    CFMDBInit& operator=(const CFMDBInit&) { return *this; }

    // Opens the connection pool; throws std::runtime_error on failure.
    static void connectDatabase();
    // The drivers. A database exception ends the steps at once, and a table
    // whose creator failed ends them once every step has run: either way in
    // a std::runtime_error.
    static void createTables();
    static void createTablesMsg();
    // Drops every table of the database whose name begins "tbl_" or "TBL_".
    static void dropTables();

    // Progress lines on standard output (and their level-2 traces).
    static void showCreateTableInfo(const std::string& table);
    static void showDropTableInfo(const std::string& table);
    static void showModifyTableInfo(const std::string& table);

    // Alarm tables, from the alarm field definitions.
    static void createEventTable();
    static void createAlarmLogTable();
    static void createCurAlarmTable(const std::string& table);

    // Identifier tables.
    static void createIdMapTables();
    static void createIdMapTable(const std::string& fieldName);
    static void createReasonTypeIdMapTable();
    static void createGroupIdMapTable();
    static void createFMIdTable();
    static void createMaxDevCsn();
    static void createTempTableRegisterTable();

    // Fault-management tables, in the order createTables runs them.
    static void createUserInfoTable();
    static void createFdnMgrTable();
    static void createCorRuleTable();
    static void createInterCorRuleTable();
    static void createUserMOsTable();
    static void CreateUserTemplateTable();
    static void CreateUserTemplateAttr();
    static void CreateNEAutoSynTable();
    static void CreateRemoteNotifyTable();
    static void CreatePostActionRuleTable();
    static void createAlarmExplainTable();
    static void createAlarmExplainInfoTable();
    static void createExtAlarmExplainTable();
    static void createAlarmKnowledgeTable();
    static void createExportCondTable();
    static void createAlarmRedefineTable();
    static void createAdmcConfigTable();
    static void createObjGroupBasicTable();
    static void createObjGroupMapTable();
    static void createNameGroupBasicTable();
    static void createNameGroupMapTable();
    static void createAlarmExplainAppendTable();
    static void createLogTableInfoTable();
    static void createFMNameValueTable();
    static void createCurAlarmUpdateTable();
    static void createSimpleCorrelationTable();
    static void createIntermittentCountTable();
    static void createAlarmShieldRuleTable();
    static void createAlarmShieldIDTable(const std::string& table);
    static void createFuncRuleRelationTable();
    static void createAutoAckAttrTable();
    static void createAutoDeleteAttrTable();
    static void createProbableCauseTable();
    static void createAlmCorrId();

    // Message and configuration tables, in the order createTablesMsg runs them.
    static void createVokFaultCfgMsg();
    static void createProcessModeMsg();
    static void createRegTrapMsg();
    static void createSnmpDevTRBindMsg();
    static void createSysCfgMsg();
    static void createTrapServerInfoMsg();
    static void createTransmitDevMsg();
    static void createTransmitMemberMsg();
    static void createRegInfoMsg();
    static void createRegRecoverInfoMsg();
    static void createAlmStateRegInfoMsg();

    // Work tables, under their full names (see Tolvfm::CFMTempTableNames);
    // each keeps, rebuilds or drops an existing table by its own policy.
    static void createAlmLogTmpTableForClear(std::string& table);
    static void createAlmLogTmpTableForChange(std::string& table);
    static void createAlmLogTmpTableForAck(std::string& table);
    static void createAlmExpTmpTableForExpUpg(std::string& table);
    static void createAlmLogTmpTableForDel(std::string& table);
    static void createTblForFDNIDUpdate(std::string& table);
    static void createCurAlmTmpTableForDel(std::string& table);
};

#pragma GCC visibility pop

#endif  // ALARMDB_CFMDBINIT_H_
