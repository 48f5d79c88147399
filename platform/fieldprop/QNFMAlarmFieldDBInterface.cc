// Builds an alarm table from a field log: columns in field-log order, the key
// fields as primary key, indexes on the indexed fields.
#include "fieldprop/QNFMAlarmFieldDBInterface.h"

#include <list>
#include <string>

#include "dbcommon/FMDBTools.h"
#include "fieldprop/QNFMAlarmFieldPropManager.h"

namespace {
// Integer columns of at most this length are short columns.
const long SHORT_COLUMN_LENGTH = 4;
// CreateIndex must answer this code for createTable to go on; any other value becomes
// createTable's own result.
const long DONE = 33000;
}  // namespace

// The whole schema is put together before the database is touched, so a null log or a field name
// unknown to the registry ends with -1 and no table dropped or created.
int QNFMAlarmFieldDBInterface::createTable(QNFMAlarmFieldLog* fieldLog, bool dropFirst) {
    if (fieldLog == nullptr)
        return -1;
    const std::string& table = fieldLog->getTableName();
    SATableSchema schema;
    schema.SetTableName(table);
    std::string keys;
    std::list<const QNFMAlarmFieldProp*> indexed;
    for (const std::string& name : fieldLog->getFieldNames()) {
        const QNFMAlarmFieldProp* prop = QNFMAlarmFieldPropManager::instance()->getProp(name);
        if (prop == nullptr)
            return -1;
        const std::string& column = prop->getDbName();
        const bool nullAllowed = prop->getIsDBnullAllowed();
        // Only the two text types become varchar columns. Every other type is an integer column
        // sized by its length: 4 gives a short column, 5 a long one.
        switch (prop->getDbType()) {
            case QNFMAlarmFieldProp::DB_TYPE_STRING:
            case QNFMAlarmFieldProp::DB_TYPE_STRING_EXT:
                Tolvfmdb::CFMDBTools::AddVarcharColumn(schema, column, prop->getDbLength(),
                                                       nullAllowed);
                break;
            default:
                if (prop->getDbLength() <= SHORT_COLUMN_LENGTH) {
                    Tolvfmdb::CFMDBTools::AddShortColumn(schema, column, nullAllowed);
                } else {
                    Tolvfmdb::CFMDBTools::AddLongColumn(schema, column, nullAllowed);
                }
                break;
        }
        // Key columns are joined in field-log order and added once, as one composite key: key
        // columns A and B give "A, B".
        if (prop->getIsDBUnique())
            keys += (keys.empty() ? "" : ", ") + column;
        if (prop->getIsDbIndex())
            indexed.push_back(prop);
    }
    if (!keys.empty())
        schema.AppendOneKey(keys);
    // The drop waits until every field has resolved, so a bad field log can't cost an existing
    // table.
    if (dropFirst)
        Tolvfmdb::CFMDBTools::DropTable(table);
    switch (Tolvfmdb::CFMDBTools::createOrFindTable(schema)) {
        case Tolvfmdb::CFMDBTools::CREATED:
            break;
        case Tolvfmdb::CFMDBTools::FOUND:
            return TABLE_FOUND;
        case Tolvfmdb::CFMDBTools::NOT_CREATED:
            return static_cast<int>(Tolvfmdb::DBCOMMON_FAIL);
    }
    // Each indexed field gets its own single-column index, so column X of table T gets idx_T_X. A
    // failure stops here and leaves the table and the earlier indexes in place.
    for (const QNFMAlarmFieldProp* prop : indexed) {
        std::list<std::string> columns{prop->getDbName()};
        long result = Tolvfmdb::CFMDBTools::CreateIndex(
            table, "idx_" + table + "_" + prop->getDbName(), columns, false, false);
        if (result != DONE)
            return static_cast<int>(result);
    }
    return 0;
}
