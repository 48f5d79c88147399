// The generic creator behind every table creator of the schema initialiser
// (each on one connection, safe while other processes create the same tables),
// the failure line, the collection of failed tables for the drivers, and the
// check that keeps names from outside out of SQL text.
#ifndef ALARMDB_SCHEMA_SCHEMABUILDER_H_
#define ALARMDB_SCHEMA_SCHEMABUILDER_H_

#include <functional>
#include <string>
#include <vector>

#include "schema/SchemaRows.h"
#include "sqlaccess/SQLAccess.h"

namespace schema {

// Letters, digits and '_' only.
bool isIdentifier(const std::string& name);
// An identifier, or "db..identifier" with an identifier for db.
bool isTableName(const std::string& name);
// Refuses a name that isTableName rejects: a level-5 trace "<creator>,
// invalid table name: <name>" (and the failure line when withLine).
bool acceptTableName(const char* creator, const std::string& name, bool withLine);

// "Create table "<table>"\t\t ***[FAIL]" on standard error; the table is
// also noted as failed for the driver in progress.
void showCreateFailure(const std::string& table);
// Notes a failed table for the driver in progress (no line).
void noteFailure(const std::string& table);

// Collects the tables whose creators fail on this thread while it lives.
class FailureLog {
  public:
    FailureLog();
    ~FailureLog();
    FailureLog(const FailureLog&) = delete;
    FailureLog& operator=(const FailureLog&) = delete;
    void add(const std::string& table) { failed_.push_back(table); }
    // Throws std::runtime_error "<label>: tables not created: a, b" if any failed.
    void throwIfAny(const std::string& label) const;

  private:
    std::vector<std::string> failed_;
    FailureLog* outer_;
};

// What became of a table that was to be created. Found: another process
// created it at the same moment (its CREATE here failed, and the table is
// there): an existing table, for every purpose.
enum class Made { Created, Found, Failed };

// The success line for a table created, the failure line for one that
// failed; nothing for one found.
void showMade(const std::string& table, Made made);

// The table's schema from its layout.
void buildSchema(SATableSchema& schema, const std::string& table, const Layout& layout);

// Runs steps on one pooled connection (guard label: label); with transaction,
// in one transaction, committed when steps answer true. A creation that drops
// a table to create it afresh runs so: SQLite takes the write lock first, and
// PostgreSQL keeps the dropped table locked and the new one unseen until the
// commit, so another process doing the same at the same moment neither finds
// the table missing between the two nor drops the new one before it has its
// index. False without a connection, or when the transaction failed (traced).
bool onConnection(const char* label, const std::string& table, bool transaction,
                  const std::function<bool(SAConnection*)>& steps);

// CreateTable, then its index where the layout has one. A failure is traced
// at level 5 ("CreateTable <table>", "CreateIndex <index>") and answers
// Failed; a table whose index failed stays, rows and all, and a later run
// builds the index (see keepExisting).
Made createLayout(SAConnection* conn, const std::string& table, const Layout& layout);
// An existing table stays as found; the layout's index is built when the
// table lacks it. False (traced "CreateIndex <index>") when it cannot be.
bool keepExisting(SAConnection* conn, const std::string& table, const Layout& layout);

// The creation pattern: the exists text when the table exists, else the
// table, its index and the success (or failure) line.
void createListed(const TableRow& row, const std::string& table);
void createListed(const TableRow& row);

// A work table under its full name, by the row's policy; true when the table
// exists afterwards (even if its index could not be built).
bool createWorkTable(const WorkTableRow& row, const std::string& name);

}  // namespace schema

#endif  // ALARMDB_SCHEMA_SCHEMABUILDER_H_
