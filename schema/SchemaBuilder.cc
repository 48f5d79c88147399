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

// Turns rows of schema data into tables and gathers the failures. createListed and createWorkTable
// decide whether a table has to be made, and createLayout then builds its columns, keys and index.
// createWorkTable checks the name itself, while createListed relies on its caller to have done so.
// Failures passed to noteFailure reach the innermost FailureLog of the running thread through this
// pointer, and throwIfAny reports them as one exception.
thread_local FailureLog* tCurrentLog = nullptr;

void addColumn(SATableSchema& schema, const Column& c) {
    // The rows state notNull, but the library's Add functions take the opposite flag.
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
    // The unsigned type matters: isalnum has undefined behaviour for negative values other than
    // EOF, which a signed char gives for bytes above 127.
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '_')
            return false;
    }
    return true;
}

bool isTableName(const std::string& name) {
    // The split is at the first "..": "tmpdb..t1" gives "tmpdb" and "t1". "..t1" and "tmpdb.."
    // fail on an empty part, "a..b..c" fails because "b..c" is no identifier, and "a.b" fails on
    // its single dot.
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
    // With no FailureLog alive on this thread, the failure is not recorded.
    if (tCurrentLog)
        tCurrentLog->add(table);
}

void showCreateFailure(const std::string& table) {
    std::cerr << "Create table \"" << table << "\"\t\t ***[FAIL]" << std::endl;
    noteFailure(table);
}

// Logs nest like a stack: the constructor saves the log in force and the destructor puts it back,
// so they must end in reverse order and on the thread that made them. A failure goes to the
// innermost log only and is not handed on to the outer one.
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

bool createLayout(const std::string& table, const Layout& layout) {
    SATableSchema schema;
    schema.SetTableName(table);
    for (const Column& c : layout.columns) addColumn(schema, c);
    for (const char* key : layout.keys) schema.AppendOneKey(key);
    if (CFMDBTools::CreateTable(schema) != FMDB_SUCCESS) {
        FMDB_TRACE(5, "CreateTable %s", table.c_str());
        return false;
    }
    if (layout.index.name == nullptr)
        return true;
    std::list<std::string> columns(layout.index.columns.begin(), layout.index.columns.end());
    // The table exists by now, so false from this point on does not mean that the table is
    // missing.
    if (CFMDBTools::CreateIndex(table, layout.index.name, columns, layout.index.first,
                                layout.index.second) != FMDB_SUCCESS) {
        FMDB_TRACE(5, "CreateIndex %s", layout.index.name);
        return false;
    }
    return true;
}

// An existing table is not compared with the layout, so changing a row does not alter tables
// already in place. The silent flag suppresses the exists trace and the success line, but not the
// failure line.
void createListed(const TableRow& row, const std::string& table) {
    if (CFMDBTools::IsTableExist(table)) {
        if (!row.silent)
            FMDB_TRACE(2, "%s", existsText(row).c_str());
        return;
    }
    if (!createLayout(table, row.layout))
        showCreateFailure(table);
    else if (!row.silent)
        CFMDBInit::showCreateTableInfo(table);
}

void createListed(const TableRow& row) {
    createListed(row, row.table);
}

bool createWorkTable(const WorkTableRow& row, const std::string& name) {
    if (!acceptTableName(row.creator, name, false))
        return false;
    const char* full = name.c_str();
    if (CFMDBTools::IsTableExist(name)) {
        // The row's text is itself the format string, so it may hold no conversion other than one
        // "%s".
        FMDB_TRACE(row.existsLevel, row.existsText, full);
        if (row.policy == WorkPolicy::Keep)
            return true;
        if (row.policy == WorkPolicy::KeepIfColumns) {
            // An empty keepColumns list leaves this true, and the table is kept.
            bool all = true;
            for (const char* column : row.keepColumns) {
                if (!CFMDBTools::isColumnExist(name, column)) {
                    all = false;  // later columns are not asked
                    break;
                }
            }
            if (all) {
                FMDB_TRACE(2, "%s", row.keepText);
                return true;
            }
        }
        // A stale table goes once: here, or below for rows that always drop.
        if (!row.dropWhenMissing)
            CFMDBTools::DropTable(name);
    }
    if (row.dropWhenMissing)
        CFMDBTools::DropTable(name);
    if (row.createText)
        FMDB_TRACE(2, row.createText, full);
    return createLayout(name, row.layout);
}

}  // namespace schema
