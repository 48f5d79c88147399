// The group-table implementation shared by the alarm-name and object group
// operators: adds, deletes, renames and member replacements in explicit
// transactions that first lock the family's basic table, member inserts one
// by one, and batch deletes cut into statements of at most 200 identifiers.
#include "rules/GroupTable.h"

#include <algorithm>

#include "CFMDBUtil.h"
#include "rules/RuleSql.h"

namespace Tolvfm {

using Tolvfmdb::CFMDBTools;
using Tolvfmdb::CTransGuard;

namespace {

// The private member of each update mode, by mode.
const char* const kUpdateMembers[] = {
    nullptr,          "updateGroupName",    "updateGroupRemark",    "updateGroupNameAndRemark",
    "updateGroupMap", "updateGroupNameMap", "updateGroupRemarkMap", "updateGroupAll",
};
// The modes are bits that can be added: 3 is name and remark, 7 is all three. The sum is also the
// index into kUpdateMembers, so the order of that array must follow these values.
const int kModeName = 1;
const int kModeRemark = 2;
// Needs a count column in the face. A family without one has to keep its maxMode below 4, or
// updateColumns would build its text from a null name.
const int kModeCount = 4;

// Decides whether a delete step lets its transaction continue. Finding nothing to delete counts as
// success only where the caller accepts it; any other code makes the caller return without a
// commit.
bool goesOn(long r, bool acceptNone) {
    return r == FMDB_SUCCESS || (acceptNone && r == FMDB_NO_RECORD_TO_DELETE);
}

}  // namespace

// Lock, name check, group row, members and commit, in this order. Every step that fails returns
// before the commit, so a group is not stored without its members.
long GroupTable::addConfig(const GroupRow& group) const {
    const std::string who = label(face_.addConfig);
    GROUP_CONNECTION_GUARD(conn, face_);
    try {
        // The name check holds until the group is committed: else two
        // callers store two groups of one name.
        CTransGuard trans(conn.pooled());
        beginWrite(trans);
        bool exist = false;
        if (isGroupExist(conn.ptr(), group.name, exist) != FMDB_SUCCESS) {
            FMDB_TRACE(5, "%s call isGroupExist failed !", who.c_str());
            return FMDB_DB_FAIL;
        }
        if (exist) {
            FMDB_TRACE(5, "%s group already exist, group name : %s", who.c_str(),
                       group.name.c_str());
            return face_.nameTaken;
        }
        long r = addBasicInfo(conn.ptr(), group);
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5, "%s, %s Failed, Rtn: %ld", who.c_str(), face_.addBasicInfoStep, r);
            return r;
        }
        r = addMapInfo(conn.ptr(), group.id, group.members);
        // FMDB_PARTLY_DONE counts as a failure too: with one of ten members refused, neither the
        // group nor the other nine are committed.
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5, "%s, %s Failed, Rtn: %ld", who.c_str(), face_.addMapInfo, r);
            return r;
        }
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

// Removes the member rows before the group row, both in one transaction. A group without members
// is accepted.
long GroupTable::delConfig(long id) const {
    const std::string who = label(face_.delConfig);
    GROUP_CONNECTION_GUARD(conn, face_);
    try {
        CTransGuard trans(conn.pooled());
        beginWrite(trans);
        long r = delRecord(conn.ptr(), face_.mapTable, id);
        if (!goesOn(r, true)) {
            FMDB_TRACE(5, "%s, %s(map table) Failed, Rtn: %ld", who.c_str(), face_.delRecord, r);
            return r;
        }
        r = delRecord(conn.ptr(), face_.basicTable, id);
        // Where the face allows a missing group row, the member delete is still committed, and the
        // caller gets FMDB_NO_RECORD_TO_DELETE from this step as the answer.
        if (!goesOn(r, face_.groupRowMayBeMissing)) {
            FMDB_TRACE(5, "%s, %s(basic table) Failed, Rtn: %ld", who.c_str(), face_.delRecord, r);
            return r;
        }
        trans.commit_tran();
        return r;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

long GroupTable::updateBasicInfo(const GroupRow& group, int mode) const {
    const std::string who = label(face_.updateBasicInfo);
    GROUP_CONNECTION_GUARD(conn, face_);
    // Has to come before updateColumns, which uses the mode as an array index without a check of
    // its own.
    if (mode < 1 || mode > face_.maxMode) {
        FMDB_TRACE(5, "%s update mode error,mode: %d", who.c_str(), mode);
        return FMDB_DB_FAIL;
    }
    // A change that leaves the name alone cannot clash with another group, so it runs as one
    // statement without the lock.
    if (!(mode & kModeName))
        return updateColumns(conn.ptr(), mode, group);
    try {
        // The name check holds until the rename is committed: else two
        // callers give two groups one name.
        CTransGuard trans(conn.pooled());
        beginWrite(trans);
        bool exist = false;
        // The face decides whether a group's present name counts as taken. With renameSkipsOwnRow
        // its own row is left out of the search and the update goes through; without it the same
        // call answers nameTaken.
        long r = face_.renameSkipsOwnRow
                     ? isSameNameOtherGroupExist(conn.ptr(), group.name, group.id, exist)
                     : isGroupExist(conn.ptr(), group.name, exist);
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5, "%s call %s failed !", who.c_str(), face_.renameCheck);
            return FMDB_DB_FAIL;
        }
        if (exist) {
            FMDB_TRACE(5, "%s group already exist, group name : %s", who.c_str(),
                       group.name.c_str());
            return face_.nameTaken;
        }
        r = updateColumns(conn.ptr(), mode, group);
        // An identifier without a row comes back as FMDB_NO_RECORD_TO_UPDATE and is passed on,
        // with nothing to commit.
        if (r == FMDB_SUCCESS)
            trans.commit_tran();
        return r;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

// Replaces the members by deleting all of them and inserting the new ones. If some inserts fail
// the call returns before the commit, so the former members are not given up for an incomplete
// set.
long GroupTable::updateMapInfo(const GroupRow& group) const {
    const std::string who = label(face_.updateMapInfo);
    GROUP_CONNECTION_GUARD(conn, face_);
    try {
        // Else another caller's delete misses the members this one inserts,
        // and the group keeps both sets.
        CTransGuard trans(conn.pooled());
        beginWrite(trans);
        // Finding nothing to delete is accepted, as the group may have had no members so far.
        long r = delRecord(conn.ptr(), face_.mapTable, group.id);
        if (!goesOn(r, true)) {
            FMDB_TRACE(5, "%s call %s fail,Rtn: %ld", who.c_str(), face_.updateMapDelStep, r);
            return r;
        }
        r = addMapInfo(conn.ptr(), group.id, group.members);
        if (r != FMDB_SUCCESS) {
            FMDB_TRACE(5, "%s call %s fail,Rtn: %ld", who.c_str(), face_.updateMapAddStep, r);
            return r;
        }
        trans.commit_tran();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

// The lock that write transactions of a family have in common. It is on the basic table even when
// only member rows change, because a writer that locked another table would not wait for the rest.
// The transaction is begun first, since the lock is held on its behalf until it ends.
void GroupTable::beginWrite(Tolvfmdb::CTransGuard& trans) const {
    trans.begin_tran();
    trans.lockTable(face_.basicTable);
}

long GroupTable::getMaxRuleID(long& id) const {
    // Member rows may outlive their group row: their identifier is taken too.
    long byGroups = id, byMembers = id;
    if (Tolvfmdb::CFMDBUtil::getMaxFieldValue(face_.basicTable, "ID", byGroups) != FMDB_SUCCESS ||
        Tolvfmdb::CFMDBUtil::getMaxFieldValue(face_.mapTable, "ID", byMembers) != FMDB_SUCCESS) {
        FMDB_TRACE(5, "%s, get Max GroupID Fail.", label("getMaxRuleID").c_str());
        return FMDB_DB_FAIL;
    }
    // Groups up to 12 and member rows up to 15 answer 15. id is written only here, so a failed
    // read leaves it alone.
    id = std::max(byGroups, byMembers);
    return FMDB_SUCCESS;
}

// Deletes the members and then the groups, in several statements but one transaction, so a failure
// in any chunk keeps all of them from being committed. count is the number of group rows only.
long GroupTable::batchDelGroupAttrs(const std::list<long>& ids, unsigned int& count) const {
    const std::string who = label("batchDelGroupAttrs");
    FMDB_FUNC_TRACE(who);
    GROUP_CONNECTION_GUARD(conn, face_);
    try {
        // Both texts name the column, as every term needs it: identifiers 4 and 9 give " ID = 4 or
        // ID = 9". The same conditions serve both tables.
        std::vector<std::string> conditions = Tolvfmdb::chunkedIdTexts(ids, " ID = ", " or ID = ");
        CTransGuard trans(conn.pooled());
        beginWrite(trans);
        unsigned int members = 0;
        // Without any condition this answers FMDB_DELETE_FAIL, which goesOn does not accept, so
        // the call ends before the basic table is reached.
        long r = batchDelRecords(conn.ptr(), face_.mapTable, conditions, members);
        if (!goesOn(r, true)) {
            FMDB_TRACE(5, "%s %s of map table failed. Rtn: %ld", who.c_str(), face_.batchDelRecords,
                       r);
            return r;
        }
        r = batchDelRecords(conn.ptr(), face_.basicTable, conditions, count);
        if (!goesOn(r, face_.groupRowMayBeMissing)) {
            FMDB_TRACE(5, "%s %s of basic table failed. Rtn: %ld", who.c_str(),
                       face_.batchDelRecords, r);
            return r;
        }
        trans.commit_tran();
        // The deletes are committed already; this only changes the answer. Five identifiers with
        // three group rows found give FMDB_PARTLY_DONE. An identifier listed twice counts twice in
        // ids but its row goes once, so that is reported as partly done too.
        if (count > 0 && count < ids.size()) {
            r = FMDB_PARTLY_DONE;
            FMDB_TRACE(5, "%s partly success. Rtn: %ld,expect count: %ld, success count :%u ",
                       who.c_str(), r, static_cast<long>(ids.size()), count);
        }
        return r;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

// exist is false after a failure as well, so it means something only together with FMDB_SUCCESS.
long GroupTable::isGroupIdExist(long id, bool& exist) const {
    const std::string who = label(face_.isGroupIdExist);
    FMDB_FUNC_TRACE(who);
    exist = false;
    GROUP_CONNECTION_GUARD(conn, face_);
    try {
        SAString sql;
        sql.Format("select * from %s where ID = :IDHolder", face_.basicTable.c_str());
        SACommand cmd(conn.ptr(), sql);
        cmd.Param("IDHolder").setAsLong(id);
        cmd.Execute();
        exist = cmd.isResultSet() && cmd.FetchNext();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

// count is written only on success and otherwise keeps the caller's value.
long GroupTable::getGroupCount(unsigned int& count) const {
    long n = 0;
    long r = CFMDBTools::getRecordCountOfTable(face_.basicTable, n, "");
    if (r == FMDB_SUCCESS)
        count = static_cast<unsigned int>(n);
    return r;
}

// The insert names no columns, so the order of the holders must be that of the table: identifier,
// owner, type where the family has one, name, remark, count.
long GroupTable::addBasicInfo(SAConnection* conn, const GroupRow& group) const {
    const std::string who = label(face_.addBasicInfo);
    FMDB_FUNC_TRACE(who);
    try {
        SAString sql;
        sql.Format(
            "insert into %s values(:IDHolder,:ownerHolder,%s:groupNameHolder,"
            ":remarkHolder,:CountHolder)",
            face_.basicTable.c_str(), face_.hasType ? ":typeHolder," : "");
        SACommand cmd(conn, sql);
        cmd.Param("IDHolder").setAsLong(group.id);
        cmd.Param("ownerHolder").setAsLong(group.owner);
        // The holder is in the text under the same condition, so the two tests have to change
        // together.
        if (face_.hasType)
            cmd.Param("typeHolder").setAsLong(group.type);
        cmd.Param("groupNameHolder").setAsString() = group.name;
        cmd.Param("remarkHolder").setAsString() = group.remark;
        cmd.Param("CountHolder").setAsLong(memberCount(group));
        cmd.Execute();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

// Inserts row by row and carries on after a row that fails, then tells by its code whether all,
// some or none went in. It neither commits nor undoes anything: a caller that wants all or nothing
// must not commit on FMDB_PARTLY_DONE, as addConfig and updateMapInfo do not.
long GroupTable::addMapInfo(SAConnection* conn, long id, const std::vector<long>& members) const {
    const std::string who = label(face_.addMapInfo);
    FMDB_FUNC_TRACE(who);
    // Without this an empty list would end below as "none inserted" and make a group without
    // members a failure.
    if (members.empty())
        return FMDB_SUCCESS;
    // members is one flat list in which this many values make up a row. With two holders, six
    // values are three rows.
    const size_t width = face_.memberParams.size();
    std::string values;
    // For group 12 and a single holder FDNIDHolder the text ends in "values(12, :FDNIDHolder)".
    // The identifier is the same for all rows and stands in the text; only the member values are
    // bound.
    for (const char* p : face_.memberParams) values += std::string(", :") + p;
    SAString sql;
    sql.Format("insert into %s values(%ld%s)", face_.mapTable.c_str(), id, values.c_str());
    SACommand cmd(conn, sql);
    long expected = static_cast<long>(members.size() / width), inserted = 0;
    // Stops at the last full row, so the index below stays within members. With a width of 2 and
    // seven values, three rows are sent, and the division above expects three as well.
    for (size_t at = 0; at + width <= members.size(); at += width) {
        try {
            for (size_t k = 0; k < width; ++k)
                cmd.ParamByIndex(static_cast<int>(k)).setAsLong(members[at + k]);
            cmd.Execute();
            ++inserted;
        } catch (SAException& e) {
            CFMDBTools::showDBErrMsg(e, who);
        }
    }
    if (inserted == 0) {
        FMDB_TRACE(5, "%s Inserter failed.Expect count: %ld", who.c_str(), expected);
        return FMDB_DB_FAIL;
    }
    if (inserted != expected) {
        FMDB_TRACE(5, "%s Inserter failed.Expect count: %ld,count:%ld", who.c_str(), expected,
                   inserted);
        return FMDB_PARTLY_DONE;
    }
    return FMDB_SUCCESS;
}

// Removes every row of the identifier: the group's row in the basic table, or all its members in
// the map table. Finding none has a code of its own, so that callers can accept it through goesOn.
long GroupTable::delRecord(SAConnection* conn, const std::string& table, long id) const {
    const std::string who = label(face_.delRecord);
    FMDB_FUNC_TRACE(who);
    try {
        SAString sql;
        sql.Format("delete from  %s  where ID=:IDHolder", table.c_str());
        SACommand cmd(conn, sql);
        cmd.Param("IDHolder").setAsLong(id);
        cmd.Execute();
        if (cmd.RowsAffected() <= 0) {
            FMDB_TRACE(5, "%s no record to delete.", who.c_str());
            return FMDB_NO_RECORD_TO_DELETE;
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(who, FMDB_DELETE_FAIL)
}

// Sends one delete for each condition and adds up the rows. The transaction is the caller's, so
// when a later chunk fails it is up to the caller not to commit the earlier ones.
long GroupTable::batchDelRecords(SAConnection* conn, const std::string& table,
                                 const std::vector<std::string>& conditions,
                                 unsigned int& count) const {
    const std::string who = label(face_.batchDelRecords);
    FMDB_FUNC_TRACE(who);
    count = 0;
    if (conditions.empty()) {
        // A delete without a condition is refused, sending nothing.
        FMDB_TRACE(5, "%s no condition, nothing sent.", who.c_str());
        return FMDB_DELETE_FAIL;
    }
    try {
        SACommand cmd(conn);
        long rows = 0;
        for (const std::string& condition : conditions) {
            SAString sql;
            sql.Format("delete from  %s  where %s", table.c_str(), condition.c_str());
            cmd.setCommandText(sql);
            cmd.Execute();
            // A negative answer counts as zero and cannot lower the sum of the other chunks.
            rows += std::max(0L, cmd.RowsAffected());
        }
        count = static_cast<unsigned int>(rows);
        if (rows <= 0) {
            FMDB_TRACE(5, "%s no record to delete. SQL", who.c_str());
            return FMDB_NO_RECORD_TO_DELETE;
        }
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        count = 0;
        CFMDBTools::showDBErrMsg(e, who);
        return FMDB_DELETE_FAIL;
    }
}

// Serves the name checks and queryGroupId. The statement has to contain GroupNameHolder, and must
// select ID when id is given.
long GroupTable::nameQuery(SAConnection* conn, const char* member, const std::string& sql,
                           const std::string& name, bool& exist, long* id) const {
    const std::string who = label(member);
    FMDB_FUNC_TRACE(who);
    exist = false;
    try {
        SACommand cmd(conn, sql);
        // The name is bound and not written into the text, so quotes in it cannot break the
        // statement.
        cmd.Param("GroupNameHolder").setAsString() = name;
        cmd.Execute();
        exist = cmd.isResultSet() && cmd.FetchNext();
        // For a mere check, finding no row is a valid answer, told through exist. A caller that
        // wants the identifier gets FMDB_DB_FAIL instead, and id stays untouched.
        if (id == nullptr)
            return FMDB_SUCCESS;
        if (!exist)
            return FMDB_DB_FAIL;
        *id = cmd.Field("ID").asLong();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

// Finds any group of this name, including the one a caller may be about to rename.
long GroupTable::isGroupExist(SAConnection* conn, const std::string& name, bool& exist) const {
    SAString sql;
    sql.Format("select * from %s where %s = :GroupNameHolder", face_.basicTable.c_str(),
               face_.nameColumn);
    return nameQuery(conn, "isGroupExist", sql, name, exist, nullptr);
}

// Leaves the group itself out: giving group 5 the name it already has finds nothing, while a group
// 6 of that name is found.
long GroupTable::isSameNameOtherGroupExist(SAConnection* conn, const std::string& name, long id,
                                           bool& exist) const {
    SAString sql;
    sql.Format("select * from %s where %s = :GroupNameHolder and ID != %ld",
               face_.basicTable.c_str(), face_.nameColumn, id);
    return nameQuery(conn, "isSameNameOtherGroupExist", sql, name, exist, nullptr);
}

long GroupTable::queryGroupId(SAConnection* conn, const std::string& name, long& id) const {
    SAString sql;
    sql.Format("select ID from %s where %s = :GroupNameHolder", face_.basicTable.c_str(),
               face_.nameColumn);
    bool found = false;
    return nameQuery(conn, "queryGroupId", sql, name, found, &id);
}

// Builds the column list from the bits of the mode. Mode 3 for object groups gives
// "ObjectGroupName = :GroupNameHolder, Remark = :RemarkHolder". The mode must lie between 1 and 7,
// as it picks the trace name from kUpdateMembers and 0 would leave nothing to set.
long GroupTable::updateColumns(SAConnection* conn, int mode, const GroupRow& group) const {
    const std::string who = label(kUpdateMembers[mode]);
    FMDB_FUNC_TRACE(who);
    try {
        std::string columns;
        // Puts the comma before each part except the first, so any combination of bits gives a
        // valid list.
        auto add = [&columns](const std::string& part) {
            columns += (columns.empty() ? "" : ", ") + part;
        };
        if (mode & kModeName)
            add(std::string(face_.nameColumn) + " = :GroupNameHolder");
        if (mode & kModeRemark)
            add("Remark = :RemarkHolder");
        if (mode & kModeCount)
            add(std::string(face_.countColumn) + "=:NameCountHolder");
        SAString sql;
        sql.Format("update %s set %s where ID=%ld", face_.basicTable.c_str(), columns.c_str(),
                   group.id);
        SACommand cmd(conn, sql);
        // These tests repeat those above, so that a holder is bound exactly when its part is in
        // the text.
        if (mode & kModeName)
            cmd.Param("GroupNameHolder").setAsString() = group.name;
        if (mode & kModeRemark)
            cmd.Param("RemarkHolder").setAsString() = group.remark;
        if (mode & kModeCount)
            cmd.Param("NameCountHolder").setAsLong(memberCount(group));
        cmd.Execute();
        // Has its own code, so that updateBasicInfo can tell it from success and does not commit.
        if (cmd.RowsAffected() <= 0) {
            FMDB_TRACE(5, "%s no record to update.", who.c_str());
            return FMDB_NO_RECORD_TO_UPDATE;
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(who, FMDB_DB_FAIL)
}

}  // namespace Tolvfm
