// Registry of field managers and cache of large Oracle columns, both locked.
#include "QNFMAlarmExtFieldResource.h"

#include <mutex>

#include "QNFMAlarmLogFieldManager.h"
#include "common/FMDBFrame.h"
#include "fieldprop/QNFMAlarmFieldProp.h"
#include "fmcommon/FMStringUtils.h"

// Keeps the field manager registered for each table name and works out, on first request, which of
// the table's columns are large. That answer is cached, including the answer that a table has no
// manager, and registering a manager drops what was cached for its name. One shared mutex guards
// all the maps: readers share it, while registering, computing and cleaning up hold it alone.
std::map<std::string, QNFMAlarmLogFieldManager*>
    QNFMAlarmExtFieldResource::_namedLogFieldManagerMap;
// Table name, then upper-case column name, then column length.
std::map<std::string, std::map<std::string, int>> QNFMAlarmExtFieldResource::_oracleLargeFields;
std::set<std::string> QNFMAlarmExtFieldResource::_tablesWithoutManager;
std::shared_mutex QNFMAlarmExtFieldResource::_lock;

namespace {
// Columns of this length or more are large.
const long LARGE_COLUMN_LENGTH = 128;
}  // namespace

// Uses find because operator[] could insert an entry, which a shared lock does not permit. The
// lock ends on return while the pointer lives on, so it must not be used after cleanup has deleted
// the managers.
QNFMAlarmLogFieldManager* QNFMAlarmExtFieldResource::getAlarmLogFieldManager(
    const std::string& name) {
    std::shared_lock<std::shared_mutex> guard(_lock);
    auto it = _namedLogFieldManagerMap.find(name);
    return it == _namedLogFieldManagerMap.end() ? nullptr : it->second;
}

// The registry takes over the manager, which cleanup deletes later. Both cached answers for the
// name must go, or getOracleLargeFields would keep replying from the time before this manager.
void QNFMAlarmExtFieldResource::setAlarmLogFieldManager(const std::string& name,
                                                        QNFMAlarmLogFieldManager* manager) {
    std::lock_guard<std::shared_mutex> guard(_lock);
    _namedLogFieldManagerMap[name] = manager;
    _oracleLargeFields.erase(name);
    _tablesWithoutManager.erase(name);
}

// Replaces the contents of fields when the table has a manager and leaves them untouched when it
// has none, so the caller should pass in an empty map.
void QNFMAlarmExtFieldResource::getOracleLargeFields(const std::string& table,
                                                     std::map<std::string, int>& fields) {
    {
        std::shared_lock<std::shared_mutex> shared(_lock);
        if (answerFromCache(table, fields))
            return;
    }
    // First calls for a table are serialised: one of them looks, the others
    // find its answer.
    std::lock_guard<std::shared_mutex> guard(_lock);
    // Another thread may have stored the answer between the release of the shared lock and this
    // exclusive one.
    if (answerFromCache(table, fields))
        return;
    FMDB_TRACE(2, "QNFMAlarmExtFieldResource::getOracleLargeFields, Enter in.");
    auto registered = _namedLogFieldManagerMap.find(table);
    if (registered == _namedLogFieldManagerMap.end() || registered->second == nullptr) {
        _tablesWithoutManager.insert(table);
        FMDB_TRACE(5,
                   "QNFMAlarmExtFieldResource::getOracleLargeFields,, QNFMAlarmLogFieldManager is "
                   "null, table name:%s",
                   table.c_str());
        return;
    }
    std::list<QNFMAlarmFieldProp*> props;
    registered->second->getFieldList(props);
    std::map<std::string, int> large;
    for (const QNFMAlarmFieldProp* prop : props) {
        if (prop == nullptr) {
            FMDB_TRACE(5, "QNFMAlarmExtFieldResource::getOracleLargeFields,, prop is null");
            // Nothing is cached on this path, so the next call looks again.
            return;
        }
        FMDB_TRACE(2, "QNFMAlarmExtFieldResource::getOracleLargeFields, name is %s, length is %ld.",
                   prop->getDbName().c_str(), prop->getDbLength());
        // The limit is inclusive: a length of 128 counts as large, 127 does not.
        if (prop->getDbLength() >= LARGE_COLUMN_LENGTH) {
            std::string name = Tolvfm::makeUpper(prop->getDbName());
            large.emplace(name, static_cast<int>(prop->getDbLength()));
            FMDB_TRACE(
                2, "QNFMAlarmExtFieldResource::getOracleLargeFields,, name is %s, length is %ld.",
                name.c_str(), prop->getDbLength());
        }
    }
    _oracleLargeFields[table] = large;
    fields = large;
}

// The caller must already hold _lock, shared or exclusive; std::shared_mutex is not recursive, so
// locking here would be an error. True means the question is settled, even when fields was left
// alone because the table has no manager.
bool QNFMAlarmExtFieldResource::answerFromCache(const std::string& table,
                                                std::map<std::string, int>& fields) {
    if (_tablesWithoutManager.count(table) != 0)
        return true;
    auto cached = _oracleLargeFields.find(table);
    if (cached == _oracleLargeFields.end())
        return false;
    fields = cached->second;
    return true;
}

void QNFMAlarmExtFieldResource::cleanup() {
    std::lock_guard<std::shared_mutex> guard(_lock);
    // A manager registered under several names is deleted once.
    std::set<QNFMAlarmLogFieldManager*> managers;
    for (auto& entry : _namedLogFieldManagerMap) managers.insert(entry.second);
    for (QNFMAlarmLogFieldManager* manager : managers) delete manager;
    _namedLogFieldManagerMap.clear();
}
