// Call-site thread limits, explicit transactions, per-table locks, service flag.
#include "dbcommon/Guards.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>

#include "HookState.h"
#include "dbcommon/ServiceFlag.h"
#include "setting/Setting.h"

namespace Tolvfmdb {

// One per call site, never destroyed, so its address stays valid.
struct CFMThreadLimitSingle::Site {
    std::atomic<long> active{0};
    std::atomic<int> waiters{0};  // callers inside a capped entry
    std::mutex mutex;
    std::condition_variable freed;
};

namespace {

using Site = CFMThreadLimitSingle::Site;

TolvSetting::CachedSettingInt& threadLimit() {
    static auto* cap = new TolvSetting::CachedSettingInt(TolvSetting::keys::DB_THREAD_LIMIT, 0);
    return *cap;
}

std::mutex& sitesMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// Sites by their "file:line" text, so one site is one counter whichever copy
// of the file text a caller passes.
std::map<std::string, std::unique_ptr<Site>>& sitesByName() {
    static auto* m = new std::map<std::string, std::unique_ptr<Site>>();
    return *m;
}

std::string siteKey(const char* file, int line) {
    return std::string(file ? file : "") + ":" + std::to_string(line);
}

// Sites by the address of the file text and the line: every call from one
// place passes the same __FILE__, so after its first call a site is found
// here without a lock and without building its key. Written only under
// sitesMutex(); an entry's site is published last.
struct Alias {
    std::atomic<const char*> file;
    std::atomic<int> line;
    std::atomic<Site*> site;
};
const size_t kAliases = 4096;  // a power of two, well above the call sites
Alias g_aliases[kAliases];     // zero-initialised; trivially destroyed

size_t aliasSlot(const char* file, int line) {
    uint64_t h = reinterpret_cast<uintptr_t>(file) * 0x9E3779B97F4A7C15ULL ^
                 static_cast<uint64_t>(static_cast<uint32_t>(line)) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<size_t>(h >> 20) & (kAliases - 1);
}

Site* findAlias(const char* file, int line) {
    for (size_t i = aliasSlot(file, line), n = 0; n < kAliases; ++n, i = (i + 1) & (kAliases - 1)) {
        Site* s = g_aliases[i].site.load(std::memory_order_acquire);
        if (s == nullptr)
            return nullptr;
        if (g_aliases[i].file.load(std::memory_order_relaxed) == file &&
            g_aliases[i].line.load(std::memory_order_relaxed) == line)
            return s;
    }
    return nullptr;
}

Site* findSite(const char* file, int line) {
    if (Site* s = findAlias(file, line))
        return s;
    std::lock_guard<std::mutex> lock(sitesMutex());
    if (Site* s = findAlias(file, line))
        return s;
    std::unique_ptr<Site>& slot = sitesByName()[siteKey(file, line)];
    if (!slot)
        slot = std::make_unique<Site>();
    for (size_t i = aliasSlot(file, line), n = 0; n < kAliases; ++n, i = (i + 1) & (kAliases - 1)) {
        if (g_aliases[i].site.load(std::memory_order_relaxed) == nullptr) {
            g_aliases[i].file.store(file, std::memory_order_relaxed);
            g_aliases[i].line.store(line, std::memory_order_relaxed);
            g_aliases[i].site.store(slot.get(), std::memory_order_release);
            break;
        }
    }
    return slot.get();
}

}  // namespace

CFMThreadLimitSingle::CFMThreadLimitSingle(const char* file, int line)
    : site_(findSite(file, line)) {
    const int cap = threadLimit().get();
    if (cap <= 0) {
        site_->active.fetch_add(1);
        return;
    }
    std::unique_lock<std::mutex> lock(site_->mutex);
    site_->waiters.fetch_add(1);
    site_->freed.wait(lock, [&] { return site_->active.load() < cap; });
    site_->waiters.fetch_sub(1);
    site_->active.fetch_add(1);
}

CFMThreadLimitSingle::~CFMThreadLimitSingle() {
    site_->active.fetch_sub(1);
    if (site_->waiters.load() > 0) {
        // Taking the lock orders this release before a waiter's next look.
        { std::lock_guard<std::mutex> lock(site_->mutex); }
        site_->freed.notify_all();
    }
}

long CFMThreadLimitSingle::activeCount(const char* file, int line) {
    std::lock_guard<std::mutex> lock(sitesMutex());
    auto it = sitesByName().find(siteKey(file, line));
    return it == sitesByName().end() ? 0 : it->second->active.load();
}

CTransGuard::CTransGuard(SAPooledConnection* conn)
    : conn_(conn == nullptr ? nullptr : conn->ptr()) {}

CTransGuard::CTransGuard(SAConnection* conn) : conn_(conn) {}

CTransGuard::~CTransGuard() {
    if (!open_ || conn_ == nullptr)
        return;
    try {
        conn_->Rollback();
    } catch (...) {
        // Its owner rolls back what stays open (the pool does when it returns).
    }
}

void CTransGuard::begin_tran() {
    if (conn_ == nullptr) {
        throw SAException(SA_ERR_LIBRARY, "CTransGuard::begin_tran: no connection");
    }
    conn_->BeginTransaction();
    open_ = true;
}

void CTransGuard::commit_tran() {
    if (!open_) {
        throw SAException(SA_ERR_LIBRARY, "CTransGuard::commit_tran: no transaction");
    }
    conn_->Commit();
    open_ = false;
}

void CTransGuard::lockTable(const std::string& table) {
    if (!open_) {
        throw SAException(SA_ERR_LIBRARY, "CTransGuard::lockTable: no transaction");
    }
    SACommand cmd(conn_, "lock table " + table + " in exclusive mode");
    cmd.Execute();
}

std::string CTransGuard::forUpdate(const std::string& select) {
    return select + " for update";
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

int CFMServiceFlag::getServiceStatus() const {
    if (Tolvfmdb::testhooks::serviceStopsNow())
        status_.store(SERVICE_STOPPING, std::memory_order_release);
    return status_.load(std::memory_order_acquire);
}

}  // namespace Tolvfm
