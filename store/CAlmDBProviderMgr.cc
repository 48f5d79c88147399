// The registry of value providers and insert texts per alarm table.
#include "CAlmDBProviderMgr.h"

#include <ace/Guard_T.h>

#include <iterator>

#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldManager.h"
#include "common/FMDBFrame.h"
#include "common/FMDBSingleton.h"
#include "fieldprop/QNFMAlarmFieldProp.h"
#include "fmcommon/CFdnManager.h"
#include "fmcommon/FMStringUtils.h"
#include "store/AlmDBValueProvider.h"

// Prepares, per alarm table, an ordered list of value providers and the parameter text that
// belongs to it, then uses them to fill insert commands from alarm records. Initialize builds both
// from the table's field list; GetColInsertStr hands out the text and SetCmdValues binds values in
// the same order, so parameter n always belongs to provider n. ResolveFdnIds gathers the FDN texts
// of the records for one joint lookup. The lookups take no lock on the maps, so Initialize has to
// finish before they are used.
std::atomic<CAlmDBProviderMgr*> CAlmDBProviderMgr::m_instance{nullptr};
ACE_Thread_Mutex CAlmDBProviderMgr::m_mtxInstance;

CAlmDBProviderMgr* CAlmDBProviderMgr::instance() {
    return Tolvfmdb::fmdbSingletonInstance(m_instance, m_mtxInstance,
                                           [] { return new CAlmDBProviderMgr(); });
}

void CAlmDBProviderMgr::Destroy() {
    Tolvfmdb::fmdbSingletonDestroy(m_instance, m_mtxInstance, [](CAlmDBProviderMgr* mgr) {
        mgr->CleanUp();
        delete mgr;
    });
}

// Deletes the providers, which this object owns through raw pointers. The entries in m_fdnFields
// point into the static field access table and are only forgotten, not deleted. The insert texts
// stay; Initialize clears them itself.
void CAlmDBProviderMgr::CleanUp() {
    for (auto& entry : m_providers) {
        for (CAlmDBValueProvider* provider : entry.second) delete provider;
        entry.second.clear();
    }
    m_providers.clear();
    m_fdnFields.clear();
}

void CAlmDBProviderMgr::Initialize(const std::list<std::string>& tables) {
    int dbType = Tolvfmdb::CDBMaintain::instance()->getDBType();
    // A second call must not leak the providers of the first, nor keep an
    // insert text that no longer matches the rebuilt providers.
    CleanUp();
    m_insertTexts.clear();
    FMDB_TRACE(5, "CAlmDBProviderMgr::Initialize, database type:%d", dbType);
    m_isOracle = (dbType == 2);
    for (const std::string& table : tables) {
        FMDB_TRACE(2, "CAlmDBProviderMgr::Initialize,  table name  is %s", table.c_str());
        // A name listed again was built in full already; building it twice
        // would bind more values than its insert text has parameters.
        if (m_insertTexts.count(table) != 0)
            continue;
        QNFMAlarmLogFieldManager* manager =
            QNFMAlarmExtFieldResource::getAlarmLogFieldManager(table);
        if (manager == nullptr) {
            FMDB_TRACE(
                5, "CAlmDBProviderMgr::Initialize, QNFMAlarmLogFieldManager is null, table name:%s",
                table.c_str());
            return;
        }
        std::list<QNFMAlarmFieldProp*> props;
        manager->getFieldList(props);
        // Creates the map entry even if no field gets a provider, so a later lookup finds an empty
        // list.
        std::list<CAlmDBValueProvider*>& providers = m_providers[table];
        for (const QNFMAlarmFieldProp* prop : props) {
            if (prop == nullptr) {
                FMDB_TRACE(5, "CAlmDBProviderMgr::Initialize, prop is null");
                return;
            }
            std::string dbName = prop->getDbName();
            // Oracle keeps unquoted identifiers in upper case.
            if (m_isOracle)
                dbName = Tolvfm::makeUpper(dbName);
            CAlmDBValueProvider* provider = createAlmDBValueProvider(*prop, dbName);
            if (provider == nullptr) {
                FMDB_TRACE(5,
                           "CAlmDBProviderMgr::Initialize, can not find provider, file name: %s, "
                           "dbFieldName : %s",
                           prop->getName().c_str(), dbName.c_str());
                // A skipped field takes no position: the next provider moves up, and the parameter
                // text, built from the provider list, has no gap.
                continue;
            }
            providers.push_back(provider);
            const AlmFieldAccess* access = findAlmFieldAccess(prop->getName());
            // Only fields stored as integer identifiers are noted. The _STR fields read the same
            // FDN members but are of kind Text and need no lookup.
            if (access != nullptr && access->kind == AlmFieldKind::Fdn)
                m_fdnFields[table].push_back(access);
        }
        std::string text;
        // Three providers give ":CruInsert0,:CruInsert1,:CruInsert2)". The numbers equal the
        // positions that SetCmdValues counts through.
        for (size_t i = 0; i < providers.size(); ++i) {
            if (i > 0)
                text += ",";
            text += ":CruInsert" + std::to_string(i);
        }
        text += ")";
        // This entry also marks the table as built, which is what the check for repeated names
        // looks at.
        m_insertTexts.emplace(table, text);
    }
}

// Binds one row per record, restarting at position 0 and closing the row with EndRow. The pointers
// in the list are dereferenced unchecked, so none may be null. For an unknown table nothing is
// bound.
void CAlmDBProviderMgr::SetCmdValues(const Tolvfm::AlmRecordPtrList& records,
                                     const std::string& table, SACommand& cmd) {
    auto it = m_providers.find(table);
    if (it == m_providers.end()) {
        FMDB_TRACE(5, "CAlmDBProviderMgr::SetCmdValues, can not find providers, table name: %s",
                   table.c_str());
        return;
    }
    for (const Tolvfm::AlmRecordSmartPtr& record : records) {
        int position = 0;
        for (CAlmDBValueProvider* provider : it->second) {
            provider->setValue(cmd, *record, position++, m_isOracle);
        }
        cmd.EndRow();
    }
}

// Fills the parameters for a single record and does not call EndRow, unlike the list form.
void CAlmDBProviderMgr::SetCmdValues(const Tolvfm::AlmRecord_t& record, const std::string& table,
                                     SACommand& cmd) {
    auto it = m_providers.find(table);
    if (it == m_providers.end()) {
        FMDB_TRACE(5, "CAlmDBProviderMgr::SetCmdValues2, can not find providers, table name: %s",
                   table.c_str());
        return;
    }
    int position = 0;
    for (CAlmDBValueProvider* provider : it->second) {
        provider->setValue(cmd, record, position++, m_isOracle);
    }
}

// Appends to the caller's text, which must already have opened the parenthesis that this part
// closes. For an unknown table the text stays as it was.
void CAlmDBProviderMgr::GetColInsertStr(const std::string& table, std::string& sql) {
    auto it = m_insertTexts.find(table);
    if (it == m_insertTexts.end()) {
        FMDB_TRACE(5, "CAlmDBProviderMgr::GetColumnSize, can not find providers, table name: %s",
                   table.c_str());
        return;
    }
    sql += it->second;
}

namespace {
// The FDN texts of the records that the fields take, for one resolve.
template <class Records, class RecordOf>
void resolveFdnTexts(const std::vector<const AlmFieldAccess*>& fields, const Records& records,
                     RecordOf recordOf) {
    // Holds pointers to strings inside the records, not copies, so the records must stay unchanged
    // until the resolve returns. Two FDN fields and 100 records give 200 entries.
    std::vector<const std::string*> texts;
    texts.reserve(fields.size() * std::size(records));
    for (const auto& entry : records) {
        const Tolvfm::AlmRecord_t& record = recordOf(entry);
        for (const AlmFieldAccess* access : fields) texts.push_back(&access->getText(record));
    }
    Tolvfm::CFdnManager::instance()->ResolveIntFdns(texts);
}
}  // namespace

void CAlmDBProviderMgr::ResolveFdnIds(const Tolvfm::AlmRecordPtrList& records,
                                      const std::string& table) {
    auto it = m_fdnFields.find(table);
    // A table without Fdn fields has no entry here, so the FDN manager is not called.
    if (it == m_fdnFields.end())
        return;
    resolveFdnTexts(
        it->second, records,
        [](const Tolvfm::AlmRecordSmartPtr& p) -> const Tolvfm::AlmRecord_t& { return *p; });
}

void CAlmDBProviderMgr::ResolveFdnIds(const Tolvfm::AlmRecord_t& record, const std::string& table) {
    auto it = m_fdnFields.find(table);
    if (it == m_fdnFields.end())
        return;
    // A one-element array lets the single record go through the same template as the list.
    const Tolvfm::AlmRecord_t* one[] = {&record};
    resolveFdnTexts(it->second, one,
                    [](const Tolvfm::AlmRecord_t* r) -> const Tolvfm::AlmRecord_t& { return *r; });
}
