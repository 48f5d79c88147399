// The generic table creator: the schema of a row built through the database
// common library's schema builder, then the lines and traces of its creator.
#include "schema/SchemaBuilder.h"

#include <cctype>
#include <functional>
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

namespace {

bool present(SAConnection* conn, const std::string& table) {
    return CFMDBTools::getTableState(conn, table) == CFMDBTools::TABLE_PRESENT;
}

Made createOrFind(SAConnection* conn, const std::string& table, const Layout& layout) {
    SATableSchema schema;
    buildSchema(schema, table, layout);
    switch (CFMDBTools::createOrFindTable(conn, schema)) {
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
bool indexed(SAConnection* conn, const std::string& table, const Layout& layout, bool fresh) {
    const Index& index = layout.index;
    if (index.name == nullptr)
        return true;
    if (!fresh) {
        if (CFMDBTools::isIndexExist(conn, table, index.name))
            return true;
        for (const char* column : index.columns) {
            if (!CFMDBTools::isColumnExist(conn, table, column))
                return true;
        }
    }
    std::list<std::string> columns(index.columns.begin(), index.columns.end());
    return CFMDBTools::createOrFindIndex(conn, table, index.name, columns, index.first,
                                         index.second) != CFMDBTools::NOT_CREATED;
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

bool onConnection(const char* label, const std::string& table, bool transaction,
                  const std::function<bool(SAConnection*)>& steps) {
    Tolvfmdb::FMDBConnectionGuard conn(__FILE__, __LINE__, Tolvfmdb::FMDBGuardForm::ReturnVoid,
                                       label);
    if (!conn.ok())
        return false;
    if (!transaction)
        return steps(conn.ptr());
    try {
        // SQLite attaches the table's database only outside a transaction.
        CFMDBTools::getTableState(conn.ptr(), table);
        Tolvfmdb::CTransGuard trans(conn.pooled());
        trans.begin_tran();
        if (!steps(conn.ptr()))
            return false;
        trans.commit_tran();
        return true;
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, label);
        return false;
    }
}

void showMade(const std::string& table, Made made) {
    switch (made) {
        case Made::Created:
            CFMDBInit::showCreateTableInfo(table);
            break;
        case Made::Found:
            break;
        case Made::Failed:
            showCreateFailure(table);
            break;
    }
}

Made createLayout(SAConnection* conn, const std::string& table, const Layout& layout) {
    Made made = createOrFind(conn, table, layout);
    if (made == Made::Failed || indexed(conn, table, layout, made == Made::Created))
        return made;
    traceFailedIndex(layout);
    return Made::Failed;
}

bool keepExisting(SAConnection* conn, const std::string& table, const Layout& layout) {
    if (indexed(conn, table, layout, false))
        return true;
    traceFailedIndex(layout);
    return false;
}

void createListed(const TableRow& row, const std::string& table) {
    Made made = Made::Failed;
    onConnection(row.creator, table, false, [&](SAConnection* conn) {
        if (present(conn, table)) {
            traceExists(row);
            made = keepExisting(conn, table, row.layout) ? Made::Found : Made::Failed;
        } else {
            made = createLayout(conn, table, row.layout);
            if (made == Made::Found)
                traceExists(row);
        }
        return true;
    });
    // A silent row shows its failure only.
    if (!row.silent || made == Made::Failed)
        showMade(table, made);
}

void createListed(const TableRow& row) {
    createListed(row, row.table);
}

namespace {

// Whether a work table found by its creator stays as found.
bool keptByPolicy(SAConnection* conn, const WorkTableRow& row, const std::string& name) {
    if (row.policy == WorkPolicy::Keep)
        return true;
    if (row.policy != WorkPolicy::KeepIfColumns)
        return false;
    for (const char* column : row.keepColumns) {
        if (!CFMDBTools::isColumnExist(conn, name, column))
            return false;  // later columns are not asked
    }
    FMDB_TRACE(2, "%s", row.keepText);
    return true;
}

// The creator's policy on its connection; true when the table is there
// afterwards (even without its index).
bool workTableOn(SAConnection* conn, const WorkTableRow& row, const std::string& name) {
    const char* full = name.c_str();
    if (present(conn, name)) {
        FMDB_TRACE(row.existsLevel, row.existsText, full);
        if (keptByPolicy(conn, row, name)) {
            keepExisting(conn, name, row.layout);
            return true;
        }
        // A stale table goes once: here, or below for rows that always drop.
        if (!row.dropWhenMissing)
            CFMDBTools::DropTable(conn, name);
    }
    if (row.dropWhenMissing)
        CFMDBTools::DropTable(conn, name);
    if (row.createText)
        FMDB_TRACE(2, row.createText, full);
    return createLayout(conn, name, row.layout) != Made::Failed || present(conn, name);
}

}  // namespace

bool createWorkTable(const WorkTableRow& row, const std::string& name) {
    if (!acceptTableName(row.creator, name, false))
        return false;
    // Named for good once the table is there, even without its index: a
    // second first use would drop it again with the rows written since.
    bool there = false;
    const bool done = onConnection(row.creator, name, true, [&](SAConnection* conn) {
        there = workTableOn(conn, row, name);
        return true;
    });
    return done && there;
}

}  // namespace schema
