// Database tools: error display, table and column checks, one-shot statements,
// counts and value lists, filter texts, and the schema builder.
#ifndef PLATFORM_DBCOMMON_FMDBTOOLS_H_
#define PLATFORM_DBCOMMON_FMDBTOOLS_H_

#include <list>
#include <string>
#include <vector>

#include "sqlaccess/SQLAccess.h"

#pragma GCC visibility push(default)

namespace Tolvfmdb {

// Results of the database common library (the library's 33000 and 33002).
const long DBCOMMON_SUCCESS = 33000;
const long DBCOMMON_FAIL = 33002;

class CFMDBTools {
  public:
    // Escape kinds of getFiltSql.
    static const int FILT_LITERAL = 0;  // for '...': quotes doubled
    static const int FILT_LIKE = 1;     // for LIKE '...': also % _ and \ escaped

    // Traces the exception at level 5: "<label>: database error <code>: <text>".
    static void showDBErrMsg(const SAException& e, const std::string& label);
    // The same text, returned.
    static std::string getDBErrMsg(const SAException& e, const std::string& label);

    // What the catalogue says of a table (or "db..table"). A look-up that
    // fails (no connection, pool time-out, a database error; traced) tells
    // nothing about the table: TABLE_UNKNOWN, never TABLE_MISSING.
    enum TableState { TABLE_MISSING, TABLE_PRESENT, TABLE_UNKNOWN };
    static TableState getTableState(const std::string& table);
    // The same on the caller's connection; so for every member below that
    // takes one first.
    static TableState getTableState(SAConnection* conn, const std::string& table);
    // Whether the table exists; false also when the look-up fails.
    static bool IsTableExist(const std::string& table);
    static bool isColumnExist(const std::string& table, const std::string& column);
    static bool isColumnExist(SAConnection* conn, const std::string& table,
                              const std::string& column);
    // Whether the table has an index of that name (letter case aside); false
    // also when the look-up fails (traced).
    static bool isIndexExist(const std::string& table, const std::string& index);
    static bool isIndexExist(SAConnection* conn, const std::string& table,
                             const std::string& index);

    // Runs one statement on a connection of its own. A failure is traced at
    // traceLevel (5 or 2 in the library) and answers 33002, or rethrows the
    // SAException when bThrow is true. 33000 when done.
    static long ExecuteSQL(const std::string& sql, int traceLevel, bool bThrow);
    // The same on the caller's connection.
    static long ExecuteSQL(SAConnection* conn, const std::string& sql, int traceLevel, bool bThrow);
    // As ExecuteSQL (bThrow false) for a statement on one table; the failure
    // trace names the table.
    static long ExecuteSqlWithOneTable(const std::string& table, const std::string& sql,
                                       int traceLevel);

    // count = rows of the table meeting the condition (raw SQL; empty = all).
    static long getRecordCountOfTable(const std::string& table, long& count,
                                      const std::string& condition);
    // The same on the caller's connection (inside its transaction).
    static long getRecordCountOfTable(SAConnection* conn, const std::string& table, long& count,
                                      const std::string& condition);
    // Appends the integer column of each row of the query, in the order read.
    static long getFieldValueList(const std::string& query, const std::string& column,
                                  std::list<long>& values);
    static long getFieldValueList(const std::string& query, const std::string& column,
                                  std::vector<long>& values);

    // The text made safe to embed between single quotes (FILT_LITERAL), or as
    // a LIKE pattern that matches it literally (FILT_LIKE; write
    // TolvCommonUtils::getEscapeString() after the closing quote).
    static std::string getFiltSql(const std::string& text, int escapeKind);
    // A condition selecting the rows whose column holds the element's FDN:
    // matchKind 0 compares the column's text with the FDN; withChildren also
    // selects the FDNs below it (the FDN followed by ",").
    // Example: getFDNFiltSql("NE=1", 0, "NeOid", false) gives " NeOid = 'NE=1' ".
    static std::string getFDNFiltSql(const std::string& fdn, int matchKind,
                                     const std::string& column, bool withChildren);

    // Schema builder: columns keep the order in which they are added; a false
    // nullAllowed makes the column NOT NULL; the keys appended to the schema
    // (a key text may name several columns, "a, b") become its primary key.
    static void AddLongColumn(SATableSchema& schema, const std::string& column, bool nullAllowed);
    static void AddShortColumn(SATableSchema& schema, const std::string& column, bool nullAllowed);
    static void AddStringColumn(SATableSchema& schema, const std::string& column, long length,
                                bool nullAllowed);
    static void AddVarcharColumn(SATableSchema& schema, const std::string& column, long length,
                                 bool nullAllowed);
    static void AddClobColumn(SATableSchema& schema, const std::string& column, long length,
                              bool nullAllowed);
    static void AddDecimalColumn(SATableSchema& schema, const std::string& column, long length,
                                 bool nullAllowed);
    static void AddTextColumn(SATableSchema& schema, const std::string& column, long length,
                              bool nullAllowed);
    // The CREATE TABLE text for the configured engine.
    static std::string getCreateTableSql(const SATableSchema& schema);
    // Creates the table; 33000 when done, 33002 (traced) otherwise.
    static long CreateTable(const SATableSchema& schema);
    static long CreateTable(SAConnection* conn, const SATableSchema& schema);
    // bClustered asks for a clustered index where the engine has them (ignored
    // by SQLite); bUnique makes it unique. 33000 when done.
    static long CreateIndex(const std::string& table, const std::string& index,
                            const std::list<std::string>& columns, bool bClustered, bool bUnique);
    static long CreateIndex(SAConnection* conn, const std::string& table, const std::string& index,
                            const std::list<std::string>& columns, bool bClustered, bool bUnique);
    static std::string getCreateIndexSql(const std::string& table, const std::string& index,
                                         const std::list<std::string>& columns, bool bClustered,
                                         bool bUnique);
    // Several processes may create the same table at once: a CREATE that
    // failed while the table exists afterwards lost that race, and the table
    // is the other process's. CREATED, FOUND (made by another at the same
    // moment; the CREATE's error traced at level 2 only) or NOT_CREATED
    // (traced at level 5, as ExecuteSQL traces a failure).
    enum CreateOutcome { CREATED, FOUND, NOT_CREATED };
    static CreateOutcome createOrFindTable(const SATableSchema& schema);
    static CreateOutcome createOrFindTable(SAConnection* conn, const SATableSchema& schema);
    // The same for an index of the table (CreateIndex's statement).
    static CreateOutcome createOrFindIndex(SAConnection* conn, const std::string& table,
                                           const std::string& index,
                                           const std::list<std::string>& columns, bool bClustered,
                                           bool bUnique);
    // 33000 when the table is gone (or was never there).
    static long DropTable(const std::string& table);
    static long DropTable(SAConnection* conn, const std::string& table);
    // Removes every row; 33000 when done.
    static long truncateTable(const std::string& table);
    // The dump-delete work table: Csn long not null, indexed by `index`;
    // an existing table is kept. 33000 when it exists afterwards.
    static long createTable(const std::string& table, const std::string& index);
    // The device serial-number table: NEFDNId long not null, MaxDevCsn long
    // not null, key NEFDNId; an existing table is kept. 33000 when it exists.
    static long createDevCsnTable(const std::string& table);
};

}  // namespace Tolvfmdb

#pragma GCC visibility pop

#endif  // PLATFORM_DBCOMMON_FMDBTOOLS_H_
