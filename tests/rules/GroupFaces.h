// Test support of the two group operators: one adapter per twin, so that one
// suite runs over both, with the results where the twins differ.
#ifndef ALARMDB_TESTS_RULES_GROUPFACES_H_
#define ALARMDB_TESTS_RULES_GROUPFACES_H_

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "CAlarmNameGroupTableOperator.h"
#include "CObjGroupTableOperator.h"
#include "FMDBResultCode.h"

namespace rulestest {

// A group as the tests give it: member m stands for the alarm key (m, m + 1)
// or the FDN identifier m.
struct TestGroup {
    long id = 0;
    std::string name;
    std::string remark;
    std::vector<long> members;
};

// What differs between the twins, as data.
struct FaceTraits {
    // The twins fill this struct by position, so a field added or moved here must be added or
    // moved in both initializer lists.
    const char* name;
    const char* basicTable;
    const char* mapTable;
    const char* nameColumn;
    // The result code for a name that is already in use; each twin has its own.
    long nameTaken;
    // The highest update mode of the twin: 7 for alarm-name groups, 3 for object groups. update
    // casts its int without a check, so a suite has to stop at this value.
    int maxMode;
    long renameToOwnName;      // result of mode 1 with the group's current name
    bool deleteNeedsGroupRow;  // a delete without group row keeps the member rows
    const char* countColumn;   // written by the add (and modes 4 to 7 where they exist)
};

// A suite holds a GroupFace and reads traits() for the table names and expected codes, so one test
// body serves both twins. The long results are the operators' own codes, passed on unchanged, and
// the operators' types stay inside the two adapters.
class GroupFace {
  public:
    // Virtual, so that an adapter can be deleted through a GroupFace pointer.
    virtual ~GroupFace() = default;
    virtual const FaceTraits& traits() const = 0;
    virtual long add(const TestGroup& g) = 0;
    virtual long del(long id) = 0;
    virtual long update(const TestGroup& g, int mode) = 0;
    virtual long replaceMembers(const TestGroup& g) = 0;
    virtual long maxId(long& id) = 0;
    virtual long batchDel(const std::list<long>& ids, unsigned int& count) = 0;
    virtual long exists(long id, bool& exist) = 0;
    virtual long groupCount(unsigned int& count) = 0;
    // The members of every group, by the twin's full read.
    virtual long readAll(std::map<long, std::vector<long>>& members) = 0;
    // The members of one group, by the twin's own read.
    virtual long readMembers(long id, std::vector<long>& members) = 0;
};

// Each call builds a fresh record from the TestGroup and hands it to the one operator held in op_;
// the adapter keeps no group itself. What a test reads back therefore comes from the operator, not
// from something remembered here.
class NameGroupFace : public GroupFace {
  public:
    const FaceTraits& traits() const override {
        // A local static lives until the program ends, so the returned reference stays valid even
        // after the adapter is gone.
        static const FaceTraits t = {"alarm-name groups",
                                     "tbl_alarm_name_grp",
                                     "tbl_alarm_name_map",
                                     "GroupName",
                                     FMDB_NAME_GROUP_EXISTS,
                                     7,
                                     FMDB_SUCCESS,
                                     false,
                                     "NameCount"};
        return t;
    }
    // Owner and type are fixed because TestGroup has no place for them.
    static Tolvfm::AlarmNameGroupAttr_t record(const TestGroup& g) {
        Tolvfm::AlarmNameGroupAttr_t r;
        r.id = g.id;
        r.owner = 1;
        r.type = 2;
        r.groupName = g.name;
        r.remark = g.remark;
        // The alarm identifier is made one larger than its group identifier, so member 5 becomes
        // (5, 6). Two equal numbers would hide a swap of the two columns.
        for (long m : g.members) r.alarmInfos.emplace_back(m, m + 1);
        return r;
    }
    long add(const TestGroup& g) override { return op_.addNameGroupConfig(record(g)); }
    // Only the id is filled in; name, remark and members are empty, so the delete has to work from
    // the id alone.
    long del(long id) override { return op_.delNameGroupConfig(record(TestGroup{id, "", "", {}})); }
    long update(const TestGroup& g, int mode) override {
        return op_.updateNameGroupBasicInfo(
            record(g), static_cast<Tolvfm::CAlarmNameGroupTableOperator::UpdateMod>(mode));
    }
    long replaceMembers(const TestGroup& g) override {
        return op_.updateNameGroupMapInfo(record(g));
    }
    long maxId(long& id) override { return op_.getMaxRuleID(id); }
    long batchDel(const std::list<long>& ids, unsigned int& count) override {
        return op_.batchDelGroupAttrs(ids, count);
    }
    long exists(long id, bool& exist) override {
        return op_.isNameGroupExist(record(TestGroup{id, "", "", {}}), exist);
    }
    long groupCount(unsigned int& count) override {
        return Tolvfm::CAlarmNameGroupTableOperator::getNameGroupCount(count);
    }
    // Turns the pairs back into member numbers and checks them: (5, 6) gives 5, while (6, 5) or
    // (5, 9) gives -1, which fails a comparison with the expected members. It must keep to the
    // same rule as record.
    static std::vector<long> membersOf(const std::list<Tolvfm::AlarmInfo_t>& alarms) {
        std::vector<long> members;
        for (const auto& a : alarms) members.push_back(a.alarmId == a.groupId + 1 ? a.groupId : -1);
        return members;
    }
    long readAll(std::map<long, std::vector<long>>& members) override {
        std::map<long, Tolvfm::AlarmNameGroupAttr_t> groups;
        long r = Tolvfm::CAlarmNameGroupTableOperator::getAllAlarmNameGroups(groups);
        // The entries are written into the caller's map without clearing it, so a test should pass
        // an empty map. A group without members still gets an entry, with an empty list.
        for (const auto& g : groups) members[g.first] = membersOf(g.second.alarmInfos);
        return r;
    }
    long readMembers(long id, std::vector<long>& members) override {
        std::list<Tolvfm::AlarmInfo_t> alarms;
        long r = op_.getAlarmInfoListByID(id, alarms);
        // Replaces whatever the caller's vector held, also when the read fails; the result code
        // has to be looked at as well.
        members = membersOf(alarms);
        return r;
    }

  private:
    Tolvfm::CAlarmNameGroupTableOperator op_;
};

// The same adapter for the other twin. A member here is a single identifier, so it is copied both
// ways and needs no pair check like membersOf.
class ObjGroupFace : public GroupFace {
  public:
    const FaceTraits& traits() const override {
        // Two of these values change what a suite expects: updating a group with its own current
        // name gives FMDB_OBJ_GROUP_EXISTS instead of success, and a delete that finds no group
        // row leaves the member rows in place.
        static const FaceTraits t = {"object groups",        "tbl_group_infor",
                                     "tbl_group_object_map", "ObjectGroupName",
                                     FMDB_OBJ_GROUP_EXISTS,  3,
                                     FMDB_OBJ_GROUP_EXISTS,  true,
                                     "ObjectCount"};
        return t;
    }
    // This record gets no type, unlike that of the alarm-name groups. The members go over in the
    // order given, duplicates included.
    static Tolvfm::ObjectGroupAttr_t record(const TestGroup& g) {
        Tolvfm::ObjectGroupAttr_t r;
        r.id = g.id;
        r.owner = 1;
        r.groupName = g.name;
        r.remark = g.remark;
        r.fdnIds.assign(g.members.begin(), g.members.end());
        return r;
    }
    long add(const TestGroup& g) override { return op_.addObjGroupConfig(record(g)); }
    long del(long id) override { return op_.delObjGroupConfig(record(TestGroup{id, "", "", {}})); }
    long update(const TestGroup& g, int mode) override {
        return op_.updateObjGroupBasicInfor(
            record(g), static_cast<Tolvfm::CObjGroupTableOperator::UpdateMod>(mode));
    }
    long replaceMembers(const TestGroup& g) override {
        return op_.updateObjGroupMapInfor(record(g));
    }
    long maxId(long& id) override { return op_.getMaxRuleID(id); }
    long batchDel(const std::list<long>& ids, unsigned int& count) override {
        return op_.batchDelGroupAttrs(ids, count);
    }
    long exists(long id, bool& exist) override {
        return op_.isObjGroupExist(record(TestGroup{id, "", "", {}}), exist);
    }
    long groupCount(unsigned int& count) override {
        return Tolvfm::CObjGroupTableOperator::getObjGroupCount(count);
    }
    long readAll(std::map<long, std::vector<long>>& members) override {
        std::map<long, Tolvfm::ObjectGroupAttr_t> groups;
        // The empty first argument sets no restriction, which makes this query the full read.
        long r = op_.queryObjGroups({}, groups);
        for (const auto& g : groups)
            members[g.first].assign(g.second.fdnIds.begin(), g.second.fdnIds.end());
        return r;
    }
    long readMembers(long id, std::vector<long>& members) override {
        std::list<long> fdns;
        long r = op_.getFDNListByGroupId(id, fdns);
        // Keeps the order in which the operator returned them; a test that does not care about
        // order has to sort.
        members.assign(fdns.begin(), fdns.end());
        return r;
    }

  private:
    Tolvfm::CObjGroupTableOperator op_;
};

}  // namespace rulestest

#endif  // ALARMDB_TESTS_RULES_GROUPFACES_H_
