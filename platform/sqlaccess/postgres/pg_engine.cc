// The PostgreSQL engine over libpq: statements prepared once per connection
// with $n placeholders, values always sent as parameters, batches pipelined,
// a savepoint around each statement of an open transaction (so a failed one
// leaves the transaction usable, as on SQLite), and a connection that went
// away opened again at its next use outside a transaction.
#include <libpq-fe.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pg_dialect.h"
#include "quote_internal.h"
#include "sqlaccess/Engine.h"
#include "sqltext_internal.h"

namespace sqlaccess {
namespace {

// Prepared statements a connection keeps; texts with literals in them come
// and go, so the least recently used are released beyond this many.
const size_t kPreparedKept = 256;
// Batch rows sent between two syncs: their answers stay well inside the
// socket buffers, so neither side waits on the other.
const long kRowsPerSync = 1000;

// PostgreSQL type identifiers read as numbers.
const Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26,
          kFloat4Oid = 700, kFloat8Oid = 701, kNumericOid = 1700;

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// A duplicate key answers the code callers test for; other server errors
// carry their SQLSTATE as a number (base 36) and in the text.
int nativeCode(const char* state) {
    if (!state || !*state)
        return SA_ERR_LIBRARY;
    if (std::strcmp(state, "23505") == 0)
        return SA_ERR_DUPLICATE_KEY;
    return static_cast<int>(std::strtol(state, nullptr, 36));
}

[[noreturn]] void raise(PGconn* pg, const PGresult* r, const std::string& context = "") {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // One line, as traces want it: the message, then its detail.
    std::string text = trimmed(r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
    std::string detail = trimmed(r ? PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : nullptr);
    if (!detail.empty())
        text += ": " + detail;
    if (text.empty())
        text = trimmed(PQerrorMessage(pg));
    if (text.empty())
        text = "PostgreSQL call failed";
    // Text the server cannot store as UTF-8 is reported as the server
    // clients do, so the caller's repair path runs.
    if (state && std::strcmp(state, "22021") == 0)
        text = "UTF8 is null: " + text;
    if (state && *state)
        text += " (SQLSTATE " + std::string(state) + ")";
    if (!context.empty())
        text += " (" + context + ")";
    throw SAException(nativeCode(state), SAString(text));
}

bool succeeded(const PGresult* r) {
    ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

long rowsChanged(const PGresult* r) {
    const char* n = PQcmdTuples(const_cast<PGresult*>(r));
    return n && *n ? std::atol(n) : 0;
}

void silentNotice(void*, const char*) {}

const char* const kUnreadable = "(a connection text that libpq cannot read)";

// The options of a connection text other than the password. A text libpq
// cannot read is never shown: its pieces may be a password.
std::string withoutPassword(const std::string& conninfo, bool& hadPassword) {
    hadPassword = false;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        PQfreemem(err);
        return kUnreadable;
    }
    std::string out;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        if (std::strcmp(o->keyword, "password") == 0) {
            hadPassword = true;
            continue;
        }
        if (!out.empty())
            out += ' ';
        out += std::string(o->keyword) + "=" + o->val;
    }
    PQconninfoFree(opts);
    return out;
}

class PgConnection;

class PgStatement : public EngineStatement {
  public:
    PgStatement(PgConnection* conn, const std::string& sql)
        : conn_(conn), sql_(numberEachPlaceholder(sql, origin_)) {}
    const std::string& sql() const { return sql_; }

    void bindNull(int i) override { slot(i).null = true; }
    void bindLong(int i, long v) override { setNumber(i, v); }
    void bindDouble(int i, double v) override {
        char buf[32];
        int n = std::snprintf(buf, sizeof buf, "%.17g", v);
        setText(i, buf, static_cast<size_t>(n));
    }
    void bindText(int i, const char* p, size_t n, bool) override { setText(i, p, n); }

    bool step() override;
    void reset() override {
        result_.reset();
        ran_ = false;
        row_ = 0;
        changes_ = 0;
    }
    int columnCount() const override { return result_ ? PQnfields(result_.get()) : 0; }
    const char* columnName(int i) const override { return PQfname(result_.get(), i); }
    void readColumn(int i, SAField& f) const override;
    long changes() const override { return changes_; }
    long runRows(const EngineValue* values, size_t columns, long rows, const char* arena) override;

  private:
    struct Value {
        std::string text;
        bool null = true;
    };
    Value& slot(int i) {
        if (static_cast<size_t>(i) >= values_.size())
            values_.resize(static_cast<size_t>(i) + 1);
        return values_[static_cast<size_t>(i)];
    }
    void setText(int i, const char* p, size_t n) {
        Value& v = slot(i);
        v.text.assign(p, n);
        v.null = false;
    }
    void setNumber(int i, long n) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, n);
        setText(i, buf, static_cast<size_t>(r.ptr - buf));
    }
    void execute();

    // The value sent for each placeholder, by its parameter.
    const char* valueOf(size_t placeholder) const {
        size_t k = static_cast<size_t>(origin_[placeholder]);
        return k < values_.size() && !values_[k].null ? values_[k].text.c_str() : nullptr;
    }

    PgConnection* conn_;
    std::vector<int> origin_;  // parameter of each placeholder
    std::string sql_;
    std::vector<Value> values_;
    Result result_;
    bool ran_ = false;
    int row_ = 0;
    long changes_ = 0;
};

class PgConnection : public EngineConnection {
  public:
    explicit PgConnection(const SADataSourceConfig& cfg)
        : conninfo_(cfg.conninfo),
          owner_(cfg.dbName),
          lockTimeoutMs_(cfg.busyTimeoutMs),
          // NORMAL: a commit may be lost in a crash, never half applied.
          durable_(strcasecmp(cfg.synchronous.c_str(), "NORMAL") != 0) {
        bool hadPassword = false;
        described_ = withoutPassword(conninfo_, hadPassword);
        if (hadPassword) {
            throw SAException(SA_ERR_LIBRARY,
                              SAString("the PostgreSQL connection text holds a password; give it "
                                       "through PGPASSWORD or a password file (" +
                                       described_ + ")"));
        }
        if (described_ == kUnreadable)
            throw SAException(SA_ERR_LIBRARY,
                              SAString("cannot connect to PostgreSQL: " + described_));
        if (!connect()) {
            std::string text = trimmed(PQerrorMessage(pg_));
            PQfinish(pg_);
            pg_ = nullptr;
            throw SAException(SA_ERR_LIBRARY, SAString("cannot connect to PostgreSQL (" +
                                                       described_ + "): " + text));
        }
    }
    ~PgConnection() override {
        if (pg_)
            PQfinish(pg_);
    }

    bool isOpen() const override { return const_cast<PgConnection*>(this)->alive(); }

    void appendPlaceholder(int i, std::string& out) const override {
        out.push_back('$');
        out += std::to_string(i + 1);
    }

    std::string quoteIdentifier(const std::string& name) const override {
        return quotedWith(name, '"');
    }

    std::unique_ptr<EngineStatement> prepare(const std::string& sql) override {
        std::set<std::string> schemas;
        std::string adapted = dialect_->adapt(sql, schemas);
        for (const std::string& s : schemas) ensureSchema(s);
        auto st = std::make_unique<PgStatement>(this, adapted);
        guarded([&] { preparedName(st->sql()); });
        return st;
    }

    std::vector<std::string> tableColumns(const std::string& table) override {
        std::vector<std::string> cols = catalogueNames(
            std::string("select a.attname from pg_catalog.pg_attribute a where a.attrelid = ") +
                kRelation + " and a.attnum > 0 and not a.attisdropped order by a.attnum",
            table);
        if (cols.empty())
            throw SAException(SA_ERR_LIBRARY, SAString("no such table: " + table));
        return cols;
    }

    std::vector<std::string> tableIndexes(const std::string& table) override {
        return catalogueNames(
            std::string("select ic.relname from pg_catalog.pg_index i join pg_catalog.pg_class ic "
                        "on ic.oid = i.indexrelid where i.indrelid = ") +
                kRelation + " order by 1",
            table);
    }

    void begin() override {
        exec("BEGIN");
        explicit_ = true;
    }
    void commit() override {
        explicit_ = false;
        finish("COMMIT");
    }
    void rollback() override {
        explicit_ = false;
        if (inTransaction())
            exec("ROLLBACK");
    }
    bool inTransaction() const override {
        if (!pg_)
            return false;
        PGTransactionStatusType t = PQtransactionStatus(pg_);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }

    // A batch's own transaction is opened and committed inside the batch's
    // pipeline (one round trip for all of it); a batch inside an open
    // transaction gets a savepoint.
    void beginAtomic() override {
        ownTransaction_ = !inTransaction();
        committedAhead_ = false;
        pendingBegin_ = ownTransaction_;
        if (!ownTransaction_)
            exec("SAVEPOINT sa_batch");
    }
    void commitAtomic() override {
        if (ownTransaction_ && (pendingBegin_ || committedAhead_)) {
            pendingBegin_ = committedAhead_ = false;
            return;
        }
        if (ownTransaction_)
            finish("COMMIT");
        else
            exec("RELEASE SAVEPOINT sa_batch");
    }
    void rollbackAtomic() override {
        pendingBegin_ = committedAhead_ = false;
        if (!inTransaction())
            return;
        quietly(ownTransaction_ ? "ROLLBACK"
                                : "ROLLBACK TO SAVEPOINT sa_batch; RELEASE SAVEPOINT sa_batch");
    }
    // For the batch: whether it opens (and commits) the transaction itself.
    bool takePendingBegin() {
        bool pending = pendingBegin_;
        pendingBegin_ = false;
        return pending;
    }
    void setCommittedAhead() { committedAhead_ = true; }

    // Results are read whole when a statement runs: nothing stays open.
    void resetStatements() override {}

    PGconn* pg() const { return pg_; }

    // The name of the prepared form of sql, preparing it on first use.
    const std::string& preparedName(const std::string& sql) {
        auto it = prepared_.find(sql);
        if (it != prepared_.end()) {
            it->second.used = ++uses_;
            return it->second.name;
        }
        if (prepared_.size() >= kPreparedKept)
            releaseOldest();
        std::string name = "sa_" + std::to_string(++named_);
        Result r(PQprepare(pg_, name.c_str(), sql.c_str(), 0, nullptr));
        if (!succeeded(r.get()))
            raise(pg_, r.get());
        Prepared& p = prepared_[sql];
        p.name = name;
        p.used = ++uses_;
        return p.name;
    }

    // The server's types of the placeholders of sql (prepared before).
    const std::vector<Oid>& parameterTypes(const std::string& sql) {
        preparedName(sql);
        Prepared& p = prepared_[sql];
        if (!p.described) {
            Result r(PQdescribePrepared(pg_, p.name.c_str()));
            if (!succeeded(r.get()))
                raise(pg_, r.get(), "describe");
            p.types.resize(static_cast<size_t>(PQnparams(r.get())));
            for (size_t i = 0; i < p.types.size(); ++i)
                p.types[i] = PQparamtype(r.get(), static_cast<int>(i));
            p.described = true;
        }
        return p.types;
    }

    // Runs fn under a savepoint when a transaction is open, rolled back to
    // when fn throws: PostgreSQL would otherwise refuse every later
    // statement of the transaction.
    template <class F>
    void guarded(F&& fn) {
        if (PQtransactionStatus(pg_) != PQTRANS_INTRANS) {
            fn();
            return;
        }
        exec("SAVEPOINT sa_stmt");
        try {
            fn();
        } catch (...) {
            quietly("ROLLBACK TO SAVEPOINT sa_stmt; RELEASE SAVEPOINT sa_stmt");
            throw;
        }
        exec("RELEASE SAVEPOINT sa_stmt");
    }

  private:
    struct Prepared {
        std::string name;
        long used = 0;
        bool described = false;
        std::vector<Oid> types;  // of its placeholders, once described
    };

    bool connect() {
        pg_ = PQconnectdb(conninfo_.c_str());
        if (!pg_ || PQstatus(pg_) != CONNECTION_OK)
            return false;
        PQsetNoticeProcessor(pg_, silentNotice, nullptr);
        prepared_.clear();
        schemas_.clear();
        dialect_ = std::make_unique<PgDialect>(std::set<std::string>{lower(PQdb(pg_)), "main"});
        std::string owner = owner_;
        for (char& c : owner) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The server catalog views, over this database's own schema.
        const std::string own =
            " from pg_catalog.pg_class c where c.relnamespace = (select oid from"
            " pg_catalog.pg_namespace where nspname = current_schema()) and c.relkind in ";
        std::string setup =
            "SET client_encoding = 'UTF8'; SET lock_timeout = " +
            std::to_string(lockTimeoutMs_ < 0 ? 0 : lockTimeoutMs_) +
            "; SET synchronous_commit = " + (durable_ ? "on" : "off") +
            "; CREATE TEMP VIEW sysobjects(name, type) AS SELECT c.relname::text, CASE c.relkind"
            " WHEN 'r' THEN 'U' WHEN 'p' THEN 'U' WHEN 'i' THEN 'I' WHEN 'v' THEN 'V' ELSE"
            " c.relkind::text END" +
            own + "('r', 'p', 'i', 'v'); CREATE TEMP VIEW all_tables(TABLE_NAME, OWNER) AS SELECT" +
            " c.relname::text, " + quotedWith(owner, '\'') + "::text" + own + "('r', 'p')";
        Result r(PQexec(pg_, setup.c_str()));
        return succeeded(r.get());
    }

    // A connection the server dropped is opened again, unless the caller
    // still holds a transaction on it: that one must end in a failure.
    bool alive() {
        if (!pg_)
            return false;
        if (PQstatus(pg_) == CONNECTION_OK && PQtransactionStatus(pg_) == PQTRANS_IDLE) {
            PQconsumeInput(pg_);  // notices a server that has gone away
        }
        if (PQstatus(pg_) == CONNECTION_OK)
            return true;
        if (explicit_)
            return false;
        PQfinish(pg_);
        return connect();
    }

    void exec(const char* sql) {
        Result r(PQexec(pg_, sql));
        if (!succeeded(r.get()))
            raise(pg_, r.get(), sql);
    }

    // A statement whose own failure must not hide the one being reported.
    void quietly(const char* sql) { Result r(PQexec(pg_, sql)); }

    // COMMIT of a transaction that a failure aborted only rolls back:
    // reported as the failure it is.
    void finish(const char* sql) {
        if (PQtransactionStatus(pg_) == PQTRANS_INERROR) {
            quietly("ROLLBACK");
            throw SAException(SA_ERR_LIBRARY,
                              "transaction was aborted by a failed statement; rolled back");
        }
        exec(sql);
    }

    void releaseOldest() {
        auto oldest = prepared_.begin();
        for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
            if (it->second.used < oldest->second.used)
                oldest = it;
        }
        quietly(("DEALLOCATE " + oldest->second.name).c_str());
        prepared_.erase(oldest);
    }

    // The oid of the table whose name is bound as $1 and schema as $2 (""
    // for the current one): the exact name first, then the one PostgreSQL
    // folded it to.
    static constexpr const char* kRelation =
        "(select c.oid from pg_catalog.pg_class c join pg_catalog.pg_namespace n"
        " on n.oid = c.relnamespace where n.nspname::text = coalesce(nullif($2::text, ''),"
        " current_schema()) and c.relname::text in ($1::text, lower($1::text))"
        " and c.relkind in ('r', 'p', 'v', 'm', 'f')"
        " order by c.relname::text = $1::text desc limit 1)";

    // The first column of a catalogue query about one table, bound as $1
    // (its name) and $2 (its schema).
    std::vector<std::string> catalogueNames(const std::string& sql, const std::string& table) {
        std::string schema, name = table;
        size_t dots = table.find("..");
        if (dots != std::string::npos) {
            schema = dialect_->schemaOf(table.substr(0, dots));
            name = table.substr(dots + 2);
        }
        PgStatement st(this, sql);
        st.bindText(0, name.data(), name.size(), true);
        st.bindText(1, schema.data(), schema.size(), true);
        std::vector<std::string> names;
        SAField column("name");
        while (st.step()) {
            st.readColumn(0, column);
            names.push_back(column.asString());
        }
        return names;
    }

    // A schema named by "db..tbl" is made on first use; one made inside a
    // transaction is remembered only once that transaction is gone.
    void ensureSchema(const std::string& schema) {
        if (schemas_.count(schema))
            return;
        bool inTx = inTransaction();
        std::string sql = "CREATE SCHEMA IF NOT EXISTS " + quoteIdentifier(schema);
        try {
            guarded([&] { exec(sql.c_str()); });
        } catch (const SAException&) {
            // Another connection made it at the same moment.
            guarded([&] { exec(sql.c_str()); });
        }
        if (!inTx)
            schemas_.insert(schema);
    }

    std::string conninfo_, described_, owner_;
    long lockTimeoutMs_;
    bool durable_;
    PGconn* pg_ = nullptr;
    std::unique_ptr<PgDialect> dialect_;
    std::map<std::string, Prepared> prepared_;
    std::set<std::string> schemas_;
    long uses_ = 0, named_ = 0;
    bool ownTransaction_ = false;
    bool pendingBegin_ = false;    // the batch's BEGIN is still to be sent
    bool committedAhead_ = false;  // the batch's pipeline committed it
    bool explicit_ = false;        // the caller's BEGIN is open
};

void PgStatement::execute() {
    conn_->guarded([&] {
        const std::string& name = conn_->preparedName(sql_);
        std::vector<const char*> ptrs(origin_.size());
        for (size_t k = 0; k < ptrs.size(); ++k) ptrs[k] = valueOf(k);
        Result r(PQexecPrepared(conn_->pg(), name.c_str(), static_cast<int>(ptrs.size()),
                                ptrs.data(), nullptr, nullptr, 0));
        if (!succeeded(r.get()))
            raise(conn_->pg(), r.get());
        result_ = std::move(r);
    });
    changes_ = rowsChanged(result_.get());
}

bool PgStatement::step() {
    if (!ran_) {
        ran_ = true;
        row_ = 0;
        execute();
    } else {
        ++row_;
    }
    return result_ && row_ < PQntuples(result_.get());
}

void PgStatement::readColumn(int i, SAField& f) const {
    PGresult* r = result_.get();
    if (PQgetisnull(r, row_, i)) {
        f.setValue(SA_dtNull, 0, 0, nullptr, 0);
        return;
    }
    const char* p = PQgetvalue(r, row_, i);
    size_t n = static_cast<size_t>(PQgetlength(r, row_, i));
    Oid type = PQftype(r, i);
    if (type == kInt8Oid || type == kInt4Oid || type == kInt2Oid || type == kOidOid ||
        (type == kNumericOid && !std::strchr(p, '.'))) {
        long v = std::strtol(p, nullptr, 10);
        f.setValue(SA_dtLong, v, static_cast<double>(v), nullptr, 0);
    } else if (type == kFloat8Oid || type == kFloat4Oid || type == kNumericOid) {
        double d = std::strtod(p, nullptr);
        f.setValue(SA_dtDouble, static_cast<long>(d), d, nullptr, 0);
    } else if (type == kBoolOid) {
        long v = *p == 't' ? 1 : 0;
        f.setValue(SA_dtLong, v, static_cast<double>(v), nullptr, 0);
    } else {
        f.setValue(SA_dtString, 0, 0, p, n);
    }
}

// Leaves pipeline mode however the batch ends.
struct Pipeline {
    explicit Pipeline(PGconn* pg) : pg_(pg) {
        if (PQenterPipelineMode(pg_) != 1)
            raise(pg_, nullptr, "pipeline");
    }
    ~Pipeline() { PQexitPipelineMode(pg_); }
    PGconn* pg_;
};

// Sends a statement of no parameters into the pipeline.
bool sendPlain(PGconn* pg, const char* sql) {
    return PQsendQueryParams(pg, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

// Reads every answer up to the next sync: adds the rows changed to total and
// keeps the first failure. False when the connection is gone.
bool readToSync(PGconn* pg, long& total, Result& failure) {
    for (;;) {
        PGresult* res = PQgetResult(pg);
        if (!res) {
            if (PQstatus(pg) != CONNECTION_OK)
                return false;
            continue;
        }
        ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(res);
            return true;
        }
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            total += rowsChanged(res);
        } else if (st != PGRES_PIPELINE_ABORTED && !failure) {
            failure.reset(res);
            continue;
        }
        PQclear(res);
    }
}

// A whole number in the server's binary form of an integer column, when it
// fits: no text to write or parse.
bool appendBinaryInteger(long n, Oid type, std::string& buf) {
    int bytes = type == kInt8Oid ? 8 : type == kInt4Oid ? 4 : type == kInt2Oid ? 2 : 0;
    if (bytes == 0 || (bytes < 8 && (n < -(1L << (bytes * 8 - 1)) || n >= (1L << (bytes * 8 - 1)))))
        return false;
    for (int i = bytes - 1; i >= 0; --i)
        buf.push_back(static_cast<char>((static_cast<unsigned long>(n) >> (i * 8)) & 0xff));
    return true;
}

// One row's values as libpq takes them, placeholder by placeholder, in one
// buffer: integers in binary where the column is one, the rest NUL-ended text.
struct RowValues {
    std::string buf;
    std::vector<long> at;  // -1 for NULL
    std::vector<int> lengths, formats;
    std::vector<const char*> ptrs;

    explicit RowValues(size_t placeholders)
        : at(placeholders), lengths(placeholders), formats(placeholders), ptrs(placeholders) {}

    void fill(const EngineValue* row, size_t columns, const char* arena,
              const std::vector<int>& origin, const std::vector<Oid>& types) {
        buf.clear();
        char number[32];
        for (size_t p = 0; p < at.size(); ++p) {
            const size_t k = static_cast<size_t>(origin[p]);
            const EngineValue* v = k < columns ? row + k : nullptr;
            const size_t start = buf.size();
            at[p] = static_cast<long>(start);
            formats[p] = 0;
            switch (v ? v->type : SA_dtNull) {
                case SA_dtLong:
                case SA_dtShort:
                    if (p < types.size() && appendBinaryInteger(v->l, types[p], buf)) {
                        formats[p] = 1;
                        break;
                    }
                    buf.append(number, std::to_chars(number, number + sizeof number, v->l).ptr);
                    break;
                case SA_dtDouble:
                    buf.append(number, static_cast<size_t>(
                                           std::snprintf(number, sizeof number, "%.17g", v->d)));
                    break;
                case SA_dtString:
                case SA_dtCLob:
                    // An empty text stays a text, never NULL.
                    buf.append(v->len ? arena + v->off : "", v->len);
                    break;
                default:
                    at[p] = -1;
            }
            lengths[p] = static_cast<int>(buf.size() - start);
            buf.push_back('\0');
        }
        for (size_t p = 0; p < at.size(); ++p) ptrs[p] = at[p] < 0 ? nullptr : buf.data() + at[p];
    }
};

long PgStatement::runRows(const EngineValue* v, size_t columns, long rows, const char* arena) {
    reset();
    const std::string name = conn_->preparedName(sql_);
    const std::vector<Oid> types = conn_->parameterTypes(sql_);
    PGconn* pg = conn_->pg();
    const bool ownTransaction = conn_->takePendingBegin();
    RowValues row(origin_.size());
    const int n = static_cast<int>(origin_.size());
    long total = 0;
    Result failure;
    bool sent = true;
    {
        Pipeline pipeline(pg);
        if (ownTransaction)
            sent = sendPlain(pg, "BEGIN");
        for (long done = 0; sent && done < rows && !failure;) {
            long chunk = std::min(kRowsPerSync, rows - done);
            for (long r = 0; r < chunk && sent; ++r, v += columns) {
                row.fill(v, columns, arena, origin_, types);
                sent = PQsendQueryPrepared(pg, name.c_str(), n, row.ptrs.data(), row.lengths.data(),
                                           row.formats.data(), 0) == 1;
            }
            done += chunk;
            if (sent && ownTransaction && done == rows)
                sent = sendPlain(pg, "COMMIT");
            sent = sent && PQpipelineSync(pg) == 1 && readToSync(pg, total, failure);
        }
    }
    if (failure)
        raise(pg, failure.get());
    if (!sent)
        raise(pg, nullptr, "batch");
    if (ownTransaction)
        conn_->setCommittedAhead();
    return total;
}

}  // namespace

std::unique_ptr<EngineConnection> openPostgresConnection(const SADataSourceConfig& cfg) {
    return std::make_unique<PgConnection>(cfg);
}

std::string describePostgres(const std::string& conninfo) {
    bool hadPassword = false;
    return withoutPassword(conninfo, hadPassword);
}

}  // namespace sqlaccess
