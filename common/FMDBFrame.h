// The call frame of every database operation: the connection guard in its
// four forms, trace helpers, the catch pattern, the stop check, the dialect
// test and the function trace.
//
// Usage:
//   long r = FMDB_DB_FAIL;                      // only WITH_LOGERR reads it
//   FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);  // returns the value on failure
//   try {
//       SACommand cmd(conn.ptr(), sql);
//       Tolvfmdb::CTransGuard trans(conn.pooled());
//       ...
//   }
//   FMDB_CATCH_RETURN("CFMDBUtil::someOperation", FMDB_DB_FAIL)
#ifndef ALARMDB_COMMON_FMDBFRAME_H_
#define ALARMDB_COMMON_FMDBFRAME_H_

#include <memory>
#include <string>

#include "FMDBResultCode.h"
#include "dbcommon/DBCommon.h"
#include "sqlaccess/SQLAccess.h"
#include "trace/TraceClient.h"

namespace Tolvfmdb {

enum class FMDBGuardForm { Plain, GetDb, WithLogErr, ReturnVoid };

// Takes the thread limit of its call site and a connected pooled connection
// (initialising the pool with 5 when there is none). On failure it has
// written the form's level-5 trace and ok() is false. Members end in reverse
// order: the connection, the connection holder, the thread limit.
class FMDBConnectionGuard {
  public:
    FMDBConnectionGuard(const char* file, int line, FMDBGuardForm form, const char* label);
    FMDBConnectionGuard(const FMDBConnectionGuard&) = delete;
    FMDBConnectionGuard& operator=(const FMDBConnectionGuard&) = delete;

    bool ok() const { return ok_; }
    // The held connection, for commands.
    SAConnection* ptr() const { return conn_.ptr(); }
    operator SAConnection*() const { return conn_.ptr(); }
    // The pooled connection, for CTransGuard.
    SAPooledConnection* pooled() { return &conn_; }

  private:
    CFMThreadLimitSingle limit_;
    std::unique_ptr<FMAutoTransaction> holder_;
    SAPooledConnection conn_;
    bool ok_ = false;
};

// Whether the service is stopping (the stop check of loops).
inline bool fmdbServiceStopping() {
    return Tolvfm::CFMServiceFlag::instance()->getServiceStatus() ==
           Tolvfm::CFMServiceFlag::SERVICE_STOPPING;
}

// Labels are given as C texts or strings.
inline const char* fmdbLabel(const char* label) {
    return label ? label : "";
}
inline const char* fmdbLabel(const std::string& label) {
    return label.c_str();
}

// Whether statements take their Oracle forms (database type 2).
inline bool fmdbIsOracle() {
    return CDBMaintain::instance()->getDBType() == 2;
}

}  // namespace Tolvfmdb

#define FMDB_GUARD_IMPL_(conn, form, label) \
    Tolvfmdb::FMDBConnectionGuard conn(__FILE__, __LINE__, Tolvfmdb::FMDBGuardForm::form, label)

// The common guard; failValue is the operation's own (FMDB_DB_FAIL for most).
#define FMDB_CONNECTION_GUARD(conn, failValue) \
    FMDB_GUARD_IMPL_(conn, Plain, nullptr);    \
    if (!conn.ok())                            \
    return (failValue)

// Always fails with FMDB_NO_CONNECTION.
#define FMDB_GET_DB_CONNECTION_AND_GUARD(conn) \
    FMDB_GUARD_IMPL_(conn, GetDb, nullptr);    \
    if (!conn.ok())                            \
    return FMDB_NO_CONNECTION

// Fails with the value that `result` holds at that moment.
#define FMDB_CONNECTION_GUARD_WITH_LOGERR(conn, label, result) \
    FMDB_GUARD_IMPL_(conn, WithLogErr, label);                 \
    if (!conn.ok())                                            \
    return (result)

// For operations that return nothing.
#define FMDB_CONNECTION_GUARD_ERR_RETURN_VOID(conn, label) \
    FMDB_GUARD_IMPL_(conn, ReturnVoid, label);             \
    if (!conn.ok())                                        \
    return

// Traces at a level of module 16; the body is built only when the level is on.
#define FMDB_TRACE(level, ...)                                                         \
    do {                                                                               \
        Tolvcommon::TraceClient* fmdbTc_ = Tolvcommon::TraceClient::Instance();        \
        if (fmdbTc_->checkValid((level), FMDB_TRACE_MODULE)) {                         \
            fmdbTc_->trace((level), FMDB_TRACE_MODULE, fmdbTc_->setBody(__VA_ARGS__)); \
        }                                                                              \
    } while (0)

// The catch pattern: shows the exception under the label, returns code.
#define FMDB_CATCH_RETURN(label, code)                      \
    catch (SAException & fmdbEx_) {                         \
        Tolvfmdb::CFMDBTools::showDBErrMsg(fmdbEx_, label); \
        return (code);                                      \
    }

// The stop check of loops: traces "<label>, the system is stopping!" and returns.
#define FMDB_RETURN_IF_STOPPING(label, result)                                        \
    do {                                                                              \
        if (Tolvfmdb::fmdbServiceStopping()) {                                        \
            FMDB_TRACE(5, "%s, the system is stopping!", Tolvfmdb::fmdbLabel(label)); \
            return (result);                                                          \
        }                                                                             \
    } while (0)

// The function trace of an operation (entry and exit).
#define FMDB_FUNC_TRACE(label) Tolvcommon::FuncTraceWrapper fmdbFuncTrace_(FMDB_TRACE_MODULE, label)

#endif  // ALARMDB_COMMON_FMDBFRAME_H_
