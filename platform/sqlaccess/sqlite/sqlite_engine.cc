// The SQLite engine: connections in WAL mode, prepared statements, and the
// closed list of server constructs it adapts (truncate, db..tbl, catalog
// views, grant, integer mod, row and table locks).
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "hooks_internal.h"
#include "quote_internal.h"
#include "sqlaccess/Engine.h"
#include "sqltext_internal.h"

namespace sqlaccess {
namespace {

// The row and table locks of the server engines. The write transaction that
// BEGIN IMMEDIATE starts holds the database's one write lock already, so
// "lock table ..." runs as nothing and a select's closing "for update" goes.
bool isLockTable(const std::string& sql) {
    return afterWord(sql, afterWord(sql, 0, "lock"), "table") != std::string::npos;
}

// Whether s has `word` (any case) at i, after a blank.
bool blankThenWord(const std::string& s, size_t i, const char* word) {
    return i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])) &&
           strncasecmp(s.c_str() + i, word, std::strlen(word)) == 0;
}

std::string withoutForUpdate(const std::string& sql) {
    static const char* const kBlanks = " \t\r\n";
    if (afterWord(sql, 0, "select") == std::string::npos)
        return sql;
    size_t last = sql.find_last_not_of("; \t\r\n");
    if (last == std::string::npos || last < 6)
        return sql;
    size_t update = last + 1 - 6;
    if (!blankThenWord(sql, update, "update"))
        return sql;
    size_t beforeUpdate = sql.find_last_not_of(kBlanks, update - 1);
    if (beforeUpdate == std::string::npos || beforeUpdate < 3)
        return sql;
    size_t forAt = beforeUpdate + 1 - 3;
    return blankThenWord(sql, forAt, "for") ? sql.substr(0, forAt) : sql;
}

// The databases attached by any connection, per main database file: every
// other connection on that file attaches them too at its next chance outside
// a transaction, so a first use inside one finds them. Only names a setting
// or a statement gave get here: a file merely lying in the folder is never
// opened (it may be a backup, or another program's database).
// SQLite's own busy-time-out schedule (ms), kept so that a test can see a
// connection start to wait for another's lock.
int busyWait(void* timeoutMs, int count) {
    static const int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static const int totals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    const int n = static_cast<int>(sizeof(delays) / sizeof(delays[0]));
    if (count == 0)
        testhooks::lockWaitStarts();
    int delay = count < n ? delays[count] : delays[n - 1];
    long prior =
        count < n ? totals[count] : totals[n - 1] + long(delays[n - 1]) * (count - (n - 1));
    const long timeout = *static_cast<const long*>(timeoutMs);
    if (prior + delay > timeout) {
        delay = static_cast<int>(timeout - prior);
        if (delay <= 0)
            return 0;
    }
    sqlite3_sleep(delay);
    return 1;
}

struct AttachRegistry {
    std::mutex mu;
    std::map<std::string, std::set<std::string>> names;  // main file -> names
    std::atomic<long> generation{0};

    void add(const std::string& mainFile, const std::string& name) {
        std::lock_guard<std::mutex> lock(mu);
        if (names[mainFile].insert(name).second)
            ++generation;
    }
    std::set<std::string> of(const std::string& mainFile) {
        std::lock_guard<std::mutex> lock(mu);
        auto it = names.find(mainFile);
        return it == names.end() ? std::set<std::string>() : it->second;
    }
};

// Never destroyed: the process's pool outlives static destruction.
AttachRegistry& registry() {
    static AttachRegistry* r = new AttachRegistry();
    return *r;
}

[[noreturn]] void raise(int code, std::string text) {
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) {
        code = SA_ERR_DUPLICATE_KEY;
    }
    throw SAException(code, SAString(std::move(text)));
}

[[noreturn]] void throwError(sqlite3* db, int rc, const std::string& context = std::string()) {
    int code = db ? sqlite3_extended_errcode(db) : rc;
    if (code == SQLITE_OK)
        code = rc;
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!context.empty())
        text += " (" + context + ")";
    raise(code, std::move(text));
}

// Integer remainder, as the server dialects have it; NULL for a zero divisor.
void modFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_int64 a = sqlite3_value_int64(argv[0]);
    sqlite3_int64 b = sqlite3_value_int64(argv[1]);
    if (b == 0) {
        sqlite3_result_null(ctx);
    } else if (b == -1) {
        sqlite3_result_int64(ctx, 0);
    } else {
        sqlite3_result_int64(ctx, a % b);
    }
}

class SqliteStatement : public EngineStatement {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    void bindNull(int i) override { check(sqlite3_bind_null(st_, i + 1)); }
    void bindLong(int i, long v) override { check(sqlite3_bind_int64(st_, i + 1, v)); }
    void bindDouble(int i, double v) override { check(sqlite3_bind_double(st_, i + 1, v)); }
    void bindText(int i, const char* p, size_t n, bool copy) override {
        check(sqlite3_bind_text64(st_, i + 1, p, n, copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                                  SQLITE_UTF8));
    }

    bool step() override {
        if (!st_)
            return false;
        if (!running_) {
            running_ = true;
            before_ = sqlite3_total_changes64(db_);
        }
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            stepFailed();
        return false;
    }

    long runRows(const EngineValue* v, size_t columns, long rows, const char* arena) override {
        if (!st_)
            return 0;
        sqlite3_reset(st_);
        running_ = false;
        long total = 0;
        for (long r = 0; r < rows; ++r) {
            for (size_t k = 0; k < columns; ++k, ++v) {
                int i = static_cast<int>(k) + 1;
                int rc;
                switch (v->type) {
                    case SA_dtLong:
                    case SA_dtShort:
                        rc = sqlite3_bind_int64(st_, i, v->l);
                        break;
                    case SA_dtDouble:
                        rc = sqlite3_bind_double(st_, i, v->d);
                        break;
                    case SA_dtString:
                    case SA_dtCLob:
                        // An empty text stays a text, never NULL.
                        rc = sqlite3_bind_text64(st_, i, v->len ? arena + v->off : "", v->len,
                                                 SQLITE_STATIC, SQLITE_UTF8);
                        break;
                    default:
                        rc = sqlite3_bind_null(st_, i);
                }
                check(rc);
            }
            sqlite3_int64 before = sqlite3_total_changes64(db_);
            int rc;
            while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                stepFailed();
            if (sqlite3_total_changes64(db_) != before)
                total += static_cast<long>(sqlite3_changes64(db_));
            sqlite3_reset(st_);
        }
        return total;
    }

    void reset() override {
        if (st_)
            sqlite3_reset(st_);
        running_ = false;
    }

    int columnCount() const override { return st_ ? sqlite3_column_count(st_) : 0; }
    const char* columnName(int i) const override { return sqlite3_column_name(st_, i); }

    void readColumn(int i, SAField& f) const override {
        // One look-up of the column, then its value read directly. The value
        // is unprotected, which matters only to a connection shared between
        // threads; a connection here is used by one thread at a time.
        sqlite3_value* v = sqlite3_column_value(st_, i);
        switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 n = sqlite3_value_int64(v);
                f.setValue(SA_dtLong, n, static_cast<double>(n), nullptr, 0);
                break;
            }
            case SQLITE_FLOAT: {
                double d = sqlite3_value_double(v);
                f.setValue(SA_dtDouble, static_cast<long>(d), d, nullptr, 0);
                break;
            }
            case SQLITE_NULL:
                f.setValue(SA_dtNull, 0, 0, nullptr, 0);
                break;
            default: {
                const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
                f.setValue(SA_dtString, 0, 0, p ? p : "", p ? n : 0);
                break;
            }
        }
    }

    long changes() const override {
        if (!st_ || sqlite3_total_changes64(db_) == before_)
            return 0;
        return static_cast<long>(sqlite3_changes64(db_));
    }

  private:
    [[noreturn]] void stepFailed() {
        // The message is taken before reset so it describes this failure.
        int code = sqlite3_extended_errcode(db_);
        std::string text = sqlite3_errmsg(db_);
        sqlite3_reset(st_);
        running_ = false;
        raise(code, std::move(text));
    }

    void check(int rc) {
        if (rc != SQLITE_OK)
            throwError(db_, rc, "bind");
    }

    sqlite3* db_;
    sqlite3_stmt* st_;  // null for a statement that does nothing
    bool running_ = false;
    sqlite3_int64 before_ = 0;
};

// What a commit waits for: FULL syncs the log at every commit, so a committed
// batch survives a power failure; NORMAL may lose the last commits.
const char* synchronousMode(const std::string& mode) {
    if (mode.empty() || strcasecmp(mode.c_str(), "FULL") == 0)
        return "FULL";
    if (strcasecmp(mode.c_str(), "NORMAL") == 0)
        return "NORMAL";
    throw SAException(SA_ERR_LIBRARY,
                      SAString("unknown synchronous mode \"" + mode + "\" (FULL or NORMAL)"));
}

class SqliteConnection : public EngineConnection {
  public:
    explicit SqliteConnection(const SADataSourceConfig& cfg) {
        path_ = cfg.database;
        // SQLite would open a private temporary database for either, and a
        // pool would then report success while nothing reaches the file.
        if (path_.empty() || path_ == ":memory:") {
            throw SAException(SA_ERR_LIBRARY, SAString("no database file: the name is empty or \"" +
                                                       path_ + "\", which keeps nothing on disk"));
        }
        synchronous_ = synchronousMode(cfg.synchronous);
        size_t slash = path_.rfind('/');
        dir_ = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
        std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        mainStem_ = lower(base.substr(0, base.find('.')));

        int rc = sqlite3_open_v2(path_.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw SAException(rc, SAString("cannot open database " + path_ + ": " + text));
        }
        try {
            sqlite3_extended_result_codes(db_, 1);
            busyTimeoutMs_ = std::max(0L, cfg.busyTimeoutMs);
            sqlite3_busy_handler(db_, busyWait, &busyTimeoutMs_);
            execSetUp("PRAGMA journal_mode=WAL");
            execSetUp(std::string("PRAGMA synchronous=") + synchronous_);
            execSetUp("PRAGMA case_sensitive_like=ON");
            // The catalog views live in the temporary schema; keep it off disk.
            execSetUp("PRAGMA temp_store=MEMORY");
            int frc = sqlite3_create_function(db_, "mod", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, modFunction, nullptr, nullptr);
            if (frc != SQLITE_OK)
                throwError(db_, frc, "mod");
            createCatalogViews(cfg.dbName.empty() ? mainStem_ : std::string(cfg.dbName));
            // The temporary database of the settings, and what other
            // connections of this file have attached so far.
            if (!cfg.tempDbName.empty())
                schemaFor(cfg.tempDbName);
            syncAttachments();
        } catch (...) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw;
        }
    }

    ~SqliteConnection() override {
        // Statements of commands that outlive the connection finalize later.
        if (db_)
            sqlite3_close_v2(db_);
    }

    bool isOpen() const override { return db_ != nullptr; }

    void appendPlaceholder(int i, std::string& out) const override {
        out.push_back('?');
        out += std::to_string(i + 1);
    }

    std::string quoteIdentifier(const std::string& name) const override {
        return quotedWith(name, '"');
    }

    std::unique_ptr<EngineStatement> prepare(const std::string& sql) override {
        syncAttachments();
        std::string adapted = adapt(sql);
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(db_, adapted.c_str(), static_cast<int>(adapted.size()),
                                    SQLITE_PREPARE_PERSISTENT, &st, &tail);
        if (rc != SQLITE_OK)
            throwError(db_, rc);
        auto stmt = std::make_unique<SqliteStatement>(db_, st);
        for (; tail && *tail; ++tail) {
            if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
                throw SAException(SA_ERR_LIBRARY, "one statement per command: " + sql);
            }
        }
        return stmt;
    }

    std::vector<std::string> tableColumns(const std::string& table) override {
        std::vector<std::string> cols = pragmaNames("table_info", table);
        if (cols.empty())
            throw SAException(SA_ERR_LIBRARY, SAString("no such table: " + table));
        return cols;
    }

    std::vector<std::string> tableIndexes(const std::string& table) override {
        return pragmaNames("index_list", table);
    }

    void begin() override {
        syncAttachments();
        exec("BEGIN IMMEDIATE");
    }
    void commit() override { exec("COMMIT"); }
    void rollback() override {
        if (inTransaction())
            exec("ROLLBACK");
    }
    bool inTransaction() const override { return db_ && !sqlite3_get_autocommit(db_); }

    void beginAtomic() override {
        syncAttachments();
        ownTransaction_ = !inTransaction();
        // Deferred: the first write takes the lock (waiting as busy), and only
        // the databases written join the transaction.
        exec(ownTransaction_ ? "BEGIN" : "SAVEPOINT sa_batch");
    }
    void commitAtomic() override { exec(ownTransaction_ ? "COMMIT" : "RELEASE sa_batch"); }
    void rollbackAtomic() override {
        // Some failures end the transaction on their own; what is left goes.
        if (!inTransaction())
            return;
        if (ownTransaction_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            sqlite3_exec(db_, "ROLLBACK TO sa_batch; RELEASE sa_batch", nullptr, nullptr, nullptr);
        }
    }

    void resetStatements() override {
        for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st;
             st = sqlite3_next_stmt(db_, st)) {
            if (sqlite3_stmt_busy(st))
                sqlite3_reset(st);
        }
    }

    void checkpoint() override {
        // Every attached database too; a reader still open only shortens it.
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

  private:
    // The "name" column of a table's pragma (table_info, index_list), in order.
    std::vector<std::string> pragmaNames(const char* pragma, const std::string& table) {
        std::string schema = "main", name = table;
        size_t dots = table.find("..");
        if (dots != std::string::npos) {
            schema = schemaFor(table.substr(0, dots));
            name = table.substr(dots + 2);
        }
        std::string sql =
            "PRAGMA " + quoteIdentifier(schema) + "." + pragma + "(" + quoteIdentifier(name) + ")";
        // A pragma answers "schema has changed" rather than prepare itself
        // again when another connection changed the schema since its prepare,
        // as other processes do when they create their tables at the same
        // moment: it is prepared again here, as SQLite does for a statement.
        const int kSchemaRetries = 50;
        for (int attempt = 1;; ++attempt) {
            try {
                SqliteStatement st(db_, rawPrepare(sql));
                std::vector<std::string> names;
                SAField column("name");
                while (st.step()) {
                    st.readColumn(1, column);
                    names.push_back(column.asString());
                }
                return names;
            } catch (const SAException& e) {
                if ((e.ErrNativeCode() & 0xff) != SQLITE_SCHEMA || attempt == kSchemaRetries)
                    throw;
            }
        }
    }

    void exec(const char* sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            sqlite3_free(err);
            throwError(db_, rc, sql);
        }
    }

    // A statement of a connection's set-up. Where waiting inside it could
    // deadlock, SQLite answers busy without calling the busy handler: two
    // connections switching a new file to WAL at once both hold a read lock
    // and want the write lock, and one of them is refused. Its read lock is
    // gone with the refusal, so trying again, within the busy time-out and on
    // the busy handler's own schedule, lets the other finish first.
    void execSetUp(const std::string& sql) {
        const auto start = std::chrono::steady_clock::now();
        for (int count = 0;; ++count) {
            int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                return;
            const long waited =
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
            if ((rc & 0xff) != SQLITE_BUSY || waited >= busyTimeoutMs_ ||
                busyWait(&busyTimeoutMs_, count) == 0) {
                throwError(db_, rc, sql);
            }
        }
    }

    sqlite3_stmt* rawPrepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
        if (rc != SQLITE_OK)
            throwError(db_, rc, sql);
        return st;
    }

    static std::string sqlQuote(const std::string& s) { return quotedWith(s, '\''); }

    // The server catalog views, over the main database's own catalogue.
    void createCatalogViews(const std::string& owner) {
        std::string up = owner;
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string notInternal = " name NOT LIKE 'sqlite^_%' ESCAPE '^'";
        execSetUp(
            "CREATE TEMP VIEW sysobjects(name, type) AS SELECT name, CASE type"
            " WHEN 'table' THEN 'U' WHEN 'index' THEN 'I' WHEN 'view' THEN 'V'"
            " WHEN 'trigger' THEN 'TR' ELSE type END FROM main.sqlite_master WHERE" +
            notInternal);
        execSetUp("CREATE TEMP VIEW all_tables(TABLE_NAME, OWNER) AS SELECT name, " + sqlQuote(up) +
                  " FROM main.sqlite_master WHERE type = 'table' AND" + notInternal);
    }

    void attach(const std::string& name) {
        bool ok = true;
        for (char c : name) ok = ok && isIdentChar(c);
        if (!ok || name.empty()) {
            throw SAException(SA_ERR_LIBRARY, SAString("bad database name: " + name));
        }
        if (inTransaction()) {
            throw SAException(SA_ERR_LIBRARY,
                              SAString("database " + name +
                                       " is first used inside a transaction; use it once before"));
        }
        std::string file = dir_ + "/" + name + ".db";
        execSetUp("ATTACH DATABASE " + sqlQuote(file) + " AS " + quoteIdentifier(name));
        attached_.insert(lower(name));
        execSetUp("PRAGMA " + quoteIdentifier(name) + ".journal_mode=WAL");
        execSetUp("PRAGMA " + quoteIdentifier(name) + ".synchronous=" + synchronous_);
        registry().add(path_, name);
    }

    // Attaches what other connections attached since the last look.
    void syncAttachments() {
        long gen = registry().generation.load(std::memory_order_acquire);
        if (gen == seenGeneration_ || inTransaction())
            return;
        for (const std::string& name : registry().of(path_)) {
            std::string key = lower(name);
            if (key != mainStem_ && !attached_.count(key))
                attach(name);
        }
        seenGeneration_ = gen;
    }

    // The schema that a "db.." prefix names, attached on first use.
    std::string schemaFor(const std::string& db) {
        std::string key = lower(db);
        if (key == mainStem_ || key == "main")
            return "main";
        if (!attached_.count(key))
            attach(db);
        return db;
    }

    // The closed list of server constructs; anything else runs as written.
    std::string adapt(const std::string& sql) {
        if (afterWord(sql, 0, "grant") != std::string::npos || isLockTable(sql))
            return std::string();
        std::string s;
        size_t p = afterWord(sql, 0, "truncate");
        size_t q = p == std::string::npos ? p : afterWord(sql, p, "table");
        s = q == std::string::npos ? withoutForUpdate(sql) : "delete from " + sql.substr(q);
        if (s.find("..") == std::string::npos)
            return s;

        std::string out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (c == '\'' || c == '"') {
                size_t end = s.find(c, i + 1);
                if (end == std::string::npos)
                    end = s.size() - 1;
                out.append(s, i, end - i + 1);
                i = end;
                continue;
            }
            if (c == '.' && i + 1 < s.size() && s[i + 1] == '.' && i > 0 && isIdentChar(s[i - 1]) &&
                i + 2 < s.size() && (isIdentChar(s[i + 2]) || s[i + 2] == '"')) {
                size_t start = out.size();
                while (start > 0 && isIdentChar(out[start - 1])) --start;
                std::string schema = schemaFor(out.substr(start));
                out.replace(start, std::string::npos, quoteIdentifier(schema));
                out.push_back('.');
                ++i;
                continue;
            }
            out.push_back(c);
        }
        return out;
    }

    sqlite3* db_ = nullptr;
    std::string path_, dir_, mainStem_;
    std::set<std::string> attached_;
    long busyTimeoutMs_ = 0;
    const char* synchronous_ = "FULL";
    bool ownTransaction_ = false;
    long seenGeneration_ = -1;
};

}  // namespace

std::unique_ptr<EngineConnection> openSqliteConnection(const SADataSourceConfig& cfg) {
    return std::make_unique<SqliteConnection>(cfg);
}

}  // namespace sqlaccess
