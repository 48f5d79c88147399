// The alarm-name group face of the group-table implementation: its tables,
// texts and rules as data, and its reads of member keys.
#include "CAlarmNameGroupTableOperator.h"

#include "FMDBStringConst.h"
#include "fmcommon/FMStringUtils.h"
#include "rules/GroupTable.h"

namespace Tolvfm {

using Tolvfmdb::TBL_ALARM_NAME_GRP;
using Tolvfmdb::TBL_ALARM_NAME_MAP;
// Serves alarm-name groups by translating them into the generic rows of GroupTable and handing the
// work to one shared kTable. What is particular to these groups, such as table names, error codes
// and trace names, sits in kFace, from which kTable is built. Only the reads of alarm keys run
// their own SQL here. Methods that take a connection work on the caller's, while the others are
// given none.
typedef CAlarmNameGroupTableOperator Face;

namespace {

// The values are matched to the fields of GroupTableFace by position. Two neighbouring strings
// that are swapped still compile, so an entry must be added or moved in both places together.
const GroupTableFace kFace = {
    "CAlarmNameGroupTableOperator",
    "NameGroupTableOperator",
    TBL_ALARM_NAME_GRP,
    TBL_ALARM_NAME_MAP,
    "GroupName",
    true,  // Type column
    "NameCount",
    {"groupIDHolder", "alarmIDHolder"},
    FMDB_NAME_GROUP_EXISTS,
    7,
    true,  // a rename check leaves out the group's own row
    true,  // the deletes accept a missing group row and commit
    "addNameGroupConfig",
    "delNameGroupConfig",
    "updateNameGroupBasicInfo",
    "updateNameGroupMapInfo",
    "addNameGroupBasicInfo",
    "addNameGroupMapInfo",
    "delNameGroupRecord",
    "batchDelNameGroupRecords",
    "isSameNameOtherGroupExist",
    "isNameGroupExist",
    "addNameGroupBasicInfo",
    "delNameGroupRecord",
    "addNameGroupMapInfo",
};

// Must stay below kFace: objects in one source file are initialised from top to bottom, and this
// one is built from it.
const GroupTable kTable(kFace);

// Flattens the alarms into one list, group before alarm: (1,10) and (2,20) become 1, 10, 2, 20.
// The order matches the two holder names in kFace, and the list is twice as long as the number of
// alarms.
std::vector<long> membersOf(const std::list<AlarmInfo_t>& alarms) {
    std::vector<long> values;
    values.reserve(alarms.size() * 2);
    for (const AlarmInfo_t& a : alarms) {
        values.push_back(a.groupId);
        values.push_back(a.alarmId);
    }
    return values;
}

// Copies the whole group, members included. Callers that change only the name or remark use
// renamedRow instead and need no member list.
GroupRow rowOf(const AlarmNameGroupAttr_t& group) {
    GroupRow row;
    row.id = group.id;
    row.owner = group.owner;
    row.type = group.type;
    row.name = group.groupName;
    row.remark = group.remark;
    row.members = membersOf(group.alarmInfos);
    return row;
}

}  // namespace

long Face::addNameGroupConfig(const AlarmNameGroupAttr_t& group) {
    return kTable.addConfig(rowOf(group));
}

// Only the ID of the group is used; its other fields may be left unset.
long Face::delNameGroupConfig(const AlarmNameGroupAttr_t& group) {
    return kTable.delConfig(group.id);
}

long Face::updateNameGroupBasicInfo(const AlarmNameGroupAttr_t& group, UpdateMod mode) {
    return kTable.updateBasicInfo(rowOf(group), mode);
}

long Face::updateNameGroupMapInfo(const AlarmNameGroupAttr_t& group) {
    return kTable.updateMapInfo(rowOf(group));
}

long Face::getMaxRuleID(long& id) const {
    return kTable.getMaxRuleID(id);
}

long Face::batchDelGroupAttrs(const std::list<long>& ids, unsigned int& count) {
    return kTable.batchDelGroupAttrs(ids, count);
}

// Looks for the ID and ignores the name in group. The check by name is isGroupExist.
long Face::isNameGroupExist(const AlarmNameGroupAttr_t& group, bool& exist) const {
    return kTable.isGroupIdExist(group.id, exist);
}

long Face::getNameGroupCount(unsigned int& count) {
    return kTable.getGroupCount(count);
}

// An ID without members gives success and an empty list, so the result alone does not tell whether
// the group exists.
long Face::getAlarmInfoListByID(const long& id, std::list<AlarmInfo_t>& alarms) {
    GROUP_CONNECTION_GUARD(conn, kFace);
    try {
        std::string sql = "select GroupID, AlarmID from " + TBL_ALARM_NAME_MAP +
                          " where ID = " + LongToString(id);
        FMDB_TRACE(3, "CAlarmNameGroupTableOperator::getAlarmInfoListByID>>sqltext: %s",
                   sql.c_str());
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        if (cmd.isResultSet()) {
            // Cleared only once the query has answered: if the connection or the query fails, the
            // caller's list keeps its old content.
            alarms.clear();
            while (cmd.FetchNext())
                alarms.emplace_back(cmd.Field("GroupID").asLong(), cmd.Field("AlarmID").asLong());
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CAlarmNameGroupTableOperator::getAlarmInfoListByID", FMDB_DB_FAIL)
}

// Reads all groups first and then all members in a second query, joining them in memory, so the
// number of queries stays at two however many groups there are. The map is emptied before anything
// can fail. If the second query fails, the groups already read stay in the map, perhaps with only
// part of their alarms, so callers must go by the result.
long Face::getAllAlarmNameGroups(std::map<long, AlarmNameGroupAttr_t>& groups) {
    FMDB_FUNC_TRACE("CAlarmNameGroupTableOperator::getAllAlarmNameGroups");
    groups.clear();
    GROUP_CONNECTION_GUARD(conn, kFace);
    try {
        SACommand cmd(conn.ptr(),
                      "select ID, Owner, Type, GroupName, Remark from " + TBL_ALARM_NAME_GRP);
        cmd.Execute();
        while (cmd.FetchNext()) {
            AlarmNameGroupAttr_t group;
            group.id = cmd.Field("ID").asLong();
            group.owner = cmd.Field("Owner").asLong();
            group.type = cmd.Field("Type").asLong();
            group.groupName = cmd.Field("GroupName").asString();
            group.remark = cmd.Field("Remark").asString();
            // The map is keyed by ID so that getAlarmNamesByID can find the owner of each member
            // row.
            groups.emplace(group.id, group);
        }
    }
    FMDB_CATCH_RETURN("CAlarmNameGroupTableOperator::getAllAlarmNameGroups", FMDB_DB_FAIL)
    if (getAlarmNamesByID(conn.ptr(), groups) != FMDB_SUCCESS) {
        FMDB_TRACE(5, "getAllAlarmNameGroups>>getAlarmNamesByID failed.");
        return FMDB_DB_FAIL;
    }
    FMDB_TRACE(3, "getAllAlarmNameGroups>>getAllAlarmNameGroups.size(%ld).",
               static_cast<long>(groups.size()));
    return FMDB_SUCCESS;
}

// Appends to the groups already in the map, so their alarm lists must be empty on entry; a second
// call would add each alarm twice.
long Face::getAlarmNamesByID(SAConnection* conn, std::map<long, AlarmNameGroupAttr_t>& groups) {
    try {
        SACommand cmd(conn, "select ID,GroupID, AlarmID from " + TBL_ALARM_NAME_MAP);
        cmd.Execute();
        while (cmd.FetchNext()) {
            // Uses find and not operator[], which would create a nameless group for a member row
            // whose ID is not in the map. Such rows are skipped.
            auto it = groups.find(cmd.Field("ID").asLong());
            if (it != groups.end())
                it->second.alarmInfos.emplace_back(cmd.Field("GroupID").asLong(),
                                                   cmd.Field("AlarmID").asLong());
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CAlarmNameGroupTableOperator::getAlarmNamesByID", FMDB_DB_FAIL)
}

long Face::addNameGroupBasicInfo(SAConnection* conn, const AlarmNameGroupAttr_t& group) {
    return kTable.addBasicInfo(conn, rowOf(group));
}

// The ID comes separately from the alarms, so the members can be written for a group whose ID was
// settled only after its attributes were built.
long Face::addNameGroupMapInfo(SAConnection* conn, long id, const std::list<AlarmInfo_t>& alarms) {
    return kTable.addMapInfo(conn, id, membersOf(alarms));
}

long Face::delNameGroupRecord(SAConnection* conn, const std::string& table, long id) {
    return kTable.delRecord(conn, table, id);
}

long Face::batchDelNameGroupRecords(SAConnection* conn, const std::string& table,
                                    const std::string& condition, unsigned int& count) {
    return kTable.batchDelRecords(conn, table, {condition}, count);
}

// Asks by name, on the caller's connection. isSameNameOtherGroupExist also takes an ID, which a
// rename needs so that a group does not collide with its own row.
long Face::isGroupExist(SAConnection* conn, const std::string& name, bool& exist) const {
    return kTable.isGroupExist(conn, name, exist);
}

long Face::isSameNameOtherGroupExist(SAConnection* conn, const std::string& name, long id,
                                     bool& exist) const {
    return kTable.isSameNameOtherGroupExist(conn, name, id, exist);
}

long Face::queryGroupId(SAConnection* conn, const std::string& name, long& id) {
    return kTable.queryGroupId(conn, name, id);
}

// The row carries an empty remark here, so the flag must stay one that does not cover the remark.
long Face::updateGroupName(SAConnection* conn, const long& id, std::string name) {
    return kTable.updateColumns(conn, UPDATE_NAME, renamedRow(id, std::move(name), ""));
}

// The reverse of updateGroupName: the name is the blank one, so the flag must not cover the name.
long Face::updateGroupRemark(SAConnection* conn, const long& id, std::string remark) {
    return kTable.updateColumns(conn, UPDATE_REMARK, renamedRow(id, "", std::move(remark)));
}

long Face::updateGroupNameAndRemark(SAConnection* conn, const long& id, std::string name,
                                    std::string remark) {
    return kTable.updateColumns(conn, UPDATE_NAME_REMARK,
                                renamedRow(id, std::move(name), std::move(remark)));
}

// Passes the full row because renamedRow takes no members, and the count depends on them. Since
// rowOf flattens them, the list holds two values for each alarm.
long Face::updateGroupMap(SAConnection* conn, const AlarmNameGroupAttr_t& group) {
    return kTable.updateColumns(conn, UPDATE_COUNT, rowOf(group));
}

long Face::updateGroupNameMap(SAConnection* conn, const AlarmNameGroupAttr_t& group) {
    return kTable.updateColumns(conn, UPDATE_NAME_COUNT, rowOf(group));
}

long Face::updateGroupRemarkMap(SAConnection* conn, const AlarmNameGroupAttr_t& group) {
    return kTable.updateColumns(conn, UPDATE_REMARK_COUNT, rowOf(group));
}

// The variants above differ only in the flag they pass; this one covers all the columns, so every
// field of group must hold its intended value.
long Face::updateGroupAll(SAConnection* conn, const AlarmNameGroupAttr_t& group) {
    return kTable.updateColumns(conn, UPDATE_ALL, rowOf(group));
}

}  // namespace Tolvfm
