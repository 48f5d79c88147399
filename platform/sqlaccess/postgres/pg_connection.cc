// The PostgreSQL connection: its set-up, transactions, the commit whose answer
// was lost, prepared statements and the catalogue look-ups.
#include "pg_connection.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "quote_internal.h"
#include "sqltext_internal.h"

namespace sqlaccess {
namespace pg {
namespace {

// Prepared statements a connection keeps; the least recently used go beyond.
const size_t kPreparedKept = 256;
// Texts remembered as run once; forgotten all together beyond.
const size_t kSeenKept = 4096;

// A duplicate key answers the code callers test for; other server errors
// carry their SQLSTATE as a number (base 36) and in the text.
int nativeCode(const char* state) {
    if (!state || !*state)
        return SA_ERR_LIBRARY;
    if (std::strcmp(state, "23505") == 0)
        return SA_ERR_DUPLICATE_KEY;
    return static_cast<int>(std::strtol(state, nullptr, 36));
}

// Runs one text with text parameters on a bare link and answers its result.
Result ask(PgLink& link, const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    link.queued(PQsendQueryParams(link.pg(), sql, static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0),
                sql);
    link.sync();
    Result answer, failure;
    for (;;) {
        Result r = link.next();
        if (r && PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC)
            break;
        if (r && !succeeded(r.get()) && !failure)
            failure = std::move(r);
        else if (r && !answer)
            answer = std::move(r);
    }
    if (failure)
        raise(link.pg(), failure.get(), sql);
    return answer;
}

}  // namespace

void raise(PGconn* pg, const PGresult* r, const std::string& context) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // One line, as traces want it: the message, then its detail.
    std::string text = oneLine(r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
    std::string detail = oneLine(r ? PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : nullptr);
    if (!detail.empty())
        text += ": " + detail;
    if (text.empty() && pg)
        text = oneLine(PQerrorMessage(pg));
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
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_SINGLE_TUPLE ||
           st == PGRES_EMPTY_QUERY;
}

long rowsChanged(const PGresult* r) {
    const char* n = PQcmdTuples(const_cast<PGresult*>(r));
    return n && *n ? std::atol(n) : 0;
}

PgConnection::PgConnection(const SADataSourceConfig& cfg)
    : cfg_(cfg), options_(readConnectionText(cfg.conninfo)), link_(options_, cfg.callTimeoutMs) {
    link_.setOnDrop([this] { forgetSession(); });
    connect();
}

PgConnection::~PgConnection() {
    for (PgStatement* st : statements_) st->connectionGone();
    link_.setOnDrop(nullptr);
}

void PgConnection::connect() {
    link_.connect();
    dialect_ = std::make_unique<PgDialect>(std::set<std::string>{lower(PQdb(link_.pg())), "main"},
                                           cfg_.dbName);
    const long lockTimeout = cfg_.busyTimeoutMs < 0 ? 0 : cfg_.busyTimeoutMs;
    const bool durable = strcasecmp(cfg_.synchronous.c_str(), "NORMAL") != 0;
    // Quote-doubled literals are safe only while a backslash is an ordinary
    // character, whatever the database, the role or the options say.
    run({"SET client_encoding = 'UTF8'", "SET standard_conforming_strings = on",
         "SET lock_timeout = " + std::to_string(lockTimeout),
         // NORMAL: a commit may be lost in a crash, never half applied; FULL
         // leaves a server setting that is as strong or stronger alone.
         durable ? "SELECT set_config('synchronous_commit', 'on', false) WHERE "
                   "current_setting('synchronous_commit') NOT IN ('on', 'remote_apply')"
                 : "SET synchronous_commit = off"});
    const char* scs = PQparameterStatus(link_.pg(), "standard_conforming_strings");
    const char* encoding = PQparameterStatus(link_.pg(), "client_encoding");
    if (!scs || std::strcmp(scs, "on") != 0 || !encoding || std::strcmp(encoding, "UTF8") != 0) {
        const std::string what = link_.described();
        link_.drop();
        throw SAException(SA_ERR_LIBRARY,
                          SAString("PostgreSQL (" + what +
                                   ") did not take standard_conforming_strings = on and "
                                   "client_encoding = UTF8; its texts cannot be written safely"));
    }
}

void PgConnection::forgetSession() {
    for (PgStatement* st : statements_) st->linkGone();
    onLink_ = nullptr;
    tx_ = PQTRANS_IDLE;
    prepared_.clear();
    seen_.clear();
    schemas_.clear();
    savepointTaken_ = false;
}

bool PgConnection::alive(std::string* why) {
    if (link_.connected()) {
        // Notices a server that has gone away, while nothing is under way.
        if (!onLink_ && tx_ == PQTRANS_IDLE)
            PQconsumeInput(link_.pg());
        if (PQstatus(link_.pg()) == CONNECTION_OK)
            return true;
        link_.drop();
    }
    if (explicit_) {
        // That one must end in a failure under its holder.
        if (why)
            *why = "the connection to PostgreSQL (" + link_.described() +
                   ") was lost inside a transaction";
        return false;
    }
    try {
        connect();
        return true;
    } catch (const SAException& e) {
        if (why)
            *why = e.ErrText();
        return false;
    }
}

bool PgConnection::isOpen() const {
    return const_cast<PgConnection*>(this)->alive(nullptr);
}

void PgConnection::ensureOpen() {
    std::string why;
    if (!alive(&why))
        throw SAException(SA_ERR_CONNECTION_LOST, SAString(why));
}

void PgConnection::appendPlaceholder(int i, std::string& out) const {
    out.push_back('$');
    out += std::to_string(i + 1);
}

std::string PgConnection::quoteIdentifier(const std::string& name) const {
    return quotedWith(name, '"');
}

std::unique_ptr<EngineStatement> PgConnection::prepare(const std::string& sql) {
    std::set<std::string> schemas;
    std::string adapted = dialect_->adapt(sql, schemas);
    for (const std::string& s : schemas) ensureSchema(s);
    return std::make_unique<PgStatement>(this, adapted);
}

void PgConnection::registerStatement(PgStatement* st) {
    statements_.insert(st);
}

void PgConnection::statementGone(PgStatement* st) {
    statements_.erase(st);
    if (onLink_ == st)
        onLink_ = nullptr;
}

void PgConnection::settle(const PgStatement* next) {
    if (onLink_ && onLink_ != next)
        onLink_->readAhead();
}

void PgConnection::roundClosed(PgStatement* st) {
    if (onLink_ == st)
        onLink_ = nullptr;
}

std::vector<Result> PgConnection::run(std::initializer_list<std::string> sqls, bool* queued) {
    settle();
    if (!link_.connected())
        throw SAException(SA_ERR_CONNECTION_LOST, SAString("the connection to PostgreSQL (" +
                                                           link_.described() + ") is lost"));
    link_.checkServer();
    for (const std::string& sql : sqls) {
        link_.queued(
            PQsendQueryParams(link_.pg(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0),
            sql.c_str());
    }
    if (queued)
        *queued = true;
    link_.sync();
    std::vector<Result> answers(sqls.size());
    size_t k = 0;
    Result failure;
    readRound(failure, [&](Result r) {
        if (!r)
            ++k;
        else if (k < answers.size())
            answers[k] = std::move(r);
    });
    if (failure)
        raise(link_.pg(), failure.get(), sqls.begin()->c_str());
    return answers;
}

void PgConnection::quietly(std::initializer_list<std::string> sqls) {
    try {
        run(sqls);
    } catch (const SAException&) {
        // Its own failure must not hide the one being reported.
    }
}

void PgConnection::begin() {
    // The transaction's id is known from the start: should the answer to
    // its commit be lost, the server can still be asked what became of it.
    std::vector<Result> r = run({"BEGIN", "SELECT txid_current()"});
    xid_ = r[1] ? std::atol(PQgetvalue(r[1].get(), 0, 0)) : 0;
    explicit_ = true;
}

void PgConnection::commit() {
    explicit_ = false;
    finish();
}

// COMMIT of a transaction that a failure aborted only rolls back: reported
// as the failure it is.
void PgConnection::finish() {
    settle();
    if (tx_ == PQTRANS_INERROR) {
        quietly({"ROLLBACK"});
        throw SAException(SA_ERR_LIBRARY,
                          "transaction was aborted by a failed statement; rolled back");
    }
    const long xid = xid_;
    const int pid = link_.connected() ? PQbackendPID(link_.pg()) : 0;
    bool queued = false;
    try {
        run({"COMMIT"}, &queued);
    } catch (const SAException& e) {
        if (e.ErrNativeCode() != SA_ERR_CONNECTION_LOST || !queued || xid == 0)
            throw;
        settleLostCommit(xid, pid, e);
    }
}

void PgConnection::rollback() {
    explicit_ = false;
    if (!link_.connected()) {
        tx_ = PQTRANS_IDLE;
        return;
    }
    settle();
    if (tx_ != PQTRANS_IDLE)
        quietly({"ROLLBACK"});
}

bool PgConnection::inTransaction() const {
    return link_.connected() && tx_ != PQTRANS_IDLE;
}

PgConnection::Outcome PgConnection::askOutcome(long xid, int pid, std::string& why) {
    const auto until = Clock::now() + std::chrono::milliseconds(cfg_.callTimeoutMs);
    const std::string id = std::to_string(xid);
    PgLink probe(options_, cfg_.callTimeoutMs);
    try {
        probe.connect(true);
        for (bool ended = false;;) {
            Result r = ask(probe, "SELECT txid_status($1::bigint)", {id});
            const char* status = r && !PQgetisnull(r.get(), 0, 0) ? PQgetvalue(r.get(), 0, 0) : "";
            if (std::strcmp(status, "committed") == 0)
                return Outcome::Committed;
            if (std::strcmp(status, "aborted") == 0)
                return Outcome::RolledBack;
            if (!*status) {
                why = "the server no longer knows the transaction";
                return Outcome::Unknown;
            }
            const long left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) {
                why = std::string("the transaction is still ") + status;
                return Outcome::Unknown;
            }
            if (!ended) {
                // Still under way in the session that was dropped: that
                // session is ended (never another: its transaction is checked).
                ended = true;
                ask(probe,
                    "SELECT pg_terminate_backend(pid, $3::bigint) FROM pg_catalog.pg_stat_activity"
                    " WHERE pid = $1::int AND backend_xid::text = ($2::bigint % 4294967296)::text",
                    {std::to_string(pid), id, std::to_string(left)});
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    } catch (const SAException& e) {
        why = e.ErrText();
        return Outcome::Unknown;
    }
}

void PgConnection::settleLostCommit(long xid, int pid, const SAException& lost) {
    std::string why;
    switch (askOutcome(xid, pid, why)) {
        case Outcome::Committed:
            return;
        case Outcome::RolledBack:
            throw SAException(SA_ERR_CONNECTION_LOST,
                              SAString(lost.ErrText() +
                                       "; the transaction was rolled back, nothing of it is kept"));
        case Outcome::Unknown:
            break;
    }
    throw SAException(
        SA_ERR_OUTCOME_UNKNOWN,
        SAString(lost.ErrText() + "; whether the transaction was committed is not known (" + why +
                 ")"));
}

// The batch opens and commits its own transaction, or takes its savepoint,
// inside its own round: nothing is left to do here once it ran.
void PgConnection::beginAtomic() {
    settle();
    ownTransaction_ = tx_ == PQTRANS_IDLE;
    savepointTaken_ = false;
}

void PgConnection::commitAtomic() {
    savepointTaken_ = false;
}

void PgConnection::rollbackAtomic() {
    const bool savepoint = savepointTaken_;
    savepointTaken_ = false;
    if (!link_.connected())
        return;
    settle();
    if (ownTransaction_ && tx_ != PQTRANS_IDLE)
        quietly({"ROLLBACK"});
    else if (!ownTransaction_ && savepoint)
        quietly({"ROLLBACK TO SAVEPOINT sa_batch", "RELEASE SAVEPOINT sa_batch"});
}

void PgConnection::resetStatements() {
    for (PgStatement* st : statements_) st->reset();
}

const std::string* PgConnection::planFor(const std::string& sql, bool& prepareNow) {
    prepareNow = false;
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) {
        it->second.used = ++uses_;
        return &it->second.name;
    }
    const size_t h = std::hash<std::string>()(sql);
    if (seen_.insert(h).second) {
        if (seen_.size() > kSeenKept) {
            seen_.clear();
            seen_.insert(h);
        }
        return nullptr;
    }
    if (prepared_.size() >= kPreparedKept)
        releaseOldest();
    Prepared& p = prepared_[sql];
    p.name = "sa_" + std::to_string(++named_);
    p.used = ++uses_;
    prepareNow = true;
    return &p.name;
}

void PgConnection::preparedFailed(const std::string& sql) {
    prepared_.erase(sql);
}

void PgConnection::releaseOldest() {
    auto oldest = prepared_.begin();
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
        if (it->second.used < oldest->second.used)
            oldest = it;
    }
    const std::string name = oldest->second.name;
    prepared_.erase(oldest);
    quietly({"DEALLOCATE " + name});
}

const std::string& PgConnection::batchStatement(const std::string& sql, std::vector<Oid>& types) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end() && it->second.described) {
        it->second.used = ++uses_;
        types = it->second.types;
        return it->second.name;
    }
    const bool isNew = it == prepared_.end();
    if (isNew && prepared_.size() >= kPreparedKept)
        releaseOldest();
    settle();
    link_.checkServer();
    Prepared& p = prepared_[sql];
    if (isNew)
        p.name = "sa_" + std::to_string(++named_);
    p.used = ++uses_;
    PGconn* pg = link_.pg();
    const bool savepoint = tx_ == PQTRANS_INTRANS;
    if (savepoint)
        link_.queued(
            PQsendQueryParams(pg, "SAVEPOINT sa_stmt", 0, nullptr, nullptr, nullptr, nullptr, 0),
            "savepoint");
    if (isNew)
        link_.queued(PQsendPrepare(pg, p.name.c_str(), sql.c_str(), 0, nullptr), "prepare");
    link_.queued(PQsendDescribePrepared(pg, p.name.c_str()), "describe");
    if (savepoint)
        link_.queued(PQsendQueryParams(pg, "RELEASE SAVEPOINT sa_stmt", 0, nullptr, nullptr,
                                       nullptr, nullptr, 0),
                     "release");
    link_.sync();
    const size_t describeAt = (savepoint ? 1 : 0) + (isNew ? 1 : 0);
    size_t k = 0;
    Result failure;
    readRound(failure, [&](Result r) {
        if (!r) {
            ++k;
        } else if (k == describeAt) {
            p.types.resize(static_cast<size_t>(PQnparams(r.get())));
            for (size_t i = 0; i < p.types.size(); ++i)
                p.types[i] = PQparamtype(r.get(), static_cast<int>(i));
            p.described = true;
        }
    });
    if (failure) {
        if (savepoint)
            undoStatement();
        if (isNew)
            prepared_.erase(sql);
        raise(pg, failure.get());
    }
    types = p.types;
    return p.name;
}

void PgConnection::undoStatement() {
    quietly({"ROLLBACK TO SAVEPOINT sa_stmt", "RELEASE SAVEPOINT sa_stmt"});
}

// A schema named by "db..tbl" is made on first use, unless it is there (so a
// user who may not create schemas still reaches one made for it); one made
// inside a transaction is remembered only once that transaction is gone.
void PgConnection::ensureSchema(const std::string& schema) {
    if (schemas_.count(schema))
        return;
    const bool inTx = inTransaction();
    const auto exists = [&] {
        PgStatement st(this, "SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1");
        st.bindText(0, schema.data(), schema.size(), true);
        return st.step();
    };
    if (!exists()) {
        const std::string sql = "CREATE SCHEMA IF NOT EXISTS " + quoteIdentifier(schema);
        try {
            PgStatement(this, sql).step();
        } catch (const SAException&) {
            // Another connection made it at the same moment.
            PgStatement(this, sql).step();
        }
    }
    if (!inTx)
        schemas_.insert(schema);
}

namespace {

// The oid of the table whose name is bound as $1 and schema as $2 ("" for the
// current one): the exact name first, then the one PostgreSQL folded it to.
const char* const kRelation =
    "(select c.oid from pg_catalog.pg_class c join pg_catalog.pg_namespace n"
    " on n.oid = c.relnamespace where n.nspname::text = coalesce(nullif($2::text, ''),"
    " current_schema()) and c.relname::text in ($1::text, lower($1::text))"
    " and c.relkind in ('r', 'p', 'v', 'm', 'f')"
    " order by c.relname::text = $1::text desc limit 1)";

}  // namespace

std::vector<std::string> PgConnection::catalogueNames(const std::string& sql,
                                                      const std::string& table) {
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

std::vector<std::string> PgConnection::tableColumns(const std::string& table) {
    std::vector<std::string> cols = catalogueNames(
        std::string("select a.attname from pg_catalog.pg_attribute a where a.attrelid = ") +
            kRelation + " and a.attnum > 0 and not a.attisdropped order by a.attnum",
        table);
    if (cols.empty())
        throw SAException(SA_ERR_LIBRARY, SAString("no such table: " + table));
    return cols;
}

std::vector<std::string> PgConnection::tableIndexes(const std::string& table) {
    return catalogueNames(
        std::string("select ic.relname from pg_catalog.pg_index i join pg_catalog.pg_class ic "
                    "on ic.oid = i.indexrelid where i.indrelid = ") +
            kRelation + " order by 1",
        table);
}

}  // namespace pg
}  // namespace sqlaccess
