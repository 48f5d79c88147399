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
    // Binds every record as one batch row (EndRow after each). The FDN texts
    // are resolved first, as ResolveFdnIds does (throws SAException likewise).
    void SetCmdValues(const Tolvfm::AlmRecordPtrList& records, const std::string& table,
                      SACommand& cmd);
    // Binds one record without ending a row.
    void SetCmdValues(const Tolvfm::AlmRecord_t& record, const std::string& table, SACommand& cmd);
    // The same, the FDN identifier columns bound from fdnIds as ResolveFdnIds
    // gave them for these records, without looking the texts up again.
    void SetCmdValues(const Tolvfm::AlmRecordPtrList& records, const std::string& table,
                      SACommand& cmd, const std::vector<long>& fdnIds);
    void SetCmdValues(const Tolvfm::AlmRecord_t& record, const std::string& table, SACommand& cmd,
                      const std::vector<long>& fdnIds);
    // Appends the table's parameter list and closing parenthesis.
    void GetColInsertStr(const std::string& table, std::string& sql);
    // Has the FDN manager read or number, as one set, the FDN texts that the
    // table's identifier columns take from the records, and gives their
    // identifiers: for each record in order, one per identifier column in
    // column order. Writers call it before they take their connection, and
    // bind with what it gave; throws SAException when the FDN map cannot be
    // reached (no identifier is then given).
    void ResolveFdnIds(const Tolvfm::AlmRecordPtrList& records, const std::string& table,
                       std::vector<long>& fdnIds);
    void ResolveFdnIds(const Tolvfm::AlmRecord_t& record, const std::string& table,
                       std::vector<long>& fdnIds);
    // The same, only bringing the identifiers into the FDN manager's cache.
    void ResolveFdnIds(const Tolvfm::AlmRecordPtrList& records, const std::string& table);
    void ResolveFdnIds(const Tolvfm::AlmRecord_t& record, const std::string& table);

    static std::atomic<CAlmDBProviderMgr*> m_instance;
    static ACE_Thread_Mutex m_mtxInstance;

  private:
    CAlmDBProviderMgr() = default;
    ~CAlmDBProviderMgr() = default;

    typedef std::list<CAlmDBValueProvider*> TableProviders;
    // The table's providers; null (traced under label) when it has none.
    const TableProviders* providersOf(const std::string& table, const char* label) const;

    bool m_isOracle = false;
    std::map<std::string, TableProviders> m_providers;
    std::map<std::string, std::string> m_insertTexts;
    // Per table, the fields whose columns hold FDN identifiers, in column
    // order, and for each provider position the field's place among them
    // (-1 for a column of another kind).
    struct FdnColumns {
        std::vector<const AlmFieldAccess*> fields;
        std::vector<int> placeOfPosition;
    };
    std::map<std::string, FdnColumns> m_fdnColumns;
};

#pragma GCC visibility pop

#endif  // ALARMDB_CALMDBPROVIDERMGR_H_
