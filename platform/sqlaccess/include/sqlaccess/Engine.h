// The engine interface under the SQL access library: one connection and its
// prepared statements. SQLite is built in; a server engine plugs in here.
#ifndef PLATFORM_SQLACCESS_ENGINE_H_
#define PLATFORM_SQLACCESS_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlaccess/SQLAccess.h"

namespace sqlaccess {

// A buffered parameter value of a batch row; a text lies in the batch's
// arena at off, len bytes long.
struct EngineValue {
    SADataType_t type;
    uint32_t len;
    union {
        long l;
        double d;
        size_t off;
    };
};

// A prepared statement. Parameter and column positions count from 0.
// Every failing call throws SAException.
class EngineStatement {
  public:
    virtual ~EngineStatement() = default;
    virtual void bindNull(int i) = 0;
    virtual void bindLong(int i, long v) = 0;
    virtual void bindDouble(int i, double v) = 0;
    // copy false: the text must stay unchanged until reset().
    virtual void bindText(int i, const char* p, size_t n, bool copy) = 0;
    // Runs to the next row; false when the statement is done.
    virtual bool step() = 0;
    // Ends the current run (result set) so the statement can run again.
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual const char* columnName(int i) const = 0;
    virtual void readColumn(int i, SAField& field) const = 0;
    // Rows changed by the run since the last reset().
    virtual long changes() const = 0;
    // Runs the statement once per row of `columns` values each and answers the
    // rows changed; the first failure throws, with the rows before it done.
    virtual long runRows(const EngineValue* values, size_t columns, long rows,
                         const char* arena) = 0;
};

// One connection. Statement texts reach it with parameters already written in
// the engine's placeholder form; the engine adapts its dialect on prepare.
class EngineConnection {
  public:
    virtual ~EngineConnection() = default;
    // False for a connection that cannot be used; one the server dropped is
    // opened again when it can be.
    virtual bool isOpen() const = 0;
    // As isOpen, but a connection that cannot be opened again throws the
    // reason (SAException).
    virtual void ensureOpen() {
        if (!isOpen())
            throw SAException(SA_ERR_CONNECTION_LOST, "connection is not connected");
    }
    // Appends the placeholder of parameter i (from 0) to out.
    virtual void appendPlaceholder(int i, std::string& out) const = 0;
    virtual std::string quoteIdentifier(const std::string& name) const = 0;
    virtual std::unique_ptr<EngineStatement> prepare(const std::string& sql) = 0;
    // The column names of a table in their order; throws when it does not exist.
    virtual std::vector<std::string> tableColumns(const std::string& table) = 0;
    // The names of a table's indexes (none for a table that is not there).
    virtual std::vector<std::string> tableIndexes(const std::string& table) = 0;
    // False for a table that is not there; other failures throw.
    bool tableExists(const std::string& table) {
        try {
            return !tableColumns(table).empty();
        } catch (const SAException& e) {
            if (e.ErrText().rfind("no such table", 0) == 0 ||
                e.ErrText().rfind("bad database name", 0) == 0)
                return false;
            throw;
        }
    }

    virtual void begin() = 0;  // a write transaction, taken at once
    virtual void commit() = 0;
    virtual void rollback() = 0;  // nothing when no transaction is open
    virtual bool inTransaction() const = 0;
    // A group of writes kept all or none: its own transaction when none is
    // open, else a savepoint in the open one.
    virtual void beginAtomic() = 0;
    virtual void commitAtomic() = 0;
    virtual void rollbackAtomic() = 0;
    // Ends every open result set of the connection.
    virtual void resetStatements() = 0;
    // Writes back into the database file what the engine keeps beside it
    // (SQLite: the write-ahead log), without waiting on readers. Run before
    // the connection closes; a server engine has nothing to do.
    virtual void checkpoint() {}
};

// Opens a SQLite connection on cfg.database (a file); throws SAException.
std::unique_ptr<EngineConnection> openSqliteConnection(const SADataSourceConfig& cfg);
// Opens a PostgreSQL connection with the libpq connection text cfg.conninfo,
// which must hold no secret (a password); throws SAException with libpq's
// message.
std::unique_ptr<EngineConnection> openPostgresConnection(const SADataSourceConfig& cfg);
// A connection text fit for a trace: every option but the secret ones.
std::string describePostgres(const std::string& conninfo);

}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_ENGINE_H_
