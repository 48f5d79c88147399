// Connections, data sources and the fixed-size connection pool.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "hooks_internal.h"
#include "sqlaccess/Engine.h"
#include "sqlaccess/SQLAccess.h"
#include "sqltext_internal.h"

SAConnection::SAConnection(std::unique_ptr<sqlaccess::EngineConnection> engine)
    : engine_(std::move(engine)) {}

SAConnection::~SAConnection() = default;

// broken_ overrules an engine that is still open: the pool sets it to hand out a connection that
// acts as not connected, and giveBack clears it.
bool SAConnection::isConnected() const {
    return !broken_ && engine_ && engine_->isOpen();
}

namespace {

// Gate for the statement methods below: it throws before the test hook is told, so the hook hears
// only of calls on a connected connection.
sqlaccess::EngineConnection& usable(const SAConnection& c) {
    if (!c.isConnected())
        throw SAException(SA_ERR_LIBRARY, "connection is not connected");
    return *c.engine();
}

}  // namespace

void SAConnection::BeginTransaction() {
    sqlaccess::EngineConnection& e = usable(*this);
    sqlaccess::testhooks::onStatement("begin transaction");
    e.begin();
}

void SAConnection::Commit() {
    sqlaccess::EngineConnection& e = usable(*this);
    sqlaccess::testhooks::onStatement("commit");
    e.commit();
}

void SAConnection::Rollback() {
    sqlaccess::EngineConnection& e = usable(*this);
    sqlaccess::testhooks::onStatement("rollback");
    e.rollback();
}

// Does not go through usable: a closed connection answers false instead of throwing, and one
// marked broken still reports its engine's state.
bool SAConnection::inTransaction() const {
    return engine_ && engine_->inTransaction();
}

bool SAConnection::TableExists(const SAString& table) {
    sqlaccess::EngineConnection& e = usable(*this);
    sqlaccess::testhooks::onStatement("table lookup " + table);
    return e.tableExists(table);
}

std::vector<std::string> SAConnection::TableColumns(const SAString& table) {
    sqlaccess::EngineConnection& e = usable(*this);
    sqlaccess::testhooks::onStatement("table lookup " + table);
    return e.tableColumns(table);
}

std::vector<std::string> SAConnection::TableIndexes(const SAString& table) {
    sqlaccess::EngineConnection& e = usable(*this);
    sqlaccess::testhooks::onStatement("index lookup " + table);
    return e.tableIndexes(table);
}

namespace {

enum class EngineKind { Sqlite, Postgres, Unknown };

// An empty name means SQLite. Blanks are not trimmed, so " sqlite" is Unknown.
EngineKind kindOf(const std::string& engine) {
    std::string name = sqlaccess::lower(engine);
    if (name.empty() || name == "sqlite")
        return EngineKind::Sqlite;
    if (name == "postgres" || name == "postgresql")
        return EngineKind::Postgres;
    return EngineKind::Unknown;
}

}  // namespace

// A second call does nothing. Afterwards engine_ is null, so isConnected is false and the
// statement methods throw.
void SAConnection::close() {
    if (!engine_)
        return;
    try {
        engine_->checkpoint();
    } catch (const SAException&) {
        // Closing writes the log back too when it is the file's last connection.
    }
    engine_.reset();
}

// An unknown engine name throws rather than falling back to SQLite, which would open a different
// database from the one meant.
std::unique_ptr<SAConnection> SADataSource::Connect() const {
    switch (kindOf(cfg_.engine)) {
        case EngineKind::Sqlite:
            return std::make_unique<SAConnection>(sqlaccess::openSqliteConnection(cfg_));
        case EngineKind::Postgres:
            return std::make_unique<SAConnection>(sqlaccess::openPostgresConnection(cfg_));
        default:
            throw SAException(SA_ERR_LIBRARY, SAString("unknown database engine: " + cfg_.engine));
    }
}

SAString SADataSource::Describe() const {
    if (kindOf(cfg_.engine) == EngineKind::Postgres)
        return SAString(sqlaccess::describePostgres(cfg_.conninfo));
    return cfg_.database;
}

namespace sqlaccess {

// Shared by the pool and the connections it handed out, so a connection given
// back after the pool object is gone still finds its home.
class PoolCore {
  public:
    // Guards idle and closed. all is filled by the pool's constructor and not resized later, so it
    // is read without the lock.
    std::mutex mu;
    std::condition_variable freed;
    // Owns each connection, lent or idle, until the core itself is destroyed; idle holds plain
    // pointers to the same objects.
    std::vector<std::unique_ptr<SAConnection>> all;
    std::vector<SAConnection*> idle;
    bool closed = false;  // the pool is gone: connections close as they come back

    // The idle list is taken under the lock and closed outside it, so a slow checkpoint does not
    // hold up a connection being given back.
    void close() {
        std::vector<SAConnection*> now;
        {
            std::lock_guard<std::mutex> lock(mu);
            closed = true;
            now.swap(idle);
        }
        for (SAConnection* c : now) c->close();
    }

    // The clean-up runs before the connection enters idle, while no other thread can get it, and
    // so needs no lock.
    void giveBack(SAConnection* c) {
        // No open statement, no open transaction for the next holder.
        c->setBroken(false);
        if (EngineConnection* e = c->engine()) {
            try {
                e->resetStatements();
                e->rollback();
            } catch (const SAException&) {
                // The next holder's statements report a connection that stays unusable.
            }
        }
        {
            std::lock_guard<std::mutex> lock(mu);
            // Tested under the lock that close() sets it under: a connection is either in idle
            // before close() takes the list, or closed here, never missed by both.
            if (!closed) {
                idle.push_back(c);
                freed.notify_one();
                return;
            }
        }
        c->close();
    }
};

}  // namespace sqlaccess

SAPooledConnection::SAPooledConnection(std::shared_ptr<sqlaccess::PoolCore> pool,
                                       SAConnection* conn)
    : pool_(std::move(pool)), conn_(conn) {}

SAPooledConnection::SAPooledConnection(SAPooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), conn_(other.conn_) {
    // Without this both objects would give the same connection back, and two later holders would
    // share it.
    other.conn_ = nullptr;
}

SAPooledConnection& SAPooledConnection::operator=(SAPooledConnection&& other) noexcept {
    // Assigning an object to itself must not reach release(), which would give the connection
    // away.
    if (this != &other) {
        release();
        pool_ = std::move(other.pool_);
        conn_ = other.conn_;
        other.conn_ = nullptr;
    }
    return *this;
}

SAPooledConnection::~SAPooledConnection() {
    release();
}

// Does nothing on an empty or already released object. The pool pointer goes last, as it may be
// the final owner of the core and so destroy the connection just given back.
void SAPooledConnection::release() {
    if (conn_ && pool_)
        pool_->giveBack(conn_);
    conn_ = nullptr;
    pool_.reset();
}

// Opens every connection up front. If one of them throws, the constructor fails and core_ is
// destroyed with those already opened.
SAConnectionPool::SAConnectionPool(const SADataSource& source, int size)
    : source_(source), core_(std::make_shared<sqlaccess::PoolCore>()) {
    if (size < 1)
        throw SAException(SA_ERR_LIBRARY, "connection pool: size must be at least 1");
    for (int i = 0; i < size; ++i) {
        core_->all.push_back(source_.Connect());
        core_->idle.push_back(core_->all.back().get());
    }
}

// Closes the idle connections only; lent ones keep the core alive and close when they come back.
SAConnectionPool::~SAConnectionPool() {
    core_->close();
}

// An empty result means that no connection came free in time, so callers must check for it; a
// failed reopening throws instead.
SAPooledConnection SAConnectionPool::getConn(std::chrono::milliseconds timeout) {
    using sqlaccess::testhooks::PoolMode;
    PoolMode mode = sqlaccess::testhooks::poolMode();
    if (mode == PoolMode::NoConnection)
        return SAPooledConnection();
    std::unique_lock<std::mutex> lock(core_->mu);
    // The condition is tested before waiting and after each wake-up, so a timeout of 0 still gets
    // a connection that is idle now.
    if (!core_->freed.wait_for(lock, timeout, [this] { return !core_->idle.empty(); })) {
        return SAPooledConnection();
    }
    // Takes the connection given back last. It leaves idle under the lock, so no two callers get
    // the same one.
    SAConnection* c = core_->idle.back();
    core_->idle.pop_back();
    // Released before ensureOpen, so that reopening does not block other callers; giveBack also
    // needs this mutex if that call throws.
    lock.unlock();
    // Given back at once (and the reason thrown) when it cannot be opened again.
    SAPooledConnection held(core_, c);
    if (sqlaccess::EngineConnection* e = c->engine())
        e->ensureOpen();
    if (mode == PoolMode::NotConnected)
        c->setBroken(true);
    return held;
}

int SAConnectionPool::size() const {
    return static_cast<int>(core_->all.size());
}

// A snapshot: other threads may take or return connections as soon as the lock is released.
int SAConnectionPool::idle() const {
    std::lock_guard<std::mutex> lock(core_->mu);
    return static_cast<int>(core_->idle.size());
}
