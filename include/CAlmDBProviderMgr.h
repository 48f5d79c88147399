// Per alarm table, the value providers (one per column, in field-list order)
// and the parameter text of the insert statement; binds records into
// insert commands.
#ifndef ALARMDB_CALMDBPROVIDERMGR_H_
#define ALARMDB_CALMDBPROVIDERMGR_H_

#include <ace/Thread_Mutex.h>

#include <atomic>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "FMSmartPoint.h"

#pragma GCC visibility push(default)

class SACommand;
class CAlmDBValueProvider;
struct AlmFieldAccess;

class CAlmDBProviderMgr {
  public:
    static CAlmDBProviderMgr* instance();
    // Releases every provider and the instance.
    static void Destroy();

    CAlmDBProviderMgr(const CAlmDBProviderMgr&) = default;
    CAlmDBProviderMgr& operator=(const CAlmDBProviderMgr&) = default;

    // Releases every provider and empties the provider map.
    void CleanUp();
    // Builds the providers and insert text of each table; a table listed
    // twice is built once. A second call releases the providers of the first
    // before building anew.
    void Initialize(const std::list<std::string>& tables);
    // Binds every record as one batch row (EndRow after each).
    void SetCmdValues(const Tolvfm::AlmRecordPtrList& records, const std::string& table,
                      SACommand& cmd);
    // Binds one record without ending a row.
    void SetCmdValues(const Tolvfm::AlmRecord_t& record, const std::string& table, SACommand& cmd);
    // Appends the table's parameter list and closing parenthesis.
    void GetColInsertStr(const std::string& table, std::string& sql);
    // Has the FDN manager read or number the FDN texts that the table's
    // identifier columns take from the records. Writers call it before they
    // take their connection, so that binding finds every identifier cached;
    // throws SAException when the FDN map cannot be reached.
    void ResolveFdnIds(const Tolvfm::AlmRecordPtrList& records, const std::string& table);
    void ResolveFdnIds(const Tolvfm::AlmRecord_t& record, const std::string& table);

    static std::atomic<CAlmDBProviderMgr*> m_instance;
    static ACE_Thread_Mutex m_mtxInstance;

  private:
    CAlmDBProviderMgr() = default;
    ~CAlmDBProviderMgr() = default;

    bool m_isOracle = false;
    std::map<std::string, std::list<CAlmDBValueProvider*>> m_providers;
    std::map<std::string, std::string> m_insertTexts;
    // Per table, the fields whose columns hold FDN identifiers.
    std::map<std::string, std::vector<const AlmFieldAccess*>> m_fdnFields;
};

#pragma GCC visibility pop

#endif  // ALARMDB_CALMDBPROVIDERMGR_H_
