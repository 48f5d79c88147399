// The SQL access library: connections, commands with named and positional
// parameters, typed values, batch (array) inserts, a condition builder, table
// schemas and a fixed-size connection pool, over one engine interface.
#ifndef PLATFORM_SQLACCESS_SQLACCESS_H_
#define PLATFORM_SQLACCESS_SQLACCESS_H_

#include <chrono>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

namespace sqlaccess {
class EngineConnection;
class EngineStatement;
class PoolCore;

// Where the fields of a result set read their values, kept by the command:
// the statement while it stands on a row (else none), and a count that moves
// on with each row.
struct RowSource {
    const EngineStatement* stmt = nullptr;
    unsigned long row = 1;
};
}  // namespace sqlaccess

#pragma GCC visibility push(default)

// The library's text: a std::string with printf-style formatting.
class SAString : public std::string {
  public:
    SAString() = default;
    SAString(const char* s) : std::string(s ? s : "") {}
    SAString(const char* s, size_t n) : std::string(s, n) {}
    SAString(const std::string& s) : std::string(s) {}
    SAString(std::string&& s) : std::string(std::move(s)) {}

    // Replaces the text with the formatted one.
    void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* fmt, va_list args);
    long GetLength() const { return static_cast<long>(size()); }
    bool IsEmpty() const { return empty(); }
    operator const char*() const { return c_str(); }
};

// Thrown by every failing call of the library.
class SAException : public std::exception {
  public:
    SAException(int nativeCode, const SAString& text) : code_(nativeCode), text_(text) {}
    int ErrNativeCode() const { return code_; }
    const SAString& ErrText() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    int code_;
    SAString text_;
};

// Native code of a primary-key or unique violation, whatever the engine.
const int SA_ERR_DUPLICATE_KEY = 3621;
// Native code of errors raised by the access library itself.
const int SA_ERR_LIBRARY = -1;
// The connection broke, or the server did not answer in time (the connection
// is then dropped); what was asked of it was not done.
const int SA_ERR_CONNECTION_LOST = -2;
// The connection was lost after a write or a commit reached the server, and
// the server could not be asked in time whether it took effect.
const int SA_ERR_OUTCOME_UNKNOWN = -3;

// A bound NULL for operator<<.
struct SANull {};

enum SADataType_t {
    SA_dtUnknown,
    SA_dtNull,
    SA_dtLong,
    SA_dtShort,
    SA_dtDouble,
    SA_dtString,
    SA_dtCLob,
};

// Command types; callers may also pass the raw numbers (0, 4). The SQL
// engines run every type as a statement.
enum SACommandType_t { SA_CmdUnknown = 0, SA_CmdSQLStmt = 1 };

// A typed value: a parameter to bind or a field read back.
// NULL reads as 0 through asLong/asShort/asDouble and as "" through asString.
class SAValue {
  public:
    SADataType_t DataType() const { return type_; }
    bool isNull() const { return type_ == SA_dtNull || type_ == SA_dtUnknown; }
    long asLong() const;
    short asShort() const;
    double asDouble() const;
    SAString asString() const;
    // The text held, without a copy; empty unless the value is a text.
    const SAString& Text() const { return text_; }

  protected:
    friend class SACommand;  // buffers batch rows straight from the parameters

    SADataType_t type_ = SA_dtUnknown;
    long long_ = 0;
    double double_ = 0;
    SAString text_;
};

// A parameter of a command, reached by name or by position.
class SAParam : public SAValue {
  public:
    explicit SAParam(const SAString& name) : name_(name) {}
    const SAString& Name() const { return name_; }
    // Inline: batch rows set millions of values.
    void setAsLong(long v) {
        type_ = SA_dtLong;
        long_ = v;
    }
    void setAsShort(short v) {
        type_ = SA_dtShort;
        long_ = v;
    }
    void setAsDouble(double v) {
        type_ = SA_dtDouble;
        double_ = v;
    }
    // Returns the text to assign: cmd.Param("x").setAsString() = "abc".
    SAString& setAsString() {
        type_ = SA_dtString;
        return text_;
    }
    SAString& setAsCLob() {
        type_ = SA_dtCLob;
        return text_;
    }
    void setAsNull() { type_ = SA_dtNull; }
    // Sizes a large text parameter; kept for the server engines.
    void setParamSize(long n) { size_ = n; }
    long ParamSize() const { return size_; }

  private:
    SAString name_;
    long size_ = 0;
};

// A column of the current result row, read from the engine when first asked
// for in that row, so a wide row costs only the columns a caller reads. A
// field kept across FetchNext reads the row then current. Once the result set
// ends (FetchNext answered false, Close), a column read from the last row
// keeps that value; one not read from it reads NULL. A copy is a snapshot,
// tied to no row.
class SAField : public SAValue {
  public:
    explicit SAField(const SAString& name) : name_(name) {}
    SAField(const SAField& other);
    SAField& operator=(const SAField& other);
    const SAString& Name() const { return name_; }

    SADataType_t DataType() const {
        load();
        return type_;
    }
    bool isNull() const {
        load();
        return SAValue::isNull();
    }
    // Inline for the integers that most columns hold.
    long asLong() const {
        load();
        return type_ == SA_dtLong || type_ == SA_dtShort ? long_ : SAValue::asLong();
    }
    short asShort() const { return static_cast<short>(asLong()); }
    double asDouble() const {
        load();
        return SAValue::asDouble();
    }
    SAString asString() const {
        load();
        return SAValue::asString();
    }
    const SAString& Text() const {
        load();
        return text_;
    }

    // Used by the engine while it reads the column.
    void setValue(SADataType_t type, long l, double d, const char* text, size_t len) {
        type_ = type;
        long_ = l;
        double_ = d;
        if (type == SA_dtString || type == SA_dtCLob)
            text_.assign(text, len);
        else
            text_.clear();
    }
    // Used by the command: the result set this field is column `column` of.
    void attach(sqlaccess::RowSource* source, int column) {
        source_ = source;
        column_ = column;
        row_ = 0;
    }
    // Reads the column of the current row now, if it is not read yet.
    void load() const {
        if (source_ && row_ != source_->row)
            fetch();
    }

  private:
    void fetch() const;

    SAString name_;
    sqlaccess::RowSource* source_ = nullptr;
    int column_ = 0;
    mutable unsigned long row_ = 0;  // of the source, when last read
};

// A connection to the database. One thread uses it at a time (the pool hands
// each out once); its commands may be many, with result sets open together.
class SAConnection {
  public:
    explicit SAConnection(std::unique_ptr<sqlaccess::EngineConnection> engine);
    ~SAConnection();
    SAConnection(const SAConnection&) = delete;
    SAConnection& operator=(const SAConnection&) = delete;

    bool isConnected() const;
    // Explicit transactions; statements outside one commit on their own.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool inTransaction() const;
    // Catalogue look-ups, whatever the engine; "db..tbl" names a table of the
    // database db. Seen by the statement hooks as "table lookup <table>".
    bool TableExists(const SAString& table);
    std::vector<std::string> TableColumns(const SAString& table);
    // The names of its indexes; seen by the hooks as "index lookup <table>".
    std::vector<std::string> TableIndexes(const SAString& table);
    // Writes the engine's log back into the database and closes; from then on
    // the connection is not connected.
    void close();

    sqlaccess::EngineConnection* engine() const { return engine_.get(); }
    // Test hook: a connection that answers false to isConnected().
    void setBroken(bool broken) { broken_ = broken; }

  private:
    std::unique_ptr<sqlaccess::EngineConnection> engine_;
    bool broken_ = false;
};

class SACommand {
  public:
    SACommand();
    SACommand(SAConnection* conn, const SAString& text = SAString(), int type = SA_CmdUnknown);
    ~SACommand();
    SACommand(const SACommand&) = delete;
    SACommand& operator=(const SACommand&) = delete;

    void setConnection(SAConnection* conn);
    SAConnection* Connection() const { return conn_; }
    void setCommandText(const SAString& text, int type = SA_CmdUnknown);
    const SAString& CommandText() const { return text_; }
    // Options: "PreFetchRows" with a row count; others are kept and ignored.
    void setOption(const SAString& name, const SAString& value);
    void setOption(const SAString& name, long value);
    SAString Option(const SAString& name) const;

    // Runs the statement. In batch mode, sends the rows ended so far.
    void Execute();
    void Execute(long rows);
    bool isResultSet() const;
    bool FetchNext();
    long FieldCount() const;
    SAField& Field(const SAString& name);  // any case
    SAField& Field(int position);          // from 1
    long RowsAffected() const;
    // The text as sent; for a table batch, the insert built for the table.
    SAString GetCurrentSql() const;
    void Close();

    long ParamCount();
    SAParam& Param(const SAString& name);  // any case
    // From 0, in order of first appearance.
    SAParam& ParamByIndex(int index) {
        if (static_cast<unsigned>(index) < fastCount_)
            return *fast_[index];
        return ParamByIndexSlow(index);
    }
    // Binds the next positional parameter.
    SACommand& operator<<(SANull);
    SACommand& operator<<(long v);
    SACommand& operator<<(const SAString& v);
    SACommand& operator<<(const char* v) { return *this << SAString(v); }

    // Batch mode: SetExecBatch(true), SetTable(t), SetBatchMaxRowCount(n), then per
    // row the parameters and EndRow(), then Execute(n): the first n ended rows,
    // all or none; RowsAffected then answers the rows written. With a command
    // text, that text runs once per row and SetTable only names the table.
    // A failing Execute(n) drops every ended row, so a retry binds them anew;
    // SetExecBatch(false), setCommandText and SetTable drop them too.
    void SetExecBatch(bool on);
    void SetTable(const SAString& table);
    void SetBatchMaxRowCount(long rows);
    void EndRow();
    bool isExecBatch() const { return batch_; }

  private:
    SAParam& ParamByIndexSlow(int index);
    void dropFastParams() {
        fast_ = nullptr;
        fastCount_ = 0;
    }

    struct Impl;
    SAConnection* conn_ = nullptr;
    SAString text_;
    bool batch_ = false;
    std::unique_ptr<Impl> impl_;
    // The parameters of the statement they go to, while it stays the same.
    SAParam* const* fast_ = nullptr;
    unsigned fastCount_ = 0;
};

// Builds a where-condition from terms (column, operator, value, combination)
// or raw text. Operators: 0 =, 1 <>, 2 >, 3 >=, 4 <, 5 <=, 6 LIKE.
// Combination with the terms before: 0 AND, 1 OR; when it changes, what came
// before is put in parentheses, so terms combine from left to right. Text
// values are quoted with quotes doubled; raw text and sub-conditions are put in
// parentheses. An unknown operator or combination throws SAException.
class ISAStatement {
  public:
    virtual ~ISAStatement() = default;
    void AddCondition(const SAString& column, int op, long value, int comb = 0);
    void AddCondition(const SAString& column, int op, int value, int comb = 0) {
        AddCondition(column, op, static_cast<long>(value), comb);
    }
    void AddCondition(const SAString& column, int op, const SAString& value, int comb = 0);
    void AddCondition(const SAString& column, int op, const char* value, int comb = 0) {
        AddCondition(column, op, SAString(value), comb);
    }
    // A sub-condition; an empty one adds nothing.
    void AddCondition(const ISAStatement& sub, int comb = 0);
    // Raw text; an empty text adds nothing.
    void AddCondition(const SAString& raw, int comb = 0);
    void AddCondition(const char* raw, int comb = 0) { AddCondition(SAString(raw), comb); }
    SAString GetCondition() const { return text_; }
    bool IsEmpty() const { return text_.empty(); }
    void Clear() {
        text_.clear();
        lastComb_ = -1;
    }

  private:
    void append(const SAString& term, int comb);
    SAString text_;
    int lastComb_ = -1;  // combination of the last term joined, -1 before the second
};

class SACondition : public ISAStatement {
  public:
    enum Op { EQ = 0, NE = 1, GT = 2, GE = 3, LT = 4, LE = 5, LIKE = 6 };
    enum Comb { AND = 0, OR = 1 };

    template <typename V>
    SACondition& Add(const SAString& column, int op, const V& value, int comb = AND) {
        AddCondition(column, op, value, comb);
        return *this;
    }
    SACondition& AddRaw(const SAString& text, int comb = AND) {
        AddCondition(text, comb);
        return *this;
    }
    SACondition& AddSub(const ISAStatement& sub, int comb = AND) {
        AddCondition(sub, comb);
        return *this;
    }
};

// A column of a table to create.
enum SAColumnKind {
    SA_colLong,
    SA_colShort,
    SA_colString,
    SA_colVarchar,
    SA_colCLob,
    SA_colDecimal,
    SA_colText
};

struct SAColumnDef {
    SAString name;
    SAColumnKind kind;
    long length;  // 0 where the kind has none
    bool nullAllowed;
};

class SATableSchema {
  public:
    void SetTableName(const SAString& name) { table_ = name; }
    const SAString& TableName() const { return table_; }
    void AppendOneKey(const SAString& key) { keys_.push_back(key); }
    const std::vector<SAString>& Keys() const { return keys_; }
    void AddColumn(const SAColumnDef& col) { cols_.push_back(col); }
    const std::vector<SAColumnDef>& Columns() const { return cols_; }

  private:
    SAString table_;
    std::vector<SAString> keys_;
    std::vector<SAColumnDef> cols_;
};

// What a connection is opened with.
struct SADataSourceConfig {
    SAString engine = "sqlite";  // "sqlite" or "postgres", in any case
    SAString database;           // a file for SQLite
    SAString conninfo;           // libpq connection text for PostgreSQL, no password
    SAString dbName;             // the name answered by GetDBName
    long busyTimeoutMs = 5000;
    // Attached to every connection from the start; SQLite keeps it in
    // "<name>.db" beside the database file. Empty: none.
    SAString tempDbName;
    // Commit durability: "FULL" (a commit survives a power failure) or "NORMAL".
    SAString synchronous = "FULL";
    // Milliseconds a server engine waits for each answer of the server
    // before it drops the connection.
    long callTimeoutMs = 30000;
};

class SADataSource {
  public:
    explicit SADataSource(const SADataSourceConfig& cfg) : cfg_(cfg) {}
    SAString GetDBName() const { return cfg_.dbName; }
    const SADataSourceConfig& Config() const { return cfg_; }
    // What the connections open, fit for a trace (never a password).
    SAString Describe() const;
    // Opens a new connection; throws SAException.
    std::unique_ptr<SAConnection> Connect() const;

  private:
    SADataSourceConfig cfg_;
};

class SAConnectionPool;

// A connection borrowed from a pool; given back when destroyed or reassigned.
class SAPooledConnection {
  public:
    SAPooledConnection() = default;
    SAPooledConnection(std::shared_ptr<sqlaccess::PoolCore> pool, SAConnection* conn);
    SAPooledConnection(SAPooledConnection&& other) noexcept;
    SAPooledConnection& operator=(SAPooledConnection&& other) noexcept;
    SAPooledConnection(const SAPooledConnection&) = delete;
    SAPooledConnection& operator=(const SAPooledConnection&) = delete;
    ~SAPooledConnection();

    operator SAConnection*() const { return conn_; }
    SAConnection* ptr() const { return conn_; }
    SAConnection* operator->() const { return conn_; }
    void release();

  private:
    std::shared_ptr<sqlaccess::PoolCore> pool_;
    SAConnection* conn_ = nullptr;
};

// A fixed number of connections to one database.
class SAConnectionPool {
  public:
    // Opens every connection at once; throws SAException.
    SAConnectionPool(const SADataSource& source, int size);
    // Closes every idle connection; one still lent stays usable by its holder
    // and is closed when it comes back.
    ~SAConnectionPool();
    SAConnectionPool(const SAConnectionPool&) = delete;
    SAConnectionPool& operator=(const SAConnectionPool&) = delete;

    // Waits up to the time-out for a free connection; empty when none came.
    // A connection comes back with no open transaction and no open statement.
    // One the server dropped is opened again first; when that fails, it goes
    // back to the pool and the reason is thrown (SAException).
    SAPooledConnection getConn(std::chrono::milliseconds timeout);
    int size() const;
    int idle() const;
    const SADataSource& DataSource() const { return source_; }

  private:
    SADataSource source_;
    std::shared_ptr<sqlaccess::PoolCore> core_;
};

#pragma GCC visibility pop

#endif  // PLATFORM_SQLACCESS_SQLACCESS_H_
