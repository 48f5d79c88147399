// The one implementation behind the alarm-name group and object group
// operators. A group is a row of a basic table and one row per member in a
// map table; the twins differ only in the data of their GroupTableFace.
#ifndef ALARMDB_RULES_GROUPTABLE_H_
#define ALARMDB_RULES_GROUPTABLE_H_

#include <list>
#include <string>
#include <vector>

#include "common/FMDBFrame.h"

// The connection guard of the group operators: the thread limit counts per
// twin (its source) and call site; no connection ends the call with 33002.
#define GROUP_CONNECTION_GUARD(conn, face)                                       \
    Tolvfmdb::FMDBConnectionGuard conn((face).limitSource, __LINE__,             \
                                       Tolvfmdb::FMDBGuardForm::Plain, nullptr); \
    if (!conn.ok())                                                              \
    return FMDB_DB_FAIL

namespace Tolvfm {

struct GroupTableFace {
    const char* cls;          // label prefix: "<cls>::<member>"
    const char* limitSource;  // thread-limit source, one per twin
    const std::string& basicTable;
    const std::string& mapTable;
    const char* nameColumn;
    bool hasType;                           // the basic row has a Type column after Owner
    const char* countColumn;                // set by update modes 4 to 7; null when none
    std::vector<const char*> memberParams;  // values of one member row after ID
    long nameTaken;
    int maxMode;
    bool renameSkipsOwnRow;     // else a rename to the group's own name is refused
    bool groupRowMayBeMissing;  // the deletes' group step accepts 33042 and commits
    // Member names, for labels and traces.
    const char* addConfig;
    const char* delConfig;
    const char* updateBasicInfo;
    const char* updateMapInfo;
    const char* addBasicInfo;
    const char* addMapInfo;
    const char* delRecord;
    const char* batchDelRecords;
    const char* renameCheck;
    const char* isGroupIdExist;
    // Step names as the traces spell them.
    const char* addBasicInfoStep;
    const char* updateMapDelStep;
    const char* updateMapAddStep;
};

// A group as the tables hold it; members flattened, one value per member
// parameter of the face.
struct GroupRow {
    long id = 0;
    long owner = 0;
    long type = 0;
    std::string name;
    std::string remark;
    std::vector<long> members;
};

// A row for the name and remark members of the update family.
inline GroupRow renamedRow(long id, std::string name, std::string remark) {
    GroupRow row;
    row.id = id;
    row.name = std::move(name);
    row.remark = std::move(remark);
    return row;
}

class GroupTable {
  public:
    explicit GroupTable(const GroupTableFace& face) : face_(face) {}

    long addConfig(const GroupRow& group) const;
    long delConfig(long id) const;
    long updateBasicInfo(const GroupRow& group, int mode) const;
    long updateMapInfo(const GroupRow& group) const;
    long getMaxRuleID(long& id) const;
    long batchDelGroupAttrs(const std::list<long>& ids, unsigned int& count) const;
    long isGroupIdExist(long id, bool& exist) const;
    long getGroupCount(unsigned int& count) const;

    // Begins the transaction of a write of the family and locks its basic
    // table. Every write transaction of the family starts so: they run one
    // at a time across processes, each seeing what the one before it
    // committed (the names it checks, the members it replaces), and none
    // holds rows that another one waits for. Throws SAException.
    void beginWrite(Tolvfmdb::CTransGuard& trans) const;

    // On the caller's connection.
    long addBasicInfo(SAConnection* conn, const GroupRow& group) const;
    long addMapInfo(SAConnection* conn, long id, const std::vector<long>& members) const;
    long delRecord(SAConnection* conn, const std::string& table, long id) const;
    long batchDelRecords(SAConnection* conn, const std::string& table,
                         const std::vector<std::string>& conditions, unsigned int& count) const;
    long isGroupExist(SAConnection* conn, const std::string& name, bool& exist) const;
    long isSameNameOtherGroupExist(SAConnection* conn, const std::string& name, long id,
                                   bool& exist) const;
    long queryGroupId(SAConnection* conn, const std::string& name, long& id) const;
    // The update family: the columns of the mode's bits (1 name, 2 remark,
    // 4 member count).
    long updateColumns(SAConnection* conn, int mode, const GroupRow& group) const;

    const GroupTableFace& face() const { return face_; }
    std::string label(const char* member) const { return std::string(face_.cls) + "::" + member; }

  private:
    long memberCount(const GroupRow& group) const {
        return static_cast<long>(group.members.size() / face_.memberParams.size());
    }
    long nameQuery(SAConnection* conn, const char* member, const std::string& sql,
                   const std::string& name, bool& exist, long* id) const;

    const GroupTableFace& face_;
};

}  // namespace Tolvfm

#endif  // ALARMDB_RULES_GROUPTABLE_H_
