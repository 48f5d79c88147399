// Call-site thread limits, explicit transactions, per-table locks, service flag.
#include "dbcommon/Guards.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>

#include "dbcommon/ServiceFlag.h"
#include "setting/Setting.h"

namespace Tolvfmdb {

struct CFMThreadLimitSingle::Site {
    long active = 0;
};

namespace {

std::mutex& limitMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

std::condition_variable& limitCv() {
    static std::condition_variable* cv = new std::condition_variable();
    return *cv;
}

std::string siteKey(const char* file, int line) {
    return std::string(file ? file : "") + ":" + std::to_string(line);
}

}  // namespace

// Sites are never removed (nor destroyed at exit), so their addresses stay valid.
static std::map<std::string, CFMThreadLimitSingle::Site>& sites() {
    static auto* m = new std::map<std::string, CFMThreadLimitSingle::Site>();
    return *m;
}

CFMThreadLimitSingle::CFMThreadLimitSingle(const char* file, int line) {
    long cap = TolvSetting::Setting::instance()->getLong(TolvSetting::keys::DB_THREAD_LIMIT, 0);
    std::unique_lock<std::mutex> lock(limitMutex());
    site_ = &sites()[siteKey(file, line)];
    if (cap > 0) {
        limitCv().wait(lock, [&] { return site_->active < cap; });
    }
    ++site_->active;
}

CFMThreadLimitSingle::~CFMThreadLimitSingle() {
    {
        std::lock_guard<std::mutex> lock(limitMutex());
        --site_->active;
    }
    limitCv().notify_all();
}

long CFMThreadLimitSingle::activeCount(const char* file, int line) {
    std::lock_guard<std::mutex> lock(limitMutex());
    auto it = sites().find(siteKey(file, line));
    return it == sites().end() ? 0 : it->second.active;
}

CTransGuard::CTransGuard(SAPooledConnection* conn) : conn_(conn) {}

CTransGuard::~CTransGuard() {
    if (!open_ || conn_ == nullptr || conn_->ptr() == nullptr)
        return;
    try {
        conn_->ptr()->Rollback();
    } catch (...) {
        // The pool rolls back whatever is still open when the connection returns.
    }
}

void CTransGuard::begin_tran() {
    if (conn_ == nullptr || conn_->ptr() == nullptr) {
        throw SAException(SA_ERR_LIBRARY, "CTransGuard::begin_tran: no connection");
    }
    conn_->ptr()->BeginTransaction();
    open_ = true;
}

void CTransGuard::commit_tran() {
    if (!open_) {
        throw SAException(SA_ERR_LIBRARY, "CTransGuard::commit_tran: no transaction");
    }
    conn_->ptr()->Commit();
    open_ = false;
}

}  // namespace Tolvfmdb

struct QNFMTableOperationGuard::Entry {
    std::mutex mutex;
    std::atomic<long> taken{0};
    std::atomic<bool> held{false};
};

namespace {

std::string lowerName(const std::string& s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::mutex& entriesMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// Entries are never removed (nor destroyed at exit), so their addresses stay valid.
std::map<std::string, std::unique_ptr<QNFMTableOperationGuard::Entry>>& entries() {
    static auto* m = new std::map<std::string, std::unique_ptr<QNFMTableOperationGuard::Entry>>();
    return *m;
}

QNFMTableOperationGuard::Entry* findEntry(const std::string& table, bool create) {
    std::lock_guard<std::mutex> lock(entriesMutex());
    auto& slot = entries()[lowerName(table)];
    if (!slot && create)
        slot = std::make_unique<QNFMTableOperationGuard::Entry>();
    return slot.get();
}

}  // namespace

QNFMTableOperationGuard::QNFMTableOperationGuard(const std::string& table)
    : entry_(findEntry(table, true)) {
    entry_->mutex.lock();
    entry_->held.store(true);
    entry_->taken.fetch_add(1);
}

QNFMTableOperationGuard::~QNFMTableOperationGuard() {
    entry_->held.store(false);
    entry_->mutex.unlock();
}

long QNFMTableOperationGuard::takenCount(const std::string& table) {
    Entry* e = findEntry(table, false);
    return e ? e->taken.load() : 0;
}

bool QNFMTableOperationGuard::isHeld(const std::string& table) {
    Entry* e = findEntry(table, false);
    return e ? e->held.load() : false;
}

namespace Tolvfm {

CFMServiceFlag* CFMServiceFlag::instance() {
    static CFMServiceFlag* flag = new CFMServiceFlag();
    return flag;
}

}  // namespace Tolvfm
