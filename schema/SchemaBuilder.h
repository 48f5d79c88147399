// The generic creator behind every table creator of the schema initialiser,
// the failure line, the collection of failed tables for the drivers, and the
// check that keeps names from outside out of SQL text.
#ifndef ALARMDB_SCHEMA_SCHEMABUILDER_H_
#define ALARMDB_SCHEMA_SCHEMABUILDER_H_

#include <string>
#include <vector>

#include "schema/SchemaRows.h"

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

// CreateTable, then CreateIndex where the layout has one. A failure is traced
// at level 5 ("CreateTable <table>", "CreateIndex <index>") and answers false;
// a failed table is not indexed.
bool createLayout(const std::string& table, const Layout& layout);

// The creation pattern: the exists text when the table exists, else the
// table, its index and the success (or failure) line.
void createListed(const TableRow& row, const std::string& table);
void createListed(const TableRow& row);

// A work table under its full name, by the row's policy; true when the table
// exists afterwards.
bool createWorkTable(const WorkTableRow& row, const std::string& name);

}  // namespace schema

#endif  // ALARMDB_SCHEMA_SCHEMABUILDER_H_
