// The names of the work tables of bulk updates: "<tmpdb>..<table>" in the
// second dialect when the temporary database is configured, the base name
// otherwise. Each table is created on the first request of its name.
#ifndef ALARMDB_CFMTEMPTABLENAMES_H_
#define ALARMDB_CFMTEMPTABLENAMES_H_

#include <ace/Thread_Mutex.h>

#include <functional>
#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

class CFMTempTableNames {
  public:
    // Each gives the full name of its work table, creating the table first
    // when this process has not yet seen it exist.
    static void getAlmLogTmpTableForClear(std::string& name);
    static void getAlmLogTmpTableForChange(std::string& name);
    static void getAlmLogTmpTableForAck(std::string& name);
    static void getAlmExpTmpTblForUpdate(std::string& name);
    static void getAlmLogTmpTableForDel(std::string& name);
    static void getTmpTableForDump(std::string& name);
    static void getTmpTableForFDNIDUpdate(std::string& name);
    static void getCurAlmTmpTableForDel(std::string& name);

    // For callers that share a work table's rows; the library never takes them.
    static ACE_Thread_Mutex m_MutexForLogDel;
    static ACE_Thread_Mutex m_MutexForAlmClear;
    static ACE_Thread_Mutex m_MutexForDumpDel;
    static ACE_Thread_Mutex m_MutexForCurAlmDel;
    static ACE_Thread_Mutex m_MutexForAlmAck;
    static ACE_Thread_Mutex m_MutexForAlmChange;

    // Holds no data of its own: assignment copies nothing.
    CFMTempTableNames& operator=(const CFMTempTableNames&) { return *this; }

  private:
    // Reads the temporary database's name into an empty argument.
    static void getSchemaName(std::string& schema);
    static void createTmpTableForDump(std::string& name);
    // Names the table into cache unless cached already; create makes the
    // table under its full name and tells whether it exists.
    static void nameWorkTable(std::string& cache, const std::string& baseName,
                              const std::function<bool(const std::string&)>& create,
                              std::string& name);
    // nameWorkTable over the work-table row of a CFMDBInit creator.
    static void nameListed(std::string& cache, const char* creator, std::string& name);

    static std::string m_strAlmLogTmpForClear;
    static std::string m_strAlmLogTmpForChange;
    static std::string m_strAlmLogTmpForAck;
    static std::string m_strAlmExpTmpForUpg;
    static std::string m_strAlmLogTmpForDel;
    static std::string m_strTblForDumpDel;
    static std::string m_strTblFDNIDUpdate;
    static std::string m_strCurAlmTmpTableForDel;
    static std::string m_strSchemaName;
    // Serialises naming and creation (and the reads of the texts above).
    static ACE_Thread_Mutex m_mutexFirstUse;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // ALARMDB_CFMTEMPTABLENAMES_H_
