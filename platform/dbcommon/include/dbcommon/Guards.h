// Scope guards of database work: the per-call-site thread limit, the explicit
// transaction and the per-table operation lock.
#ifndef PLATFORM_DBCOMMON_GUARDS_H_
#define PLATFORM_DBCOMMON_GUARDS_H_

#include <mutex>
#include <string>

#include "sqlaccess/SQLAccess.h"

#pragma GCC visibility push(default)

namespace Tolvfmdb {

// Counts the calls in progress at one call site (file and line); when the
// setting DB_THREAD_LIMIT is above 0, waits until fewer than that many run.
class CFMThreadLimitSingle {
  public:
    CFMThreadLimitSingle(const char* file, int line);
    ~CFMThreadLimitSingle();
    CFMThreadLimitSingle(const CFMThreadLimitSingle&) = delete;
    CFMThreadLimitSingle& operator=(const CFMThreadLimitSingle&) = delete;

    // Calls in progress at a call site (for tests).
    static long activeCount(const char* file, int line);

    struct Site;  // internal

  private:
    Site* site_;
};

// An explicit transaction on a connection, pooled or not: begin_tran starts
// it (a write transaction at once), commit_tran keeps its steps, and an end
// without commit_tran rolls them back. Both throw SAException on failure.
class CTransGuard {
  public:
    explicit CTransGuard(SAPooledConnection* conn);
    explicit CTransGuard(SAConnection* conn);
    ~CTransGuard();
    CTransGuard(const CTransGuard&) = delete;
    CTransGuard& operator=(const CTransGuard&) = delete;

    void begin_tran();
    void commit_tran();

    // The locks of a transaction that writes on what it read, so that another
    // process doing the same waits for it. On SQLite the write transaction
    // that begin_tran starts holds the database's write lock already, and the
    // engine takes both forms as they are; on a server they lock for real.
    //
    // Locks the table until the transaction ends against other writers and
    // locking reads (plain reads go on). Needs the transaction open; throws
    // SAException.
    void lockTable(const std::string& table);
    // The select with the lock of the rows it reads until the transaction
    // ends (" for update" added): for a read that a write of the same
    // transaction depends on. Example: forUpdate("select a from t where k = 1").
    static std::string forUpdate(const std::string& select);

  private:
    SAConnection* conn_;
    bool open_ = false;
};

}  // namespace Tolvfmdb

// Holds the process-wide lock of one table (names compared without case)
// for its scope.
class QNFMTableOperationGuard {
  public:
    explicit QNFMTableOperationGuard(const std::string& table);
    ~QNFMTableOperationGuard();
    QNFMTableOperationGuard(const QNFMTableOperationGuard&) = delete;
    QNFMTableOperationGuard& operator=(const QNFMTableOperationGuard&) = delete;

    // Times the guard of this table was taken since the process started (tests).
    static long takenCount(const std::string& table);
    // Whether some thread holds the guard of this table now (tests).
    static bool isHeld(const std::string& table);

    struct Entry;  // internal

  private:
    Entry* entry_;
};

#pragma GCC visibility pop

#endif  // PLATFORM_DBCOMMON_GUARDS_H_
