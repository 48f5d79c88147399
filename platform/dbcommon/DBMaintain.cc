// The connection pool opened from the settings, and the connection holder.
#include "dbcommon/DBMaintain.h"

#include "HookState.h"
#include "dbcommon/FMDBTools.h"
#include "dbcommon/PoolCloseListeners.h"
#include "dbcommon/ServiceFlag.h"
#include "setting/Setting.h"
#include "trace/TraceClient.h"
#include "utils/OSUtils.h"

namespace Tolvfmdb {

namespace {
// Opens one connection pool for the whole process from the settings and lends connections out of
// it. Init reads the configuration, tries to build the data source and the pool, and publishes the
// result through an atomic pointer that GetDBPool reads without the lock. Shutdown withdraws that
// pointer before it lets the pool go, and a later Init can open a new one. FMAutoTransaction takes
// a connection from the pool it was given, within a time limit. Test hooks can replace the outcome
// of Init and make getConn throw.
const int kModule = 16;

void traceFailure(const std::string& text) {
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    if (tc->checkValid(5, kModule))
        tc->trace(5, kModule, tc->setBody("CDBMaintain::Init, %s", text.c_str()));
}

// The pool's configuration from the settings. False (traced) for a mistake
// that no retry mends and that would otherwise keep the alarms where no one
// reads them.
bool readConfig(SADataSourceConfig& cfg, long& size) {
    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    std::string fileError = s->fileError();
    if (!fileError.empty()) {
        traceFailure(fileError + ": the database is not opened");
        return false;
    }
    // Another engine's server, or a SQLite file in its place, would keep the
    // alarms where no one reads them.
    const std::string engine =
        s->getChoiceOrRefuse(TolvSetting::keys::DB_ENGINE, "sqlite", "the database is not opened");
    if (engine.empty()) {
        traceFailure(std::string(TolvSetting::keys::DB_ENGINE) +
                     " names no known database engine: the database is not opened");
        return false;
    }
    cfg.engine = engine;
    cfg.database = s->getString(TolvSetting::keys::DB_FILE, "./alarmdb.db");
    cfg.conninfo = s->getString(TolvSetting::keys::DB_CONNINFO, "");
    const bool server = engine == "postgres" || engine == "postgresql";
    if (cfg.database.empty() && !server) {
        traceFailure(std::string(TolvSetting::keys::DB_FILE) +
                     " is empty: no database file to open");
        return false;
    }
    cfg.dbName = s->getString(TolvSetting::keys::DB_NAME, "alarmdb");
    cfg.busyTimeoutMs = s->getLong(TolvSetting::keys::DB_BUSY_TIMEOUT, 5000);
    cfg.callTimeoutMs = s->getLong(TolvSetting::keys::DB_CALL_TIMEOUT, 30000);
    cfg.tempDbName = s->getString(TolvSetting::keys::TMPDB_NAME, "");
    cfg.synchronous = s->getChoice(TolvSetting::keys::DB_SYNCHRONOUS, "FULL");
    size = s->getLong(TolvSetting::keys::DB_POOL_SIZE, 8);
    return true;
}

}  // namespace

CDBMaintain* CDBMaintain::instance() {
    // Never destroyed: connections may still be handed back during exit.
    static CDBMaintain* maintain = new CDBMaintain();
    return maintain;
}

SAConnectionPool* CDBMaintain::GetDBPool() {
    return poolPtr_.load(std::memory_order_acquire);
}

long CDBMaintain::Init(int attempts) {
    long injected = testhooks::onInit(attempts);
    if (injected != 0)
        return injected;

    std::lock_guard<std::mutex> lock(mutex_);
    if (pool_)
        return DBCOMMON_SUCCESS;

    SADataSourceConfig cfg;
    long size = 0;
    if (!readConfig(cfg, size))
        return DBCOMMON_FAIL;
    // Never the password: the connection text is traced without it.
    const std::string target = SADataSource(cfg).Describe();

    for (int attempt = 1;; ++attempt) {
        try {
            auto source = std::make_unique<SADataSource>(cfg);
            auto pool = std::make_shared<SAConnectionPool>(*source, static_cast<int>(size));
            source_ = std::move(source);
            pool_ = std::move(pool);
            generation_.fetch_add(1, std::memory_order_acq_rel);
            poolPtr_.store(pool_.get(), std::memory_order_release);
            return DBCOMMON_SUCCESS;
        } catch (SAException& e) {
            traceFailure("open " + target + " fail (attempt " + std::to_string(attempt) +
                         "): " + e.ErrText());
        }
        if (attempt >= attempts)
            break;
        Sleep(1000);
    }
    return DBCOMMON_FAIL;
}

// Both are read by every database call (the guard, the dialect test).
long CDBMaintain::getConnPoolTimeOut() {
    static auto* timeout =
        new TolvSetting::CachedSettingInt(TolvSetting::keys::DB_POOL_TIMEOUT, 10000);
    return timeout->get();
}

int CDBMaintain::getDBType() {
    static auto* type = new TolvSetting::CachedSettingInt(TolvSetting::keys::DB_TYPE, 1);
    return type->get();
}

SADataSource* CDBMaintain::GetDatabaseRef() {
    // source_ is published together with the pool.
    return GetDBPool() ? source_.get() : nullptr;
}

void CDBMaintain::SetClobField(SAField&) {
    // Both engines hand large text back whole, like any text column.
}

void CDBMaintain::GetClobField(SAField& field, SAString& text) {
    text = field.asString();
}

void CDBMaintain::GetClobField(SAField& field, std::string& text) {
    text = field.asString();
}

void CDBMaintain::Shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    poolPtr_.store(nullptr, std::memory_order_release);
    // Connections opened from the data source outside the pool close first:
    // the pool's last close then writes the whole log back into the file.
    notifyPoolClose();
    pool_.reset();
    source_.reset();
}

}  // namespace Tolvfmdb

FMAutoTransaction::FMAutoTransaction(SAConnectionPool* pool, long timeoutMs)
    : pool_(pool), timeoutMs_(timeoutMs) {}

FMAutoTransaction::~FMAutoTransaction() = default;

SAPooledConnection FMAutoTransaction::getConn() {
    int code = 0;
    std::string text;
    if (Tolvfmdb::testhooks::takeGetConnFailure(code, text))
        throw SAException(code, text);
    if (pool_ == nullptr)
        return SAPooledConnection();
    // A negative limit counts as 0 milliseconds.
    return pool_->getConn(std::chrono::milliseconds(timeoutMs_ < 0 ? 0 : timeoutMs_));
}
