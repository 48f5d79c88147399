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

// Keeps, for each alarm table, the list of column binders, the places of the FDN identifier
// columns and the parameter text of its insert. Initialize builds all three from the table's field
// list in one pass, so position n means the same column in each of them. A writer appends the text
// through GetColInsertStr, resolves the identifiers with ResolveFdnIds and then binds its records
// with SetCmdValues; the overloads without identifiers do the last two steps together. Initialize
// has to run first, since a table it did not register gets a trace and no binding.
std::atomic<CAlmDBProviderMgr*> CAlmDBProviderMgr::m_instance{nullptr};
ACE_Thread_Mutex CAlmDBProviderMgr::m_mtxInstance;

CAlmDBProviderMgr* CAlmDBProviderMgr::instance() {
    return Tolvfmdb::fmdbSingletonInstance(m_instance, m_mtxInstance,
                                           [] { return new CAlmDBProviderMgr(); });
}

// CleanUp runs before the delete because the lists hold plain pointers: destroying the maps alone
// would not end the providers.
void CAlmDBProviderMgr::Destroy() {
    Tolvfmdb::fmdbSingletonDestroy(m_instance, m_mtxInstance, [](CAlmDBProviderMgr* mgr) {
        mgr->CleanUp();
        delete mgr;
    });
}

// Empties the provider lists and the identifier columns together, since SetCmdValues relies on a
// table being in both or in neither. The insert texts are left alone; Initialize clears them
// itself.
void CAlmDBProviderMgr::CleanUp() {
    for (auto& entry : m_providers) {
        for (CAlmDBValueProvider* provider : entry.second) delete provider;
        entry.second.clear();
    }
    m_providers.clear();
    m_fdnColumns.clear();
}

void CAlmDBProviderMgr::Initialize(const std::list<std::string>& tables) {
    int dbType = Tolvfmdb::CDBMaintain::instance()->getDBType();
    // A second call must not leak the providers of the first, nor keep an
    // insert text that no longer matches the rebuilt providers.
    CleanUp();
    m_insertTexts.clear();
    FMDB_TRACE(5, "CAlmDBProviderMgr::Initialize, database type:%d", dbType);
    // Decides two things later on: column names are put in upper case here, and the providers are
    // told how to bind an empty text.
    m_isOracle = (dbType == 2);
    for (const std::string& table : tables) {
        FMDB_TRACE(2, "CAlmDBProviderMgr::Initialize,  table name  is %s", table.c_str());
        // A name listed again was built in full already; building it twice
        // would bind more values than its insert text has parameters.
        if (m_insertTexts.count(table) != 0)
            continue;
        QNFMAlarmLogFieldManager* manager =
            QNFMAlarmExtFieldResource::getAlarmLogFieldManager(table);
        // This ends the whole call and not just this table: tables listed after it get neither
        // providers nor an insert text.
        if (manager == nullptr) {
            FMDB_TRACE(
                5, "CAlmDBProviderMgr::Initialize, QNFMAlarmLogFieldManager is null, table name:%s",
                table.c_str());
            return;
        }
        std::list<QNFMAlarmFieldProp*> props;
        manager->getFieldList(props);
        // Both entries are created here, side by side, even if no column turns out to have a
        // provider. That is why SetCmdValues may use at() on m_fdnColumns once it has found the
        // providers.
        std::list<CAlmDBValueProvider*>& providers = m_providers[table];
        FdnColumns& fdn = m_fdnColumns[table];
        for (const QNFMAlarmFieldProp* prop : props) {
            if (prop == nullptr) {
                FMDB_TRACE(5, "CAlmDBProviderMgr::Initialize, prop is null");
                return;
            }
            std::string dbName = prop->getDbName();
            if (m_isOracle)
                dbName = Tolvfm::makeUpper(dbName);
            CAlmDBValueProvider* provider = createAlmDBValueProvider(*prop, dbName);
            // A column without a provider is left out of the list, the places and the insert text
            // alike, so the positions stay without gaps.
            if (provider == nullptr) {
                FMDB_TRACE(5,
                           "CAlmDBProviderMgr::Initialize, can not find provider, file name: %s, "
                           "dbFieldName : %s",
                           prop->getName().c_str(), dbName.c_str());
                continue;
            }
            // Each provider gets one place: its index among the identifier columns, or -1 for a
            // column bound by the provider itself. Columns of the kinds Long, Fdn, Text, Fdn give
            // the places -1, 0, -1, 1 and two entries in fields.
            const AlmFieldAccess* access = findAlmFieldAccess(prop->getName());
            if (access != nullptr && access->kind == AlmFieldKind::Fdn) {
                fdn.placeOfPosition.push_back(static_cast<int>(fdn.fields.size()));
                fdn.fields.push_back(access);
            } else {
                fdn.placeOfPosition.push_back(-1);
            }
            providers.push_back(provider);
        }
        // Three providers give ":CruInsert0,:CruInsert1,:CruInsert2)". The closing parenthesis is
        // part of the text, the opening one has to be in the caller's statement already.
        std::string text;
        for (size_t i = 0; i < providers.size(); ++i) {
            if (i > 0)
                text += ",";
            text += ":CruInsert" + std::to_string(i);
        }
        text += ")";
        // The entry also marks the table as built, which the count() test at the top of the loop
        // looks for.
        m_insertTexts.emplace(table, text);
    }
}

// Without identifiers given, the records' FDN texts are resolved here, as
// one set, like a writer's before it takes its connection.
void CAlmDBProviderMgr::SetCmdValues(const Tolvfm::AlmRecordPtrList& records,
                                     const std::string& table, SACommand& cmd) {
    // For an unregistered table this stays empty, and the call below returns after its trace
    // without binding.
    std::vector<long> fdnIds;
    ResolveFdnIds(records, table, fdnIds);
    SetCmdValues(records, table, cmd, fdnIds);
}

void CAlmDBProviderMgr::SetCmdValues(const Tolvfm::AlmRecord_t& record, const std::string& table,
                                     SACommand& cmd) {
    std::vector<long> fdnIds;
    ResolveFdnIds(record, table, fdnIds);
    SetCmdValues(record, table, cmd, fdnIds);
}

namespace {
// Binds one record, the identifier columns from its row of identifiers.
void bindWithFdnIds(const std::list<CAlmDBValueProvider*>& providers,
                    const std::vector<int>& placeOfPosition, const Tolvfm::AlmRecord_t& record,
                    const long* fdnIds, bool isOracle, SACommand& cmd) {
    // Runs in step with the list; placeOfPosition is as long as the list because Initialize adds
    // to both for each provider.
    int position = 0;
    for (CAlmDBValueProvider* provider : providers) {
        const int place = placeOfPosition[position];
        if (place >= 0) {
            // The provider is passed over here, so the column gets the identifier resolved
            // beforehand and no lookup happens while binding.
            cmd.ParamByIndex(position).setAsLong(fdnIds[place]);
        } else {
            provider->setValue(cmd, record, position, isOracle);
        }
        ++position;
    }
}

// The identifiers must be those of these records: a row bound with another
// record's would store the alarm under another FDN.
void requireFdnIds(size_t records, size_t perRecord, const std::vector<long>& fdnIds) {
    // Three records with two identifier columns need exactly 6 identifiers, a table without such
    // columns needs none. Only the count is compared; the order, record by record and then field
    // by field, is up to the caller.
    if (fdnIds.size() != records * perRecord)
        throw SAException(SA_ERR_LIBRARY, "the FDN identifiers are not those of the records");
}
}  // namespace

// The pointer leads into m_providers, so it holds only until the next Initialize or CleanUp.
const CAlmDBProviderMgr::TableProviders* CAlmDBProviderMgr::providersOf(const std::string& table,
                                                                        const char* label) const {
    auto it = m_providers.find(table);
    if (it == m_providers.end()) {
        FMDB_TRACE(5, "%s, can not find providers, table name: %s", label, table.c_str());
        return nullptr;
    }
    return &it->second;
}

void CAlmDBProviderMgr::SetCmdValues(const Tolvfm::AlmRecordPtrList& records,
                                     const std::string& table, SACommand& cmd,
                                     const std::vector<long>& fdnIds) {
    const TableProviders* providers = providersOf(table, "CAlmDBProviderMgr::SetCmdValues");
    if (providers == nullptr)
        return;
    const FdnColumns& fdn = m_fdnColumns.at(table);
    const size_t perRecord = fdn.fields.size();
    requireFdnIds(records.size(), perRecord, fdnIds);
    // Points at the identifiers of the current record. With two per record, the third record reads
    // fdnIds[4] and fdnIds[5]. Without identifier columns the step is 0 and the pointer is not
    // read.
    const long* row = fdnIds.data();
    for (const Tolvfm::AlmRecordSmartPtr& record : records) {
        bindWithFdnIds(*providers, fdn.placeOfPosition, *record, row, m_isOracle, cmd);
        row += perRecord;
        cmd.EndRow();
    }
}

// Binds the single row without calling EndRow, unlike the overload for a list.
void CAlmDBProviderMgr::SetCmdValues(const Tolvfm::AlmRecord_t& record, const std::string& table,
                                     SACommand& cmd, const std::vector<long>& fdnIds) {
    const TableProviders* providers = providersOf(table, "CAlmDBProviderMgr::SetCmdValues2");
    if (providers == nullptr)
        return;
    const FdnColumns& fdn = m_fdnColumns.at(table);
    requireFdnIds(1, fdn.fields.size(), fdnIds);
    bindWithFdnIds(*providers, fdn.placeOfPosition, record, fdnIds.data(), m_isOracle, cmd);
}

// Appends to sql and does not replace it. For an unknown table sql stays as it was, so the
// caller's statement remains without its parameters.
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
// The identifiers of the FDN texts that the fields take from the records,
// resolved as one set.
template <class Records, class RecordOf>
void resolveFdnTexts(const std::vector<const AlmFieldAccess*>& fields, const Records& records,
                     RecordOf recordOf, std::vector<long>& ids) {
    // Holds pointers into the records, not copies: recordOf must answer a reference to the record
    // itself, and the records must stay unchanged until the identifiers are resolved.
    std::vector<const std::string*> texts;
    texts.reserve(fields.size() * std::size(records));
    // Records outside, fields inside: this order is what lets SetCmdValues step through the
    // identifiers one record at a time.
    for (const auto& entry : records) {
        const Tolvfm::AlmRecord_t& record = recordOf(entry);
        for (const AlmFieldAccess* access : fields) texts.push_back(&access->getText(record));
    }
    Tolvfm::CFdnManager::instance()->ResolveIntFdns(texts, ids);
}
}  // namespace

void CAlmDBProviderMgr::ResolveFdnIds(const Tolvfm::AlmRecordPtrList& records,
                                      const std::string& table, std::vector<long>& fdnIds) {
    fdnIds.clear();
    auto it = m_fdnColumns.find(table);
    if (it == m_fdnColumns.end() || it->second.fields.empty())
        return;
    resolveFdnTexts(
        it->second.fields, records,
        [](const Tolvfm::AlmRecordSmartPtr& p) -> const Tolvfm::AlmRecord_t& { return *p; },
        fdnIds);
}

void CAlmDBProviderMgr::ResolveFdnIds(const Tolvfm::AlmRecord_t& record, const std::string& table,
                                      std::vector<long>& fdnIds) {
    fdnIds.clear();
    auto it = m_fdnColumns.find(table);
    if (it == m_fdnColumns.end() || it->second.fields.empty())
        return;
    // An array of one pointer lets the single record go through the same template without being
    // copied.
    const Tolvfm::AlmRecord_t* one[] = {&record};
    resolveFdnTexts(
        it->second.fields, one,
        [](const Tolvfm::AlmRecord_t* r) -> const Tolvfm::AlmRecord_t& { return *r; }, fdnIds);
}

// For callers that need the texts resolved but do not keep the identifiers; failures surface just
// as in the overload it calls.
void CAlmDBProviderMgr::ResolveFdnIds(const Tolvfm::AlmRecordPtrList& records,
                                      const std::string& table) {
    std::vector<long> ignored;
    ResolveFdnIds(records, table, ignored);
}

void CAlmDBProviderMgr::ResolveFdnIds(const Tolvfm::AlmRecord_t& record, const std::string& table) {
    std::vector<long> ignored;
    ResolveFdnIds(record, table, ignored);
}
