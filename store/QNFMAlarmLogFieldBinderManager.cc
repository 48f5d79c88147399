// The binder manager of one alarm log: builds a binder per column from the
// log's field list and drives them together.
#include "QNFMAlarmLogFieldBinderManager.h"

#include <strings.h>

#include <set>

#include <dbcommon/DBCommon.h>
#include <fieldprop/QNFMAlarmFieldPropManager.h>
#include <fmcommon/CFdnManager.h>
#include <fmcommon/FMStringUtils.h>

#include "FMDBStringConst.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldManager.h"
#include "common/FMDBFrame.h"
#include "store/QNFMAlarmLogFieldBinder.h"

namespace {

// Columns of an alarm-list table that a two-table select takes from it.
const char* const ALARM_LIST_COLUMNS[] = {"Csn",           "preLogId",         "ListID",
                                          "OccurUtc",      "firstOccurNeTime", "firstOccurUtcTime",
                                          "firstOccurDst", "OccurCount"};

// The record's FDN text that an identifier column stands for.
struct FdnColumn {
    // The address of the shared column name, not a copy, so this table does not rely on those
    // strings being constructed before it during static initialization.
    const std::string* column;
    void (Tolvfm::AlmRecord_t::*setText)(const std::string&);
};
const FdnColumn FDN_COLUMNS[] = {
    {&Tolvfmdb::COL_FDNID, &Tolvfm::AlmRecord_t::setFDN},
    {&Tolvfmdb::COL_NEFDNID, &Tolvfm::AlmRecord_t::setNEFDN},
    {&Tolvfmdb::COL_LINKFDNID, &Tolvfm::AlmRecord_t::setLinkFDN},
};

// Slots in extension group 0 that writeAlarmField resets to -1 when the caller wants identifiers
// instead of texts.
const long FDN_ID_SLOTS[] = {Tolvfm::ALM_SLOT_FDN_ID, Tolvfm::ALM_SLOT_NEFDN_ID,
                             Tolvfm::ALM_SLOT_LINKFDN_ID};

}  // namespace

QNFMAlarmLogFieldBinderManager::QNFMAlarmLogFieldBinderManager() = default;

// The manager owns the binders in _binders. _selected holds some of the same pointers, so it must
// not be deleted as well.
QNFMAlarmLogFieldBinderManager::~QNFMAlarmLogFieldBinderManager() {
    for (QNFMAlarmLogFieldBinder* b : _binders) delete b;
}

// Builds one binder per usable column, in field list order, each with the same number of rows.
// There is no return value: when the log has no field manager, the binder list stays empty, and
// the pool deletes such a manager on release instead of keeping it.
void QNFMAlarmLogFieldBinderManager::initialize(const std::string& logName, long rows) {
    FMDB_TRACE(2, "QNFMAlarmLogFieldBinderManager::initialize,  logName  is %s, bufferSize is %ld",
               logName.c_str(), rows);
    // Set before anything can fail; the pool uses this name as the key when the manager is given
    // back.
    _logName = logName;
    QNFMAlarmLogFieldManager* fields = QNFMAlarmExtFieldResource::getAlarmLogFieldManager(logName);
    if (!fields) {
        FMDB_TRACE(5,
                   "QNFMAlarmLogFieldBinderManager::initialize, QNFMAlarmLogFieldManager is null, "
                   "table name:%s",
                   logName.c_str());
        return;
    }
    std::list<QNFMAlarmFieldProp*> props;
    fields->getFieldList(props);
    const bool oracle = Tolvfmdb::CDBMaintain::instance()->getDBType() == 2;
    for (QNFMAlarmFieldProp* prop : props) {
        if (!prop) {
            FMDB_TRACE(5, "QNFMAlarmLogFieldBinderManager::initialize, prop is null");
            return;
        }
        std::string column = prop->getDbName();
        if (oracle)
            column = Tolvfm::makeUpper(column);
        const std::string& fieldName = prop->getName();
        QNFMAlarmLogFieldBinder* binder = createAlarmLogFieldBinder(*prop, column, rows);
        // A field without a binder is skipped and the rest go on, so its column is missing from
        // every later select, read and insert driven from here.
        if (!binder) {
            FMDB_TRACE(5,
                       "QNFMAlarmLogFieldBinderManager::initialize, can not find binder, file "
                       "name: %s, dbFieldName : %s",
                       fieldName.c_str(), column.c_str());
            continue;
        }
        // Only traces; the binder has already been built above and is not changed.
        if (fieldName == QNFMAlarmFieldProp::ALARM_FIELD_NAME_LOCATION) {
            FMDB_TRACE(2,
                       "QNFMAlarmLogFieldBinderManager::initialize,  fieldName is %s, call "
                       "QNFMAlarmLogExtendInfoBinder(%s,%ld,%ld) ",
                       fieldName.c_str(), column.c_str(), rows,
                       QNFMAlarmFieldPropManager::instance()->getAlmLocInfoLimit() + 1);
        }
        _binders.push_back(binder);
    }
}

void QNFMAlarmLogFieldBinderManager::bindBulkReader(SABulkReaderHelper* reader) {
    for (QNFMAlarmLogFieldBinder* b : readBinders()) b->bindBulkReader(reader);
}

// Call after a fetch has filled the buffers and before writeAlarmField, with rows no larger than
// the buffer size. The identifiers of all rows go into one set, so FDN columns holding 7, 7 and -1
// lead to a single look-up of {7}. If that look-up fails, the loaded flag stays false and
// writeAlarmField asks for each text separately.
long QNFMAlarmLogFieldBinderManager::loadFdnTexts(long rows) {
    std::set<long> ids;
    for (QNFMAlarmLogFieldBinder* b : readBinders()) {
        for (long row = 0; row < rows; ++row) {
            const long id = b->getIntFdn(row);
            if (id != -1)
                ids.insert(id);
        }
    }
    _fdnTexts.clear();
    _fdnTextsLoaded = false;
    // With no identifiers there is nothing to look up, and the empty map counts as loaded.
    if (ids.empty()) {
        _fdnTextsLoaded = true;
        return FMDB_SUCCESS;
    }
    const long result = Tolvfm::CFdnManager::instance()->GetStrFdnMap(ids, _fdnTexts);
    _fdnTextsLoaded = result == FMDB_SUCCESS;
    return result;
}

void QNFMAlarmLogFieldBinderManager::writeAlarmField(long row, bool keepIntFdn,
                                                     Tolvfm::AlmRecord_t& record) {
    // Done before the binders run, so identifiers left in a reused record are gone and whatever
    // the binders write afterwards stands.
    if (keepIntFdn) {
        for (long slot : FDN_ID_SLOTS) record.setIntExtParam(0, slot, -1);
    }
    for (QNFMAlarmLogFieldBinder* b : readBinders()) {
        b->writeAlarmField(row, record);
        if (keepIntFdn)
            continue;
        // Only the FDN binders give an identifier other than -1; for the others the value written
        // above is final.
        long id = b->getIntFdn(row);
        if (id == -1)
            continue;
        // Column names are upper-cased at initialization on Oracle only, so the name is brought to
        // one case here before the exact comparison.
        const std::string column = Tolvfm::makeUpper(b->getFieldName());
        for (const FdnColumn& fc : FDN_COLUMNS) {
            if (column != *fc.column)
                continue;
            if (!_fdnTextsLoaded) {
                (record.*fc.setText)(Tolvfm::CFdnManager::instance()->GetStrFdn(id));
            } else {
                // An identifier missing from the loaded map gives an empty text, with no second
                // look-up.
                auto text = _fdnTexts.find(id);
                (record.*fc.setText)(text == _fdnTexts.end() ? std::string() : text->second);
            }
            break;
        }
    }
}

// Inserts go through the full binder list, not readBinders(), so a column selection does not
// narrow what is written.
void QNFMAlarmLogFieldBinderManager::bindInserter(SAInserterHelper* inserter,
                                                  const Tolvfm::AlmRecord_t& record) {
    for (QNFMAlarmLogFieldBinder* b : _binders) b->bindInserter(inserter, record);
}

void QNFMAlarmLogFieldBinderManager::bindBulkInserter(SABulkInserterHelper* inserter) {
    for (QNFMAlarmLogFieldBinder* b : _binders) b->bindBulkInserter(inserter);
}

void QNFMAlarmLogFieldBinderManager::bindAlarmField(long row, const Tolvfm::AlmRecord_t& record) {
    for (QNFMAlarmLogFieldBinder* b : _binders) b->bindAlarmField(row, record);
}

// The FDN texts belong to the rows being dropped. Until loadFdnTexts runs again, writeAlarmField
// looks up each identifier by itself.
void QNFMAlarmLogFieldBinderManager::clearBuffer() {
    for (QNFMAlarmLogFieldBinder* b : _binders) b->clearBuffer();
    _fdnTexts.clear();
    _fdnTextsLoaded = false;
}

void QNFMAlarmLogFieldBinderManager::unsetNull() {
    for (QNFMAlarmLogFieldBinder* b : _binders) b->unsetNull();
}

void QNFMAlarmLogFieldBinderManager::bindSelector(SABulkReaderHelper* reader,
                                                  const std::string& table) {
    for (QNFMAlarmLogFieldBinder* b : _binders) b->bindSelector(reader, table);
}

// Selects from two tables: each column is qualified by the one table that supplies it, so a name
// present in both, such as Csn, is not ambiguous.
void QNFMAlarmLogFieldBinderManager::bindSelector(SABulkReaderHelper* reader,
                                                  const std::string& logTable,
                                                  const std::string& listTable) {
    for (QNFMAlarmLogFieldBinder* b : _binders) {
        b->bindSelector(reader, isAlarmListTableField(b->getFieldName()) ? listTable : logTable);
    }
    // Pairs each log row with the list row of the same serial number; without it the select would
    // combine every row of one table with every row of the other.
    reader->AddCondition(logTable + ".Csn= " + listTable + ".Csn");
}

bool QNFMAlarmLogFieldBinderManager::isAlarmListTableField(const std::string& column) {
    for (const char* c : ALARM_LIST_COLUMNS) {
        // Ignores case because the binder's column name may have been upper-cased, as in CSN
        // against Csn.
        if (strcasecmp(c, column.c_str()) == 0)
            return true;
    }
    return false;
}

// Adds to the current selection, in the order of the names, and a repeated name is added twice. An
// unknown name does not undo the others: {"csn", "nope"} selects Csn and returns false. Call
// cleanSelectField first to start afresh, and again before giving the manager back to the pool.
bool QNFMAlarmLogFieldBinderManager::setSelectField(const std::list<std::string>& names) {
    bool allFound = true;
    for (const std::string& name : names) {
        const std::string wanted = Tolvfm::makeUpper(name);
        QNFMAlarmLogFieldBinder* found = nullptr;
        for (QNFMAlarmLogFieldBinder* b : _binders) {
            if (Tolvfm::makeUpper(b->getFieldName()) == wanted) {
                found = b;
                break;
            }
        }
        if (found) {
            _selected.push_back(found);
        } else {
            allFound = false;
        }
    }
    return allFound;
}

void QNFMAlarmLogFieldBinderManager::cleanSelectField() {
    // Drops the pointers only; the binders remain in _binders.
    _selected.clear();
}

// The first binder speaks for all, since initialize gives each the same row count. The pool sorts
// and picks idle managers by this value.
long QNFMAlarmLogFieldBinderManager::getBufferSize() const {
    return _binders.empty() ? 0 : _binders.front()->getBufferSize();
}
