// The object group face of the group-table implementation: its tables,
// texts and rules as data, and its reads and removals of member objects.
#include "CObjGroupTableOperator.h"

#include "FMDBStringConst.h"
#include "fmcommon/FMStringUtils.h"
#include "fmcommon/FMTiming.h"
#include "rules/GroupTable.h"
#include "rules/RuleSql.h"

namespace Tolvfm {

using Tolvfmdb::TBL_GROUP_INFOR;
using Tolvfmdb::TBL_GROUP_OBJECT_MAP;
typedef CObjGroupTableOperator Face;

namespace {

// All that sets this family apart for GroupTable: tables, the name column, the codes and flags
// that steer its checks, and the member names used in traces. The values go by position, so a new
// field in GroupTableFace needs its value at the same place here. The 3 is the highest update
// mode, name and remark together; a higher one would include the count, for which this family
// gives no column.
const GroupTableFace kFace = {
    "CObjGroupTableOperator",
    "ObjGroupTableOperator",
    TBL_GROUP_INFOR,
    TBL_GROUP_OBJECT_MAP,
    "ObjectGroupName",
    false,    // no Type column
    nullptr,  // no update of ObjectCount
    {"FDNIDHolder"},
    FMDB_OBJ_GROUP_EXISTS,
    3,
    false,  // a rename to the group's own name is refused
    false,  // the deletes need the group row
    "addObjGroupConfig",
    "delObjGroupConfig",
    "updateObjGroupBasicInfor",
    "updateObjGroupMapInfor",
    "addObjGroupBasicInfor",
    "addObjGroupMapInfor",
    "delObjGroupRecord",
    "batchDelObjGroupRecords",
    "isGroupExist",
    "isObjGroupExist",
    "addObjectGroupBasicInfor",
    "delObjectGroupMapInfor",
    "addObjectGroupMapInfor",
};

// Shared by all operators of this class. It is const, and the connection comes from the caller or
// is taken anew for each call.
const GroupTable kTable(kFace);

// Translates to the row type both families share. The type is not set, because this family has no
// such column and addBasicInfo then binds none.
GroupRow rowOf(const ObjectGroupAttr_t& group) {
    GroupRow row;
    row.id = group.id;
    row.owner = group.owner;
    row.name = group.groupName;
    row.remark = group.remark;
    // One value for each member, matching the single holder in kFace; addMapInfo cuts this list
    // into rows by the number of holders.
    row.members.assign(group.fdnIds.begin(), group.fdnIds.end());
    return row;
}

// "<head> ( a, b, ... ) " for each chunk of the identifiers.
std::vector<std::string> fdnStatements(const std::string& head, const std::set<long>& fdnIds) {
    std::vector<std::string> sqls;
    // Each chunk becomes a statement of its own, so 450 identifiers give three, of 200, 200 and
    // 50. Both callers turn away an empty set before they get here.
    for (const std::string& list : Tolvfmdb::chunkedIdTexts(fdnIds, "", ", "))
        sqls.push_back(head + " where FDNID in ( " + list + " ) ");
    return sqls;
}

}  // namespace

long Face::addObjGroupConfig(const ObjectGroupAttr_t& group) {
    return kTable.addConfig(rowOf(group));
}

// Goes by the identifier alone; the other fields of group need not be filled.
long Face::delObjGroupConfig(const ObjectGroupAttr_t& group) {
    return kTable.delConfig(group.id);
}

// The mode is a set of bits: 1 writes the name, 2 the remark, 3 both. Anything else is refused for
// this family.
long Face::updateObjGroupBasicInfor(const ObjectGroupAttr_t& group, UpdateMod mode) {
    return kTable.updateBasicInfo(rowOf(group), mode);
}

// Replaces the members as a whole and does not add to them, so an empty list leaves the group
// without members.
long Face::updateObjGroupMapInfor(const ObjectGroupAttr_t& group) {
    return kTable.updateMapInfo(rowOf(group));
}

long Face::getMaxRuleID(long& id) const {
    return kTable.getMaxRuleID(id);
}

// count receives the number of group rows deleted; the member rows that go with them are not
// counted.
long Face::batchDelGroupAttrs(const std::list<long>& ids, unsigned int& count) {
    return kTable.batchDelGroupAttrs(ids, count);
}

// Looks for the identifier and not the name, unlike isGroupExist.
long Face::isObjGroupExist(const ObjectGroupAttr_t& group, bool& exist) const {
    return kTable.isGroupIdExist(group.id, exist);
}

long Face::getObjGroupCount(unsigned int& count) {
    return kTable.getGroupCount(count);
}

// Reads all groups first and then hands the member rows out to them. The identifiers do not narrow
// the result: a list that is not empty is merely traced.
long Face::queryObjGroups(const std::list<long>& ids, std::map<long, ObjectGroupAttr_t>& groups) {
    FMDB_FUNC_TRACE("CObjGroupTableOperator::queryObjGroups");
    try {
        if (!ids.empty()) {
            FMDB_TRACE(5,
                       "CObjGroupTableOperator::queryObjGroups arg unsupported! will query all "
                       "data : %ld.",
                       static_cast<long>(ids.size()));
        }
        // Emptied before the reads, so after a failure the map holds whatever had been read until
        // then, not its former content.
        groups.clear();
        {
            // The block ends the use of this connection before the second read takes its own, so
            // the call does not hold two at once.
            GROUP_CONNECTION_GUARD(conn, kFace);
            SACommand cmd(conn.ptr(), "select * from " + TBL_GROUP_INFOR + " ");
            cmd.Execute();
            while (cmd.FetchNext()) {
                long id = cmd.Field("ID").asLong();
                ObjectGroupAttr_t& group = groups[id];
                group.id = id;
                group.owner = cmd.Field("Owner").asLong();
                group.groupName = cmd.Field("ObjectGroupName").asString();
                group.remark = cmd.Field("Remark").asString();
                group.fdnIds.clear();
            }
        }
        GROUP_CONNECTION_GUARD(conn, kFace);
        SACommand cmd(conn.ptr(), "select * from " + TBL_GROUP_OBJECT_MAP);
        cmd.setOption("PreFetchRows", 200L);
        cmd.Execute();
        ObjectGroupAttr_t* last = nullptr;
        while (cmd.FetchNext()) {
            long id = cmd.Field("ID").asLong();
            long fdnId = cmd.Field("FDNID").asLong();
            // Rows of the same group in a row skip the search. The pointer stays valid, because
            // elements of a std::map keep their place and this loop adds none.
            if (last == nullptr || last->id != id) {
                auto it = groups.find(id);
                // A member row without a group row is skipped. last still points to an earlier
                // group then, but the comparison of identifiers keeps that group from taking a
                // later member that is not its own.
                if (it == groups.end()) {
                    FMDB_TRACE(5,
                               "CObjGroupTableOperator::queryObjGroups data corrupted! can "
                               "not find groupID : %ld.",
                               id);
                    continue;
                }
                last = &it->second;
            }
            last->fdnIds.push_back(fdnId);
        }
        FMDB_TRACE(3, "CObjGroupTableOperator::queryObjGroups out size is %ld.",
                   static_cast<long>(groups.size()));
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CObjGroupTableOperator::queryObjGroups", FMDB_QUERY_FAIL)
}

// The identifier is written into the text as a number, so it needs neither quotes nor a bound
// parameter.
long Face::getFDNListByGroupId(const long& id, std::list<long>& fdnIds) const {
    Tolvfm::CCalculateTime timing("getFDNListByGroupId", id);
    std::string sql =
        "select FDNID from " + TBL_GROUP_OBJECT_MAP + " where ID = " + LongToString(id);
    FMDB_TRACE(3, "getFDNListByGroupId>>sqltext: %s", sql.c_str());
    return Tolvfmdb::CFMDBTools::getFieldValueList(sql, "FDNID", fdnIds);
}

namespace {

// The query of queryGroupIdByFDN on a connection: the groups holding the
// objects appended, 200 objects a statement.
long groupIdsByFdn(SAConnection* conn, const std::set<long>& fdnIds, std::list<long>& groupIds) {
    // Appends to groupIds and does not remove repeats: a group that holds objects 7 and 8, both
    // asked for, is named twice. It works on the connection it is given, so that delByNE can run
    // it inside its transaction.
    try {
        SACommand cmd(conn);
        for (const std::string& sql :
             fdnStatements("select ID from " + TBL_GROUP_OBJECT_MAP, fdnIds)) {
            FMDB_TRACE(3, "queryGroupIdByFDN>>sqltext: %s", sql.c_str());
            cmd.setCommandText(sql);
            cmd.Execute();
            while (cmd.FetchNext()) groupIds.push_back(cmd.Field("ID").asLong());
        }
        FMDB_TRACE(2, "CObjGroupTableOperator::queryGroupIdByFDN, id len:%ld",
                   static_cast<long>(groupIds.size()));
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CObjGroupTableOperator::queryGroupIdByFDN", FMDB_DB_FAIL)
}

}  // namespace

// An empty set answers FMDB_SUCCESS without taking a connection and leaves groupIds as it was.
long Face::queryGroupIdByFDN(const std::set<long>& fdnIds, std::list<long>& groupIds) const {
    if (fdnIds.empty())
        return FMDB_SUCCESS;
    Tolvfm::CCalculateTime timing("queryGroupIdByFDN", static_cast<long>(fdnIds.size()));
    GROUP_CONNECTION_GUARD(conn, kFace);
    return groupIdsByFdn(conn.ptr(), fdnIds, groupIds);
}

// Takes the objects out of every group that holds them and names those groups in groupIds. The
// group rows stay, even where no member is left.
long Face::delByNE(const std::set<long>& fdnIds, std::list<long>& groupIds) const {
    if (fdnIds.empty())
        return FMDB_SUCCESS;
    GROUP_CONNECTION_GUARD(conn, kFace);
    try {
        // One transaction under the family's lock: the groups found are those
        // the deletes take the objects from, and a failed statement leaves
        // every group as it was.
        Tolvfmdb::CTransGuard trans(conn.pooled());
        kTable.beginWrite(trans);
        long r = FMDB_SUCCESS;
        {
            // The block keeps this timing to the query, apart from that of the deletes below.
            Tolvfm::CCalculateTime timing("queryGroupIdByFDN", static_cast<long>(fdnIds.size()));
            r = groupIdsByFdn(conn.ptr(), fdnIds, groupIds);
        }
        // Without the groups the caller could not find them again: delete nothing.
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5, "CObjGroupTableOperator::delByNE, queryGroupIdByFDN failed, Rtn: %ld", r);
            return r;
        }
        // The query only appends, so groupIds must come in empty for this test to mean that no
        // group holds the objects. Nothing has been written yet, so nothing is lost by leaving
        // without a commit.
        if (groupIds.empty()) {
            FMDB_TRACE(3, "delByNE>>lstGroupIds is empty");
            return FMDB_SUCCESS;
        }
        Tolvfm::CCalculateTime timing("delByNE", static_cast<long>(fdnIds.size()));
        SACommand cmd(conn.ptr());
        for (const std::string& sql :
             fdnStatements("delete from " + TBL_GROUP_OBJECT_MAP, fdnIds)) {
            FMDB_TRACE(3, "delByNE>>sqlText:%s", sql.c_str());
            cmd.setCommandText(sql);
            cmd.Execute();
        }
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CObjGroupTableOperator::delByNE", FMDB_DB_FAIL)
}

// This member and those below work on the caller's connection and neither begin nor commit a
// transaction, so the caller decides what is stored together.
long Face::addObjGroupBasicInfor(SAConnection* conn, const ObjectGroupAttr_t& group) {
    return kTable.addBasicInfo(conn, rowOf(group));
}

long Face::addObjGroupMapInfor(SAConnection* conn, long id, const std::list<long>& fdnIds) {
    return kTable.addMapInfo(conn, id, std::vector<long>(fdnIds.begin(), fdnIds.end()));
}

long Face::delObjGroupRecord(SAConnection* conn, const std::string& table, long id) {
    return kTable.delRecord(conn, table, id);
}

// The condition goes over as the only chunk and is therefore sent as one statement.
long Face::batchDelObjGroupRecords(SAConnection* conn, const std::string& table,
                                   const std::string& condition, unsigned int& count) {
    return kTable.batchDelRecords(conn, table, {condition}, count);
}

long Face::isGroupExist(SAConnection* conn, const std::string& name, bool& exist) const {
    return kTable.isGroupExist(conn, name, exist);
}

// A name that no group has answers FMDB_DB_FAIL, just like a failed query, and leaves id as it
// was.
long Face::queryGroupId(SAConnection* conn, const std::string& name, long& id) {
    return kTable.queryGroupId(conn, name, id);
}

// The empty remark is never written, since the mode selects the name column alone. Whether the
// name is taken is not checked here; updateBasicInfo does that before it updates.
long Face::updateGroupName(SAConnection* conn, const long& id, std::string name) {
    return kTable.updateColumns(conn, UPDATE_NAME, renamedRow(id, std::move(name), ""));
}

long Face::updateGroupRemark(SAConnection* conn, const long& id, std::string remark) {
    return kTable.updateColumns(conn, UPDATE_REMARK, renamedRow(id, "", std::move(remark)));
}

long Face::updateGroupNameAndRemark(SAConnection* conn, const long& id, std::string name,
                                    std::string remark) {
    return kTable.updateColumns(conn, UPDATE_NAME_REMARK,
                                renamedRow(id, std::move(name), std::move(remark)));
}

}  // namespace Tolvfm
