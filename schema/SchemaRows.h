// The schema as data: one row per table (columns, key, index, exists text),
// from which one generic creator writes the DDL for the dialect in use.
#ifndef ALARMDB_SCHEMA_SCHEMAROWS_H_
#define ALARMDB_SCHEMA_SCHEMAROWS_H_

#include <string>
#include <vector>

namespace schema {

enum class Kind { Long, Short, String, Varchar, Clob, Decimal, Text };

struct Column {
    const char* name;
    Kind kind;
    long length;  // 0 for long and short
    bool notNull;
};

struct Index {
    const char* name;  // null: the table has none
    std::vector<const char*> columns;
    bool first;   // clustered where the engine has it
    bool second;  // unique
};

struct Layout {
    std::vector<Column> columns;
    std::vector<const char*> keys;  // appended one by one, in order
    Index index;
};

// A permanent table created by the creation pattern.
struct TableRow {
    const char* creator;
    const std::string& table;
    Layout layout;
    const char* existsText;  // null: the creator's name and " : table exists"
    bool silent;             // no exists trace and no success line
};

// What a work-table creator does with a table that exists already.
enum class WorkPolicy {
    Keep,           // trace, keep as found
    KeepIfColumns,  // keep when every listed column exists, else rebuild
    Recreate,       // drop and create afresh
};

struct WorkTableRow {
    const char* creator;
    const std::string& baseName;
    Layout layout;  // no key
    WorkPolicy policy;
    int existsLevel;
    const char* existsText;  // "%s": the full name
    std::vector<const char*> keepColumns;
    const char* keepText;    // traced when the columns are all there
    bool dropWhenMissing;    // drop (ignoring the answer) even when missing
    const char* createText;  // traced before creating, "%s": the full name; or null
};

// Step order of createTables.
const std::vector<TableRow>& faultTables();
// Order of createTablesMsg.
const std::vector<TableRow>& messageTables();
// tbl_id_map_ReasonType and tbl_id_map_GroupId (Value not null).
const std::vector<TableRow>& idTables();
const std::vector<WorkTableRow>& workTables();

// ID long not null, Value string(240); key ID.
const Layout& idMapLayout();
// tbl_fm_id: IdType, Id, Timer, Name; key IdType.
const Layout& fmIdLayout();

// The row of a creator; throws std::logic_error for an unknown name.
const TableRow& tableRow(const std::string& creator);
const WorkTableRow& workTableRow(const std::string& creator);

}  // namespace schema

#endif  // ALARMDB_SCHEMA_SCHEMAROWS_H_
