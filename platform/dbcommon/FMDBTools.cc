// Database tools over connections of their own: checks, one-shot statements,
// counts, filter texts and the schema builder.
#include "dbcommon/FMDBTools.h"

#include <strings.h>

#include <cctype>

#include "dbcommon/DBMaintain.h"
#include "trace/TraceClient.h"
#include "utils/CommonUtils.h"

namespace Tolvfmdb {

namespace {

const int kModule = 16;

// The level is tested before setBody runs, so a trace that is filtered out costs no formatting.
// The arguments go unchanged into a printf-style format, so text must be passed as c_str(), not as
// std::string.
template <class... Args>
void traceAt(int level, const char* fmt, Args... args) {
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    if (tc->checkValid(level, kModule))
        tc->trace(level, kModule, tc->setBody(fmt, args...));
}

// Runs fn on a pooled connection of its own (opening the pool when needed).
template <class F>
auto onOwnConnection(F&& fn) -> decltype(fn(static_cast<SAConnection*>(nullptr))) {
    CDBMaintain* maintain = CDBMaintain::instance();
    // Init returns success at once when another thread has opened the pool meanwhile, so two first
    // callers do not open it twice. An open that keeps failing is tried five times with a
    // one-second pause between tries, so the first call can block for several seconds; a mistake
    // in the settings fails without a retry.
    if (maintain->GetDBPool() == nullptr && maintain->Init(5) != DBCOMMON_SUCCESS) {
        throw SAException(SA_ERR_LIBRARY, "the database pool cannot be opened");
    }
    FMAutoTransaction holder(maintain->GetDBPool(), maintain->getConnPoolTimeOut());
    SAPooledConnection conn = holder.getConn();
    // getConn gives an empty holder when the pool pointer is null, which can happen if Shutdown
    // runs after the test above. Throwing here gives callers one failure path: they catch
    // SAException and need no test for a null connection.
    if (conn.ptr() == nullptr || !conn.ptr()->isConnected()) {
        throw SAException(SA_ERR_LIBRARY, "no database connection");
    }
    // The connection is held until fn has returned, so fn must hand back plain values and nothing
    // that still refers to the connection. The null pointer in the declared return type is only
    // used to deduce that type; the call there is never evaluated.
    return fn(conn.ptr());
}

// Splits "db..tbl" into its schema ("" when none) and table.
void splitName(const std::string& table, std::string& schema, std::string& name) {
    // For "db..tbl" the dots are found at 2, so the schema is "db" and the name starts at 4 with
    // "tbl". A single dot does not split: "db.tbl" comes back whole as the name, with an empty
    // schema.
    size_t pos = table.find("..");
    if (pos == std::string::npos) {
        schema.clear();
        name = table;
    } else {
        schema = table.substr(0, pos);
        name = table.substr(pos + 2);
    }
}

// Accepts letters, digits and underscores in any position, a leading digit included; empty text is
// refused.
bool isIdentifier(const std::string& s) {
    if (s.empty())
        return false;
    // The bytes are read as unsigned because isalnum is undefined for the negative values that a
    // plain char can give for bytes above 127.
    for (unsigned char c : s) {
        if (!std::isalnum(c) && c != '_')
            return false;
    }
    return true;
}

// Column kinds to SQLite types; sized kinds carry their length.
struct KindType {
    SAColumnKind kind;
    const char* type;
    // When false, a length given for the column is ignored, as for SA_colCLob and SA_colText.
    bool sized;
};
const KindType kKindTypes[] = {
    {SA_colLong, "INTEGER", false},  {SA_colShort, "SMALLINT", false},
    {SA_colString, "VARCHAR", true}, {SA_colVarchar, "VARCHAR", true},
    {SA_colCLob, "TEXT", false},     {SA_colDecimal, "DECIMAL", true},
    {SA_colText, "TEXT", false},
};

// SA_colString with length 64 gives "VARCHAR(64)"; with length 0 or less the brackets are left out
// and it gives plain "VARCHAR". A decimal gets one number only, "DECIMAL(20)", so no scale is
// stated.
std::string columnType(const SAColumnDef& col) {
    for (const KindType& k : kKindTypes) {
        if (k.kind != col.kind)
            continue;
        std::string t = k.type;
        if (k.sized && col.length > 0)
            t += "(" + std::to_string(col.length) + ")";
        return t;
    }
    // A kind with no row in kKindTypes becomes a text column instead of an error, so a new kind
    // needs its row there to get another type.
    return "TEXT";
}

void addColumn(SATableSchema& schema, const std::string& column, SAColumnKind kind, long length,
               bool nullAllowed) {
    schema.AddColumn(SAColumnDef{column, kind, length, nullAllowed});
}

// Values are appended to what the caller's list already holds. When a fetch fails halfway, the
// values read before it stay in the list, so after DBCOMMON_FAIL the contents are partial.
template <class List>
long fieldValues(const std::string& query, const std::string& column, List& values) {
    try {
        onOwnConnection([&](SAConnection* conn) {
            SACommand cmd(conn, query);
            cmd.setOption("PreFetchRows", 200L);
            cmd.Execute();
            // A statement that yields no result set skips the loop and counts as success with
            // nothing added.
            while (cmd.isResultSet() && cmd.FetchNext())
                values.push_back(cmd.Field(column).asLong());
            return 0;
        });
        return DBCOMMON_SUCCESS;
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, "CFMDBTools::getFieldValueList");
        return DBCOMMON_FAIL;
    }
}

}  // namespace

std::string CFMDBTools::getDBErrMsg(const SAException& e, const std::string& label) {
    return label + ": database error " + std::to_string(e.ErrNativeCode()) + ": " +
           std::string(e.ErrText());
}

void CFMDBTools::showDBErrMsg(const SAException& e, const std::string& label) {
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    if (tc->checkValid(5, kModule)) {
        // The message goes in as an argument of "%s", not as the format itself, because database
        // error text may contain percent signs.
        tc->trace(5, kModule, tc->setBody("%s", getDBErrMsg(e, label).c_str()));
    }
}

namespace {

// Throws SAException when the catalogue cannot be read.
CFMDBTools::TableState lookUpTable(SAConnection* conn, const std::string& table) {
    std::string schema, name;
    splitName(table, schema, name);
    // An empty schema means the name was unqualified and passes. Only the schema part is checked;
    // the table part goes to the catalogue look-up as it is.
    if (!schema.empty() && !isIdentifier(schema))
        return CFMDBTools::TABLE_MISSING;  // no database can have that name
    return conn->TableExists(table) ? CFMDBTools::TABLE_PRESENT : CFMDBTools::TABLE_MISSING;
}

// The table's state read on the connection that onConnection lends.
template <class OnConnection>
CFMDBTools::TableState tableStateOn(OnConnection&& onConnection, const std::string& table) {
    // The try also covers getting the connection. A failure of either kind becomes TABLE_UNKNOWN
    // and not TABLE_MISSING, so that a caller does not create a table merely because the database
    // could not be asked.
    try {
        return onConnection([&](SAConnection* conn) { return lookUpTable(conn, table); });
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, "CFMDBTools::IsTableExist");
        return CFMDBTools::TABLE_UNKNOWN;
    }
}

}  // namespace

CFMDBTools::TableState CFMDBTools::getTableState(SAConnection* conn, const std::string& table) {
    // The lambda lends the caller's connection, so the look-up runs within whatever transaction is
    // open on it and the connection stays with the caller. The other overloads that take a conn
    // use the same pattern.
    return tableStateOn([conn](auto&& fn) { return fn(conn); }, table);
}

CFMDBTools::TableState CFMDBTools::getTableState(const std::string& table) {
    return tableStateOn([](auto&& fn) { return onOwnConnection(fn); }, table);
}

bool CFMDBTools::IsTableExist(const std::string& table) {
    // TABLE_UNKNOWN also gives false here. A caller that acts on a table's absence should use
    // getTableState, which keeps the two cases apart.
    return getTableState(table) == TABLE_PRESENT;
}

namespace {

// Whether the names that list() reads of a table hold name, letter case
// aside; false also when the look-up fails (traced under label).
template <class List>
bool catalogueHolds(const char* label, List&& list, const std::string& name) {
    try {
        // list() is called inside the try so that an exception from reading the catalogue is
        // caught here as well.
        for (const std::string& n : list()) {
            if (strcasecmp(n.c_str(), name.c_str()) == 0)
                return true;
        }
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, label);
    }
    return false;
}

// fn on a connection of its own; false (traced under label) without one.
template <class F>
bool onOwnConnectionOrFalse(const char* label, F&& fn) {
    try {
        // This catch is for failing to get a connection. Errors of the look-up itself are caught
        // and traced in catalogueHolds, so one failure is not traced twice.
        return onOwnConnection(fn);
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, label);
        return false;
    }
}

}  // namespace

bool CFMDBTools::isColumnExist(SAConnection* conn, const std::string& table,
                               const std::string& column) {
    return catalogueHolds(
        "CFMDBTools::isColumnExist",
        [&] {
            // A missing table is treated as having no columns, which gives false without asking
            // for the columns of something that is not there.
            return conn->TableExists(table) ? conn->TableColumns(table)
                                            : std::vector<std::string>();
        },
        column);
}

bool CFMDBTools::isColumnExist(const std::string& table, const std::string& column) {
    return onOwnConnectionOrFalse("CFMDBTools::isColumnExist", [&](SAConnection* conn) {
        return isColumnExist(conn, table, column);
    });
}

bool CFMDBTools::isIndexExist(SAConnection* conn, const std::string& table,
                              const std::string& index) {
    return catalogueHolds(
        "CFMDBTools::isIndexExist", [&] { return conn->TableIndexes(table); }, index);
}

bool CFMDBTools::isIndexExist(const std::string& table, const std::string& index) {
    return onOwnConnectionOrFalse("CFMDBTools::isIndexExist", [&](SAConnection* conn) {
        return isIndexExist(conn, table, index);
    });
}

namespace {

// Runs the statement on the connection that onConnection lends it; throws
// SAException.
template <class OnConnection>
void runOn(OnConnection&& onConnection, const std::string& sql) {
    // The command is local to the lambda, so it is destroyed before onConnection gets control back
    // and can release the connection.
    onConnection([&](SAConnection* conn) {
        SACommand cmd(conn, sql);
        cmd.Execute();
        return 0;
    });
}

void traceFailedStatement(int level, const std::string& sql, const SAException& e) {
    traceAt(level, "CFMDBTools::ExecuteSQL fail! sql: %s, error %d: %s", sql.c_str(),
            e.ErrNativeCode(), e.ErrText().c_str());
}

// The failure is traced before the choice between throwing and returning, so it is recorded in
// both cases. With bThrow set, the original exception goes on to the caller with its type and
// error code intact, and DBCOMMON_FAIL is not returned.
template <class OnConnection>
long executeOn(OnConnection&& onConnection, const std::string& sql, int traceLevel, bool bThrow) {
    try {
        runOn(onConnection, sql);
        return DBCOMMON_SUCCESS;
    } catch (SAException& e) {
        traceFailedStatement(traceLevel, sql, e);
        if (bThrow)
            throw;
        return DBCOMMON_FAIL;
    }
}

// The CREATE of sql, and when it fails, whether what it creates is there all
// the same (isThere). A CREATE that lost to another process's at the same
// moment is no failure: its error is traced at level 2, never at the failure
// level, where an operator would read it as one.
template <class OnConnection, class IsThere>
CFMDBTools::CreateOutcome createOrFindOn(OnConnection&& onConnection, const std::string& sql,
                                         IsThere&& isThere) {
    try {
        runOn(onConnection, sql);
        return CFMDBTools::CREATED;
    } catch (SAException& e) {
        // By now the exception has unwound runOn, so a connection borrowed for the CREATE is
        // already released and the look-up borrows its own without holding two at once. The
        // look-ups passed in answer false when they fail themselves, so an unreadable catalogue
        // ends as NOT_CREATED, traced at level 5.
        const bool there = isThere();
        traceFailedStatement(there ? 2 : 5, sql, e);
        return there ? CFMDBTools::FOUND : CFMDBTools::NOT_CREATED;
    }
}

}  // namespace

// Each call borrows a connection for this one statement, and two calls may get different ones.
// Statements that belong to one transaction need the overload that takes the connection.
long CFMDBTools::ExecuteSQL(const std::string& sql, int traceLevel, bool bThrow) {
    return executeOn([](auto&& fn) { return onOwnConnection(fn); }, sql, traceLevel, bThrow);
}

long CFMDBTools::ExecuteSQL(SAConnection* conn, const std::string& sql, int traceLevel,
                            bool bThrow) {
    return executeOn([conn](auto&& fn) { return fn(conn); }, sql, traceLevel, bThrow);
}

// The table name is used only in the trace, so sql must name the table itself. It calls runOn and
// not executeOn, so that a failure gives one trace line, the one with the table in it.
long CFMDBTools::ExecuteSqlWithOneTable(const std::string& table, const std::string& sql,
                                        int traceLevel) {
    try {
        runOn([](auto&& fn) { return onOwnConnection(fn); }, sql);
        return DBCOMMON_SUCCESS;
    } catch (SAException& e) {
        traceAt(traceLevel,
                "CFMDBTools::ExecuteSqlWithOneTable fail! table: %s, sql: %s, error %d: %s",
                table.c_str(), sql.c_str(), e.ErrNativeCode(), e.ErrText().c_str());
        return DBCOMMON_FAIL;
    }
}

namespace {

// count(*) of the table's rows meeting the condition, on the connection that
// `on` hands to its function.
template <class On>
long countRowsOn(On on, const std::string& table, long& count, const std::string& condition) {
    // The table and the condition go into the statement as they are, so values inside the
    // condition must already be escaped, for example with getFiltSql. An empty condition counts
    // the whole table.
    std::string sql = "select count(*) from " + table;
    if (!condition.empty())
        sql += " where " + condition;
    try {
        // The assignment happens only after the query has succeeded, so on DBCOMMON_FAIL the
        // caller's count keeps its old value.
        count = on([&](SAConnection* conn) {
            SACommand cmd(conn, sql);
            cmd.Execute();
            // Fields are numbered from 1, so this is the count(*) column.
            return cmd.FetchNext() ? cmd.Field(1).asLong() : 0L;
        });
        return DBCOMMON_SUCCESS;
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, "CFMDBTools::getRecordCountOfTable");
        return DBCOMMON_FAIL;
    }
}

}  // namespace

long CFMDBTools::getRecordCountOfTable(const std::string& table, long& count,
                                       const std::string& condition) {
    return countRowsOn([](auto&& fn) { return onOwnConnection(fn); }, table, count, condition);
}

long CFMDBTools::getRecordCountOfTable(SAConnection* conn, const std::string& table, long& count,
                                       const std::string& condition) {
    return countRowsOn([conn](auto&& fn) { return fn(conn); }, table, count, condition);
}

long CFMDBTools::getFieldValueList(const std::string& query, const std::string& column,
                                   std::list<long>& values) {
    return fieldValues(query, column, values);
}

long CFMDBTools::getFieldValueList(const std::string& query, const std::string& column,
                                   std::vector<long>& values) {
    return fieldValues(query, column, values);
}

// The result has no quotes around it; the caller adds them. Any kind other than FILT_LIKE is
// handled as a literal.
std::string CFMDBTools::getFiltSql(const std::string& text, int escapeKind) {
    if (escapeKind == FILT_LIKE) {
        // The wildcards are escaped first and the quotes last, so the outer step covers the
        // finished pattern. Such a pattern only works when the LIKE is followed by
        // getEscapeString(), as getFDNFiltSql does.
        return TolvCommonUtils::escapeQuotes(TolvCommonUtils::escapeLikePattern(text));
    }
    return TolvCommonUtils::escapeQuotes(text);
}

std::string CFMDBTools::getFDNFiltSql(const std::string& fdn, int matchKind,
                                      const std::string& column, bool withChildren) {
    (void)matchKind;  // only text comparison exists
    std::string exact = " " + column + " = '" + getFiltSql(fdn, FILT_LITERAL) + "' ";
    if (!withChildren)
        return exact;
    // The comma ends the parent's last part: with "NE=1" the pattern takes in "NE=1,Slot=2" but
    // not "NE=10". The final percent sign is added after the escaping, so it stays a wildcard
    // while any in the FDN match only themselves. The brackets hold the "or" together when the
    // caller joins the text to other conditions with "and".
    return " (" + exact + "or " + column + " like '" + getFiltSql(fdn + ",", FILT_LIKE) + "%'" +
           TolvCommonUtils::getEscapeString() + ") ";
}

void CFMDBTools::AddLongColumn(SATableSchema& schema, const std::string& column, bool nullAllowed) {
    addColumn(schema, column, SA_colLong, 0, nullAllowed);
}

void CFMDBTools::AddShortColumn(SATableSchema& schema, const std::string& column,
                                bool nullAllowed) {
    addColumn(schema, column, SA_colShort, 0, nullAllowed);
}

void CFMDBTools::AddStringColumn(SATableSchema& schema, const std::string& column, long length,
                                 bool nullAllowed) {
    addColumn(schema, column, SA_colString, length, nullAllowed);
}

void CFMDBTools::AddVarcharColumn(SATableSchema& schema, const std::string& column, long length,
                                  bool nullAllowed) {
    addColumn(schema, column, SA_colVarchar, length, nullAllowed);
}

// The length is kept in the schema but does not reach the statement, since columnType writes none
// for this kind. The same holds for AddTextColumn.
void CFMDBTools::AddClobColumn(SATableSchema& schema, const std::string& column, long length,
                               bool nullAllowed) {
    addColumn(schema, column, SA_colCLob, length, nullAllowed);
}

void CFMDBTools::AddDecimalColumn(SATableSchema& schema, const std::string& column, long length,
                                  bool nullAllowed) {
    addColumn(schema, column, SA_colDecimal, length, nullAllowed);
}

void CFMDBTools::AddTextColumn(SATableSchema& schema, const std::string& column, long length,
                               bool nullAllowed) {
    addColumn(schema, column, SA_colText, length, nullAllowed);
}

// The schema of createDevCsnTable for a table T gives "create table T (NEFDNId INTEGER NOT NULL,
// MaxDevCsn INTEGER NOT NULL, primary key (NEFDNId))". Names are written as they stand, without
// quoting.
std::string CFMDBTools::getCreateTableSql(const SATableSchema& schema) {
    std::string sql = "create table " + schema.TableName() + " (";
    bool first = true;
    for (const SAColumnDef& col : schema.Columns()) {
        if (!first)
            sql += ", ";
        first = false;
        sql += col.name + " " + columnType(col);
        if (!col.nullAllowed)
            sql += " NOT NULL";
    }
    // The key columns follow the order in which they were appended, which matters for a key of
    // several columns because its index is searched from the first one. Without keys the clause is
    // left out.
    if (!schema.Keys().empty()) {
        sql += ", primary key (";
        for (size_t i = 0; i < schema.Keys().size(); ++i) {
            if (i > 0)
                sql += ", ";
            sql += schema.Keys()[i];
        }
        sql += ")";
    }
    return sql + ")";
}

// The statement has no "if not exists", so a table that is already there makes this fail.
// createOrFindTable is the one that accepts it.
long CFMDBTools::CreateTable(const SATableSchema& schema) {
    return ExecuteSQL(getCreateTableSql(schema), 5, false);
}

long CFMDBTools::CreateTable(SAConnection* conn, const SATableSchema& schema) {
    return ExecuteSQL(conn, getCreateTableSql(schema), 5, false);
}

std::string CFMDBTools::getCreateIndexSql(const std::string& table, const std::string& index,
                                          const std::list<std::string>& columns, bool bClustered,
                                          bool bUnique) {
    (void)bClustered;  // SQLite has no clustered secondary indexes
    std::string schema, name;
    splitName(table, schema, name);
    // SQLite takes the schema on the index name and wants the bare table after "on". Table
    // "db..tbl", index "i1" and column "Csn" therefore give "create index db..i1 on tbl (Csn)".
    std::string sql = std::string("create ") + (bUnique ? "unique " : "") + "index " +
                      (schema.empty() ? "" : schema + "..") + index + " on " + name + " (";
    bool first = true;
    for (const std::string& c : columns) {
        if (!first)
            sql += ", ";
        first = false;
        sql += c;
    }
    return sql + ")";
}

long CFMDBTools::CreateIndex(const std::string& table, const std::string& index,
                             const std::list<std::string>& columns, bool bClustered, bool bUnique) {
    return ExecuteSQL(getCreateIndexSql(table, index, columns, bClustered, bUnique), 5, false);
}

long CFMDBTools::CreateIndex(SAConnection* conn, const std::string& table, const std::string& index,
                             const std::list<std::string>& columns, bool bClustered, bool bUnique) {
    return ExecuteSQL(conn, getCreateIndexSql(table, index, columns, bClustered, bUnique), 5,
                      false);
}

// The CREATE runs first and the look-up only after it fails. Looking first would leave a gap in
// which another process could create the table. FOUND rests on the name alone; the columns of the
// existing table are not compared.
CFMDBTools::CreateOutcome CFMDBTools::createOrFindTable(const SATableSchema& schema) {
    return createOrFindOn([](auto&& fn) { return onOwnConnection(fn); }, getCreateTableSql(schema),
                          [&] { return getTableState(schema.TableName()) == TABLE_PRESENT; });
}

CFMDBTools::CreateOutcome CFMDBTools::createOrFindTable(SAConnection* conn,
                                                        const SATableSchema& schema) {
    return createOrFindOn([conn](auto&& fn) { return fn(conn); }, getCreateTableSql(schema),
                          [&] { return getTableState(conn, schema.TableName()) == TABLE_PRESENT; });
}

// As with the tables, FOUND means that an index of this name exists on the table, letter case
// aside; its columns and uniqueness are not compared.
CFMDBTools::CreateOutcome CFMDBTools::createOrFindIndex(SAConnection* conn,
                                                        const std::string& table,
                                                        const std::string& index,
                                                        const std::list<std::string>& columns,
                                                        bool bClustered, bool bUnique) {
    return createOrFindOn([conn](auto&& fn) { return fn(conn); },
                          getCreateIndexSql(table, index, columns, bClustered, bUnique),
                          [&] { return isIndexExist(conn, table, index); });
}

// Because of "if exists", dropping a table that is not there counts as success.
long CFMDBTools::DropTable(const std::string& table) {
    return ExecuteSQL("drop table if exists " + table, 5, false);
}

long CFMDBTools::DropTable(SAConnection* conn, const std::string& table) {
    return ExecuteSQL(conn, "drop table if exists " + table, 5, false);
}

// A plain delete is used because SQLite has no TRUNCATE statement. The table and its indexes stay,
// and a missing table gives DBCOMMON_FAIL.
long CFMDBTools::truncateTable(const std::string& table) {
    return ExecuteSQL("delete from " + table, 5, false);
}

namespace {

// 33000 when the table is there already, 33002 when that is not known, and
// 0 when it is missing and must be created.
long existingTableResult(const std::string& table) {
    switch (CFMDBTools::getTableState(table)) {
        case CFMDBTools::TABLE_PRESENT:
            return DBCOMMON_SUCCESS;
        // Nothing is created while the state is unknown; the caller gets the failure and can try
        // again.
        case CFMDBTools::TABLE_UNKNOWN:
            return DBCOMMON_FAIL;
        case CFMDBTools::TABLE_MISSING:
            break;
    }
    return 0;
}

}  // namespace

long CFMDBTools::createTable(const std::string& table, const std::string& index) {
    // Any non-zero result settles the call: the table is there, or its state could not be read.
    // Only 0 goes on to the CREATE.
    if (long r = existingTableResult(table))
        return r;
    SATableSchema schema;
    schema.SetTableName(table);
    AddLongColumn(schema, "Csn", false);
    switch (createOrFindTable(schema)) {
        case CREATED:
            // Only the caller whose CREATE succeeded builds the index, so two processes starting
            // together do not both try. The index is not unique, so the table accepts the same Csn
            // more than once; the clustered flag has no effect on the statement.
            return CreateIndex(table, index, {"Csn"}, true, false);
        case FOUND:  // its creator builds the index
            return DBCOMMON_SUCCESS;
        case NOT_CREATED:
            break;
    }
    return DBCOMMON_FAIL;
}

long CFMDBTools::createDevCsnTable(const std::string& table) {
    if (long r = existingTableResult(table))
        return r;
    SATableSchema schema;
    schema.SetTableName(table);
    AddLongColumn(schema, "NEFDNId", false);
    AddLongColumn(schema, "MaxDevCsn", false);
    // The primary key allows one row per NEFDNId and brings its own index, so no CreateIndex
    // follows.
    schema.AppendOneKey("NEFDNId");
    // With no index left to build, CREATED and FOUND mean the same to the caller, and only
    // NOT_CREATED is a failure.
    return createOrFindTable(schema) == NOT_CREATED ? DBCOMMON_FAIL : DBCOMMON_SUCCESS;
}

}  // namespace Tolvfmdb
