// The table creators of the schema initialiser that follow the creation
// pattern: each one runs the generic creator over its own row.
#include "CFMDBInit.h"
#include "schema/SchemaBuilder.h"

// Defines CFMDBInit members that differ only in their name: a macro turns the name into a string,
// looks up the row filed under it, and passes that row to the generic creator. The listed creators
// take the table name from the row. The work-table creators and createAlarmShieldIDTable take it
// from the caller, so there it has to pass acceptTableName before a table is made. Because the
// function name is also the lookup key, renaming a function without its row still compiles, and
// the call then throws std::logic_error.
#define LISTED_CREATOR(name)                           \
    void CFMDBInit::name() {                           \
        schema::createListed(schema::tableRow(#name)); \
    }
// The bool of createWorkTable is dropped, so these functions do not tell their caller whether the
// table exists; CFMTempTableNames calls createWorkTable directly because it needs that answer.
#define WORK_CREATOR(name)                                           \
    void CFMDBInit::name(std::string& table) {                       \
        schema::createWorkTable(schema::workTableRow(#name), table); \
    }

LISTED_CREATOR(createUserInfoTable)
LISTED_CREATOR(createCorRuleTable)
LISTED_CREATOR(createInterCorRuleTable)
LISTED_CREATOR(createUserMOsTable)
LISTED_CREATOR(CreateUserTemplateTable)
LISTED_CREATOR(CreateUserTemplateAttr)
LISTED_CREATOR(CreateNEAutoSynTable)
LISTED_CREATOR(CreateRemoteNotifyTable)
LISTED_CREATOR(CreatePostActionRuleTable)
LISTED_CREATOR(createAlarmExplainTable)
LISTED_CREATOR(createAlarmExplainInfoTable)
LISTED_CREATOR(createExtAlarmExplainTable)
LISTED_CREATOR(createAlarmKnowledgeTable)
LISTED_CREATOR(createExportCondTable)
LISTED_CREATOR(createAlarmRedefineTable)
LISTED_CREATOR(createAdmcConfigTable)
LISTED_CREATOR(createObjGroupBasicTable)
LISTED_CREATOR(createObjGroupMapTable)
LISTED_CREATOR(createNameGroupBasicTable)
LISTED_CREATOR(createNameGroupMapTable)
LISTED_CREATOR(createAlarmExplainAppendTable)
LISTED_CREATOR(createLogTableInfoTable)
LISTED_CREATOR(createFMNameValueTable)
LISTED_CREATOR(createCurAlarmUpdateTable)
LISTED_CREATOR(createSimpleCorrelationTable)
LISTED_CREATOR(createIntermittentCountTable)
LISTED_CREATOR(createAlarmShieldRuleTable)
LISTED_CREATOR(createFuncRuleRelationTable)
LISTED_CREATOR(createAutoAckAttrTable)
LISTED_CREATOR(createAutoDeleteAttrTable)
LISTED_CREATOR(createProbableCauseTable)
LISTED_CREATOR(createAlmCorrId)
LISTED_CREATOR(createReasonTypeIdMapTable)
LISTED_CREATOR(createGroupIdMapTable)

LISTED_CREATOR(createVokFaultCfgMsg)
LISTED_CREATOR(createProcessModeMsg)
LISTED_CREATOR(createRegTrapMsg)
LISTED_CREATOR(createSnmpDevTRBindMsg)
LISTED_CREATOR(createSysCfgMsg)
LISTED_CREATOR(createTrapServerInfoMsg)
LISTED_CREATOR(createTransmitDevMsg)
LISTED_CREATOR(createTransmitMemberMsg)
LISTED_CREATOR(createRegInfoMsg)
LISTED_CREATOR(createRegRecoverInfoMsg)
LISTED_CREATOR(createAlmStateRegInfoMsg)

void CFMDBInit::createAlarmShieldIDTable(const std::string& table) {
    // With true as the last argument, a refused name gets the same failure line and FailureLog
    // entry as a failed creation. A name such as "a;b" is refused, since ';' is neither a letter,
    // a digit nor '_'.
    if (schema::acceptTableName("createAlarmShieldIDTable", table, true))
        schema::createListed(schema::tableRow("createAlarmShieldIDTable"), table);
}

WORK_CREATOR(createAlmLogTmpTableForClear)
WORK_CREATOR(createAlmLogTmpTableForChange)
WORK_CREATOR(createAlmLogTmpTableForAck)
WORK_CREATOR(createAlmExpTmpTableForExpUpg)
WORK_CREATOR(createAlmLogTmpTableForDel)
WORK_CREATOR(createTblForFDNIDUpdate)
WORK_CREATOR(createCurAlmTmpTableForDel)
