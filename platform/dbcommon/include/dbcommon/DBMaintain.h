// The process's connection pool and what it was configured with, and the
// scope object that lends one pooled connection.
#ifndef PLATFORM_DBCOMMON_DBMAINTAIN_H_
#define PLATFORM_DBCOMMON_DBMAINTAIN_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "sqlaccess/SQLAccess.h"

#pragma GCC visibility push(default)

namespace Tolvfmdb {

class CDBMaintain {
  public:
    static CDBMaintain* instance();

    // The pool; null until Init has succeeded.
    SAConnectionPool* GetDBPool();
    // Opens the pool from the settings unless it is open already; tries up to
    // `attempts` times (at least once), 1000 ms apart. 33000 when ready.
    // Safe to call from many threads at once.
    long Init(int attempts);
    // Milliseconds FMAutoTransaction waits for a free connection.
    long getConnPoolTimeOut();
    // 2 selects the Oracle forms of statements; any other value the second dialect.
    int getDBType();
    // The data source of the open pool; null before Init.
    SADataSource* GetDatabaseRef();

    // Large text columns: SetClobField after Execute, GetClobField per row.
    void SetClobField(SAField& field);
    void GetClobField(SAField& field, SAString& text);
    void GetClobField(SAField& field, std::string& text);

    // Closes every connection of the pool, after writing the log back into the
    // database file, so that the file alone holds what was committed; the next
    // Init reads the settings again. The last step of the library's shut-down
    // order. A connection still lent is closed when its holder gives it back;
    // those opened outside the pool are closed first by their owners'
    // listeners (see PoolCloseListeners.h).
    void Shutdown();

    // Changes each time Init opens a pool: what a cache read from the
    // database belongs to (the next pool may be another database).
    unsigned long poolGeneration() const { return generation_.load(std::memory_order_acquire); }

  private:
    CDBMaintain() = default;
    std::mutex mutex_;
    std::shared_ptr<SAConnectionPool> pool_;
    std::unique_ptr<SADataSource> source_;
    std::atomic<SAConnectionPool*> poolPtr_{nullptr};
    std::atomic<unsigned long> generation_{0};
};

}  // namespace Tolvfmdb

// Lends a connection of the pool for its scope. Statements under it commit on
// their own; the connection goes back with no open transaction.
class FMAutoTransaction {
  public:
    FMAutoTransaction(SAConnectionPool* pool, long timeoutMs);
    ~FMAutoTransaction();
    FMAutoTransaction(const FMAutoTransaction&) = delete;
    FMAutoTransaction& operator=(const FMAutoTransaction&) = delete;

    // A connection, or an empty one when none came within the time-out.
    // May throw SAException.
    SAPooledConnection getConn();

  private:
    SAConnectionPool* pool_;
    long timeoutMs_;
};

#pragma GCC visibility pop

#endif  // PLATFORM_DBCOMMON_DBMAINTAIN_H_
