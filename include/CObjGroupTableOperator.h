// Object groups: named sets of managed objects (FDN identifiers), one row
// of tbl_group_infor per group and one row of tbl_group_object_map per
// object.
#ifndef ALARMDB_COBJGROUPTABLEOPERATOR_H_
#define ALARMDB_COBJGROUPTABLEOPERATOR_H_

#include <list>
#include <map>
#include <set>
#include <string>

#include "fmcommon/RuleTypes.h"

#pragma GCC visibility push(default)

class SAConnection;

namespace Tolvfm {

class CObjGroupTableOperator {
  public:
    enum UpdateMod {
        UPDATE_NAME = 1,
        UPDATE_REMARK = 2,
        UPDATE_NAME_REMARK = 3,
    };

    CObjGroupTableOperator() = default;
    CObjGroupTableOperator(const CObjGroupTableOperator&) = default;
    CObjGroupTableOperator& operator=(const CObjGroupTableOperator&) = default;
    virtual ~CObjGroupTableOperator() = default;

    // 33320 when a group has the name.
    long addObjGroupConfig(const ObjectGroupAttr_t& group);
    // Without a group row: 33042, and nothing is deleted.
    long delObjGroupConfig(const ObjectGroupAttr_t& group);
    // A rename to any stored name, the group's own included: 33320.
    long updateObjGroupBasicInfor(const ObjectGroupAttr_t& group, UpdateMod mode);
    // Replaces the member rows; ObjectCount stays.
    long updateObjGroupMapInfor(const ObjectGroupAttr_t& group);
    // The highest group identifier in use, by group or member rows.
    long getMaxRuleID(long& id) const;
    // count: group rows deleted; 33001 when fewer than listed; 33042 (nothing
    // deleted) when none of them exists.
    long batchDelGroupAttrs(const std::list<long>& ids, unsigned int& count);
    long isObjGroupExist(const ObjectGroupAttr_t& group, bool& exist) const;
    // Every group with its members (the identifiers are not used to filter).
    long queryObjGroups(const std::list<long>& ids, std::map<long, ObjectGroupAttr_t>& groups);
    long getFDNListByGroupId(const long& id, std::list<long>& fdnIds) const;
    // Removes the objects from every group; groupIds gets the group of each
    // member row removed. Deletes nothing when the groups cannot be read.
    long delByNE(const std::set<long>& fdnIds, std::list<long>& groupIds) const;
    static long getObjGroupCount(unsigned int& count);

  private:
    long addObjGroupBasicInfor(SAConnection* conn, const ObjectGroupAttr_t& group);
    long addObjGroupMapInfor(SAConnection* conn, long id, const std::list<long>& fdnIds);
    long delObjGroupRecord(SAConnection* conn, const std::string& table, long id);
    long batchDelObjGroupRecords(SAConnection* conn, const std::string& table,
                                 const std::string& condition, unsigned int& count);
    long isGroupExist(SAConnection* conn, const std::string& name, bool& exist) const;
    long queryGroupId(SAConnection* conn, const std::string& name, long& id);
    long updateGroupName(SAConnection* conn, const long& id, std::string name);
    long updateGroupRemark(SAConnection* conn, const long& id, std::string remark);
    long updateGroupNameAndRemark(SAConnection* conn, const long& id, std::string name,
                                  std::string remark);
    long queryGroupIdByFDN(const std::set<long>& fdnIds, std::list<long>& groupIds) const;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // ALARMDB_COBJGROUPTABLEOPERATOR_H_
