// The process-wide store of function-rule relations: which rules belong to
// which function (kind of rule set), each with a description.
#ifndef ALARMDB_CFUNCRULERELATIONMGR_H_
#define ALARMDB_CFUNCRULERELATIONMGR_H_

#include <ace/Thread_Mutex.h>

#include <atomic>
#include <list>
#include <map>
#include <string>

#include "fmcommon/RuleTypes.h"

#pragma GCC visibility push(default)

class SAConnection;

namespace Tolvfmdb {

class CFuncRuleRelationMgr {
  public:
    static CFuncRuleRelationMgr* instance();
    // Only at shut-down: no other thread may still use the instance.
    static void destroy();

    CFuncRuleRelationMgr(const CFuncRuleRelationMgr&) = default;
    CFuncRuleRelationMgr& operator=(const CFuncRuleRelationMgr&) = default;

    // Inserts in list order and stops at the first failure (33002).
    long addRecord(std::list<Tolvfm::FuncRuleRelation_t>& relations);
    // The Ex members run on the caller's connection, inside the caller's
    // transaction if any: they never begin, commit or roll back.
    long addRecordEx(SAConnection* conn, const std::list<Tolvfm::FuncRuleRelation_t>& relations);
    long addRecordEx(SAConnection* conn, const Tolvfm::FuncRuleRelation_t& relation);
    // Deletes the rows of the given (FuncName, RuleID) pairs; rows not found
    // are only traced.
    long delRecord(std::list<Tolvfm::FuncRuleRelation_t>& relations);
    long delRecordEx(SAConnection* conn, const std::list<Tolvfm::FuncRuleRelation_t>& relations);
    long delRecordEx(SAConnection* conn, const Tolvfm::FuncRuleRelation_t& relation);
    // The relation's description ("" when there is none); RuleID and FuncName
    // of the out record are the arguments.
    long queryRecordByRuleID(const std::string& funcName, long ruleId,
                             Tolvfm::FuncRuleRelation_t& relation);
    // Adds (rule, description) of the function's rows; entries already in the
    // map keep their value.
    long queryRecordByFuncName(const std::string& funcName,
                               std::map<long, std::string>& descriptions);

  private:
    CFuncRuleRelationMgr();
    ~CFuncRuleRelationMgr();

    static std::atomic<CFuncRuleRelationMgr*> m_pInstance;
    static ACE_Thread_Mutex m_instMutex;

    std::string m_tableName;
};

}  // namespace Tolvfmdb

#pragma GCC visibility pop

#endif  // ALARMDB_CFUNCRULERELATIONMGR_H_
