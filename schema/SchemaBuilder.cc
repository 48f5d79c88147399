// The generic table creator: the schema of a row built through the database
// common library's schema builder, then the lines and traces of its creator.
#include "schema/SchemaBuilder.h"

#include <cctype>
#include <iostream>
#include <list>
#include <stdexcept>

#include "CFMDBInit.h"
#include "common/FMDBFrame.h"

namespace schema {

namespace {

using Tolvfmdb::CFMDBTools;

thread_local FailureLog* tCurrentLog = nullptr;

void addColumn(SATableSchema& schema, const Column& c) {
    const bool nullAllowed = !c.notNull;
    switch (c.kind) {
        case Kind::Long:
            CFMDBTools::AddLongColumn(schema, c.name, nullAllowed);
            break;
        case Kind::Short:
            CFMDBTools::AddShortColumn(schema, c.name, nullAllowed);
            break;
        case Kind::String:
            CFMDBTools::AddStringColumn(schema, c.name, c.length, nullAllowed);
            break;
        case Kind::Varchar:
            CFMDBTools::AddVarcharColumn(schema, c.name, c.length, nullAllowed);
            break;
        case Kind::Clob:
            CFMDBTools::AddClobColumn(schema, c.name, c.length, nullAllowed);
            break;
        case Kind::Decimal:
            CFMDBTools::AddDecimalColumn(schema, c.name, c.length, nullAllowed);
            break;
        case Kind::Text:
            CFMDBTools::AddTextColumn(schema, c.name, c.length, nullAllowed);
            break;
    }
}

std::string existsText(const TableRow& row) {
    return row.existsText ? row.existsText : std::string(row.creator) + " : table exists";
}

}  // namespace

bool isIdentifier(const std::string& name) {
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '_')
            return false;
    }
    return true;
}

bool isTableName(const std::string& name) {
    size_t dots = name.find("..");
    if (dots == std::string::npos)
        return isIdentifier(name);
    return isIdentifier(name.substr(0, dots)) && isIdentifier(name.substr(dots + 2));
}

bool acceptTableName(const char* creator, const std::string& name, bool withLine) {
    if (isTableName(name))
        return true;
    FMDB_TRACE(5, "%s, invalid table name: %s", creator, name.c_str());
    if (withLine)
        showCreateFailure(name);
    else
        noteFailure(name);
    return false;
}

void noteFailure(const std::string& table) {
    if (tCurrentLog)
        tCurrentLog->add(table);
}

void showCreateFailure(const std::string& table) {
    std::cerr << "Create table \"" << table << "\"\t\t ***[FAIL]" << std::endl;
    noteFailure(table);
}

FailureLog::FailureLog() : outer_(tCurrentLog) {
    tCurrentLog = this;
}

FailureLog::~FailureLog() {
    tCurrentLog = outer_;
}

void FailureLog::throwIfAny(const std::string& label) const {
    if (failed_.empty())
        return;
    std::string text = label + ": tables not created:";
    for (size_t i = 0; i < failed_.size(); ++i) text += (i ? ", " : " ") + failed_[i];
    throw std::runtime_error(text);
}

namespace {

// The statements of one creation that another process may cut into: its
// CREATE TABLE, and the CREATE INDEX after it.
const int kCreateAttempts = 3;

Made createOrFind(const std::string& table, const Layout& layout) {
    SATableSchema schema;
    buildSchema(schema, table, layout);
    switch (CFMDBTools::createOrFindTable(schema)) {
        case CFMDBTools::CREATED:
            return Made::Created;
        case CFMDBTools::FOUND:
            return Made::Found;
        case CFMDBTools::NOT_CREATED:
            break;
    }
    FMDB_TRACE(5, "CreateTable %s", table.c_str());
    return Made::Failed;
}

// Whether the table has the layout's index afterwards. One that existed
// before (fresh false) may have it already, or be kept in another layout that
// lacks the indexed columns: it stays as found. A CREATE INDEX that fails
// may have lost to another process building the same index at the same moment.
bool indexed(const std::string& table, const Layout& layout, bool fresh) {
    const Index& index = layout.index;
    if (index.name == nullptr)
        return true;
    if (!fresh) {
        if (CFMDBTools::isIndexExist(table, index.name))
            return true;
        for (const char* column : index.columns) {
            if (!CFMDBTools::isColumnExist(table, column))
                return true;
        }
    }
    std::list<std::string> columns(index.columns.begin(), index.columns.end());
    return CFMDBTools::CreateIndex(table, index.name, columns, index.first, index.second) ==
               FMDB_SUCCESS ||
           CFMDBTools::isIndexExist(table, index.name);
}

void traceFailedIndex(const Layout& layout) {
    FMDB_TRACE(5, "CreateIndex %s", layout.index.name);
}

void traceExists(const TableRow& row) {
    if (!row.silent)
        FMDB_TRACE(2, "%s", existsText(row).c_str());
}

}  // namespace

void buildSchema(SATableSchema& schema, const std::string& table, const Layout& layout) {
    schema.SetTableName(table);
    for (const Column& c : layout.columns) addColumn(schema, c);
    for (const char* key : layout.keys) schema.AppendOneKey(key);
}

Made createLayout(const std::string& table, const Layout& layout) {
    for (int attempt = 1;; ++attempt) {
        Made made = createOrFind(table, layout);
        if (made == Made::Failed)
            return made;
        if (indexed(table, layout, made == Made::Created))
            return made;
        // Gone between the two statements: another process's first use of a
        // work table dropped it, to create it afresh as this one does.
        if (attempt == kCreateAttempts || CFMDBTools::IsTableExist(table)) {
            traceFailedIndex(layout);
            return Made::Failed;
        }
    }
}

bool keepExisting(const std::string& table, const Layout& layout) {
    if (indexed(table, layout, false))
        return true;
    traceFailedIndex(layout);
    return false;
}

void createListed(const TableRow& row, const std::string& table) {
    Made made = Made::Found;
    if (CFMDBTools::IsTableExist(table)) {
        traceExists(row);
        if (!keepExisting(table, row.layout))
            made = Made::Failed;
    } else {
        made = createLayout(table, row.layout);
        if (made == Made::Found)
            traceExists(row);
    }
    if (made == Made::Failed)
        showCreateFailure(table);
    else if (made == Made::Created && !row.silent)
        CFMDBInit::showCreateTableInfo(table);
}

void createListed(const TableRow& row) {
    createListed(row, row.table);
}

namespace {

// Whether a work table found by its creator stays as found.
bool keptByPolicy(const WorkTableRow& row, const std::string& name) {
    if (row.policy == WorkPolicy::Keep)
        return true;
    if (row.policy != WorkPolicy::KeepIfColumns)
        return false;
    for (const char* column : row.keepColumns) {
        if (!CFMDBTools::isColumnExist(name, column))
            return false;  // later columns are not asked
    }
    FMDB_TRACE(2, "%s", row.keepText);
    return true;
}

}  // namespace

bool createWorkTable(const WorkTableRow& row, const std::string& name) {
    if (!acceptTableName(row.creator, name, false))
        return false;
    const char* full = name.c_str();
    if (CFMDBTools::IsTableExist(name)) {
        FMDB_TRACE(row.existsLevel, row.existsText, full);
        if (keptByPolicy(row, name)) {
            keepExisting(name, row.layout);
            return true;
        }
        // A stale table goes once: here, or below for rows that always drop.
        if (!row.dropWhenMissing)
            CFMDBTools::DropTable(name);
    }
    if (row.dropWhenMissing)
        CFMDBTools::DropTable(name);
    if (row.createText)
        FMDB_TRACE(2, row.createText, full);
    // Named for good once the table is there, even without its index: a
    // second first use would drop it again with the rows written since.
    return createLayout(name, row.layout) != Made::Failed || CFMDBTools::IsTableExist(name);
}

}  // namespace schema
