// The connection guard shared by the four guard forms; the forms differ only
// in the texts and labels of the table below.
#include "common/FMDBFrame.h"

namespace Tolvfmdb {

namespace {

struct GuardTexts {
    FMDBGuardForm form;
    const char* initFail;
    const char* noConnection;
    const char* exception;
    const char* errLabel;  // null: the operation label
};

// "%s" stands for the operation label.
const GuardTexts kGuardTexts[] = {
    {FMDBGuardForm::Plain, "FMDB_CONNECTION_GUARD Get database connection fail!",
     "Get database connection fail!", "Get database connection throw SAException!",
     "FMDB_CONNECTION_GUARD"},
    {FMDBGuardForm::GetDb, "FMDB_GET_DB_CONNECTION_AND_GUARD init database connection fail !",
     "Get database connection fail!", "Get database throw SAException!",
     "FMDB_GET_DB_CONNECTION_AND_GUARD"},
    {FMDBGuardForm::WithLogErr,
     "%s:FMDB_CONNECTION_GUARD_WITH_LOGERR get database connection fail!",
     "%s: get database connection fail!", "%s: get database throw SAException!",
     "FMDB_CONNECTION_GUARD_WITH_LOGERR"},
    {FMDBGuardForm::ReturnVoid,
     "%s:FMDB_CONNECTION_GUARD_ERR_RETURN_VOID get database connection fail!",
     "%s: get database connection fail!", "%s: get database throw SAException!", nullptr},
};

// Falls back to the first row, Plain, for a form without a row, so the returned reference is valid
// for any value; keep Plain first.
const GuardTexts& textsOf(FMDBGuardForm form) {
    for (const GuardTexts& t : kGuardTexts) {
        if (t.form == form)
            return t;
    }
    return kGuardTexts[0];
}

// Puts the label in place of the first "%s" only: "%s: get database connection fail!" with label
// "ack" becomes "ack: get database connection fail!". A text without "%s" ignores the label.
void traceFailure(const char* text, const char* label) {
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    if (!tc->checkValid(5, FMDB_TRACE_MODULE))
        return;
    std::string body(text);
    size_t pos = body.find("%s");
    if (pos != std::string::npos)
        body.replace(pos, 2, label);
    // The finished text goes in as an argument, not as the format, so a percent sign in a label is
    // printed as it is.
    tc->trace(5, FMDB_TRACE_MODULE, tc->setBody("%s", body.c_str()));
}

}  // namespace

// Each failure is traced and returns early with ok_ still false. An SAException from the try block
// does not leave the constructor, so callers must test ok() before using the connection.
FMDBConnectionGuard::FMDBConnectionGuard(const char* file, int line, FMDBGuardForm form,
                                         const char* label)
    : limit_(file, line) {
    const GuardTexts& texts = textsOf(form);
    const char* opLabel = label ? label : "";
    CDBMaintain* maintain = CDBMaintain::instance();
    // Init runs only when there is no pool yet; an existing pool is used as it is.
    if (maintain->GetDBPool() == nullptr && maintain->Init(5) != FMDB_SUCCESS) {
        traceFailure(texts.initFail, opLabel);
        return;
    }
    try {
        long timeout = maintain->getConnPoolTimeOut();
        holder_ = std::make_unique<FMAutoTransaction>(maintain->GetDBPool(), timeout);
        conn_ = holder_->getConn();
        // The null test must come first, as isConnected() is called through the same pointer.
        if (conn_.ptr() == nullptr || !conn_.ptr()->isConnected()) {
            traceFailure(texts.noConnection, opLabel);
            return;
        }
    } catch (SAException& e) {
        traceFailure(texts.exception, opLabel);
        // Only ReturnVoid has a null errLabel, so only there does the error message carry the
        // operation label.
        CFMDBTools::showDBErrMsg(e, texts.errLabel ? texts.errLabel : opLabel);
        return;
    }
    ok_ = true;
}

}  // namespace Tolvfmdb
