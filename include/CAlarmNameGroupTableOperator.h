// Alarm-name groups: named sets of alarm keys, one row of
// tbl_alarm_name_grp per group and one row of tbl_alarm_name_map per key.
#ifndef ALARMDB_CALARMNAMEGROUPTABLEOPERATOR_H_
#define ALARMDB_CALARMNAMEGROUPTABLEOPERATOR_H_

#include <list>
#include <map>
#include <string>

#include "fmcommon/RuleTypes.h"

#pragma GCC visibility push(default)

class SAConnection;

namespace Tolvfm {

class CAlarmNameGroupTableOperator {
  public:
    // Bits: 1 the name, 2 the remark, 4 the member count (NameCount).
    enum UpdateMod {
        UPDATE_NAME = 1,
        UPDATE_REMARK = 2,
        UPDATE_NAME_REMARK = 3,
        UPDATE_COUNT = 4,
        UPDATE_NAME_COUNT = 5,
        UPDATE_REMARK_COUNT = 6,
        UPDATE_ALL = 7,
    };

    CAlarmNameGroupTableOperator() = default;
    CAlarmNameGroupTableOperator(const CAlarmNameGroupTableOperator&) = default;
    CAlarmNameGroupTableOperator& operator=(const CAlarmNameGroupTableOperator&) = default;
    virtual ~CAlarmNameGroupTableOperator() = default;

    // 33328 when another group has the name.
    long addNameGroupConfig(const AlarmNameGroupAttr_t& group);
    // 33042 when there was no group row (its member rows are deleted).
    long delNameGroupConfig(const AlarmNameGroupAttr_t& group);
    // A rename to a name that another group has: 33328.
    long updateNameGroupBasicInfo(const AlarmNameGroupAttr_t& group, UpdateMod mode);
    // Replaces the member rows; NameCount stays.
    long updateNameGroupMapInfo(const AlarmNameGroupAttr_t& group);
    // The highest group identifier in use, by group or member rows.
    long getMaxRuleID(long& id) const;
    // count: group rows deleted; 33001 when fewer than listed, 33042 when none.
    long batchDelGroupAttrs(const std::list<long>& ids, unsigned int& count);
    long isNameGroupExist(const AlarmNameGroupAttr_t& group, bool& exist) const;
    long getAlarmInfoListByID(const long& id, std::list<AlarmInfo_t>& alarms);
    static long getNameGroupCount(unsigned int& count);
    // Every group with its member keys; the map is cleared first.
    static long getAllAlarmNameGroups(std::map<long, AlarmNameGroupAttr_t>& groups);

  private:
    long addNameGroupBasicInfo(SAConnection* conn, const AlarmNameGroupAttr_t& group);
    long addNameGroupMapInfo(SAConnection* conn, long id, const std::list<AlarmInfo_t>& alarms);
    long delNameGroupRecord(SAConnection* conn, const std::string& table, long id);
    long batchDelNameGroupRecords(SAConnection* conn, const std::string& table,
                                  const std::string& condition, unsigned int& count);
    long isGroupExist(SAConnection* conn, const std::string& name, bool& exist) const;
    long isSameNameOtherGroupExist(SAConnection* conn, const std::string& name, long id,
                                   bool& exist) const;
    long queryGroupId(SAConnection* conn, const std::string& name, long& id);
    long updateGroupName(SAConnection* conn, const long& id, std::string name);
    long updateGroupRemark(SAConnection* conn, const long& id, std::string remark);
    long updateGroupNameAndRemark(SAConnection* conn, const long& id, std::string name,
                                  std::string remark);
    long updateGroupMap(SAConnection* conn, const AlarmNameGroupAttr_t& group);
    long updateGroupNameMap(SAConnection* conn, const AlarmNameGroupAttr_t& group);
    long updateGroupRemarkMap(SAConnection* conn, const AlarmNameGroupAttr_t& group);
    long updateGroupAll(SAConnection* conn, const AlarmNameGroupAttr_t& group);
    static long getAlarmNamesByID(SAConnection* conn, std::map<long, AlarmNameGroupAttr_t>& groups);
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // ALARMDB_CALARMNAMEGROUPTABLEOPERATOR_H_
