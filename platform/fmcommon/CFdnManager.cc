// The FDN map: a process cache over tbl_fdn_mgr, filled a set at a time.
#include "fmcommon/CFdnManager.h"

#include <algorithm>

#include "FdnTable.h"
#include "dbcommon/DBCommon.h"

namespace Tolvfm {

namespace {

const long FDN_DONE = 33000;
const long FDN_FAIL = 33002;
// The identifier of an empty text. It is a valid answer, unlike FDN_ID_UNRESOLVED, which reports
// that the lookup failed.
const long NO_FDN = -1;
const int POOL_INIT_ATTEMPTS = 5;

// Opens the pool when there is none, as the connection guard does: the map's
// own connection is opened from the pool's data source. Called before
// m_tableLock is taken, since Shutdown, holding the pool's lock, waits for
// m_tableLock in its close listener.
void openPool() {
    Tolvfmdb::CDBMaintain* maintain = Tolvfmdb::CDBMaintain::instance();
    if (maintain->GetDBPool() == nullptr && maintain->Init(POOL_INIT_ATTEMPTS) != FDN_DONE)
        throw SAException(SA_ERR_LIBRARY, "the database pool cannot be opened");
}

void showError(const SAException& e, const char* label) {
    Tolvfmdb::CFMDBTools::showDBErrMsg(e, label);
}

// The value cached under key, when the map was read from the current pool.
template <class Map, class Value>
bool findCached(std::shared_mutex& lock, const unsigned long& generation, const Map& map,
                const typename Map::key_type& key, Value& value) {
    // The generation comes in by reference so that it is read here, under the lock, and not when
    // the caller passes it. The value is copied out because the map may be cleared as soon as the
    // lock is released.
    std::shared_lock<std::shared_mutex> shared(lock);
    if (generation != Tolvfmdb::CDBMaintain::instance()->poolGeneration())
        return false;
    auto it = map.find(key);
    if (it == map.end())
        return false;
    value = it->second;
    return true;
}

}  // namespace

// The manager is never deleted, since the close listener registered in its constructor keeps a
// pointer to it and can't be unregistered.
CFdnManager* CFdnManager::instance() {
    static CFdnManager* manager = new CFdnManager();
    return manager;
}

CFdnManager::CFdnManager() {
    Tolvfmdb::addPoolCloseListener([this] { closeConnection(); });
}

CFdnManager::~CFdnManager() = default;

unsigned long CFdnManager::currentGeneration() {
    return Tolvfmdb::CDBMaintain::instance()->poolGeneration();
}

// Takes only m_lock, so a cache hit doesn't wait for a thread that is working on the table under
// m_tableLock.
bool CFdnManager::cachedId(const std::string& fdn, long& id) const {
    return findCached(m_lock, m_generation, m_ids, fdn, id);
}

bool CFdnManager::cachedText(long id, std::string& text) const {
    return findCached(m_lock, m_generation, m_texts, id, text);
}

// Empty text gives -1 and a cached text is answered without the database. Anything else goes
// through resolveIds, which also has an identifier assigned to a text the table lacks, so this
// lookup can write.
long CFdnManager::GetIntFdn(const std::string& fdn) {
    long id = FDN_ID_UNRESOLVED;
    if (fdn.empty())
        return NO_FDN;
    if (cachedId(fdn, id))
        return id;
    std::vector<long> ids;
    return resolveIds({&fdn}, ids, "CFdnManager::GetIntFdn") == FDN_DONE ? ids[0]
                                                                         : FDN_ID_UNRESOLVED;
}

// Unlike GetIntFdn it doesn't try the cache alone first, so a non-empty text passes through
// onTable and its check of the cache against the table. The result code tells a failure apart from
// the -1 of an empty text.
long CFdnManager::ResolveIntFdn(const std::string& fdn, long& id) {
    std::vector<long> ids;
    const long result = resolveIds({&fdn}, ids, "CFdnManager::ResolveIntFdn");
    id = result == FDN_DONE ? ids[0] : FDN_ID_UNRESOLVED;
    return result;
}

// An empty result can mean a reserved identifier, one without a row, or a failed read; callers who
// must tell these apart need GetStrFdnMap.
std::string CFdnManager::GetStrFdn(long id) {
    std::string text;
    if (id == NO_FDN || id == FDN_ID_UNRESOLVED || cachedText(id, text))
        return text;
    std::map<long, std::string> texts;
    GetStrFdnMap({id}, texts);
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

// The caller's map is changed only after everything has been read: on failure it stays as it was,
// and on success identifiers without a row are simply not added.
long CFdnManager::GetStrFdnMap(const std::set<long>& ids, std::map<long, std::string>& texts) {
    // No identifier to read needs no table.
    if (std::all_of(ids.begin(), ids.end(),
                    [](long id) { return id == NO_FDN || id == FDN_ID_UNRESOLVED; }))
        return FDN_DONE;
    std::map<long, std::string> found;
    try {
        onTable([&](fdntable::FdnTable& table, unsigned long generation) {
            // onTable may run this work a second time, so what a failed first try left has to go.
            found.clear();
            std::vector<long> missing;
            {
                std::shared_lock<std::shared_mutex> lock(m_lock);
                const bool current = m_generation == generation;
                for (long id : ids) {
                    if (id == NO_FDN || id == FDN_ID_UNRESOLVED)
                        continue;
                    auto it = current ? m_texts.find(id) : m_texts.end();
                    if (it != m_texts.end()) {
                        found.emplace(id, it->second);
                    } else {
                        missing.push_back(id);
                    }
                }
            }
            if (missing.empty())
                return;
            std::map<long, std::string> read;
            table.readNames(missing, read);
            // store wants text to identifier, so the rows are turned round. If 7 and 9 had the
            // same text, emplace would keep 7 for the cache, while the caller would still get both
            // rows.
            std::map<std::string, long> byName;
            for (const auto& entry : read) byName.emplace(entry.second, entry.first);
            store(generation, byName);
            found.insert(read.begin(), read.end());
        });
    } catch (SAException& e) {
        showError(e, "CFdnManager::GetStrFdnMap");
        return FDN_FAIL;
    }
    for (auto& entry : found) texts[entry.first] = std::move(entry.second);
    return FDN_DONE;
}

// When the set can't be resolved as a whole, the caller still gets what the cache knows, together
// with the failure code, so ids may be incomplete after FDN_FAIL.
long CFdnManager::GetIntFdnSet(const std::set<std::string>& fdns, std::set<long>& ids) {
    std::vector<const std::string*> texts;
    texts.reserve(fdns.size());
    for (const std::string& fdn : fdns) texts.push_back(&fdn);
    std::vector<long> resolved;
    if (resolveIds(texts, resolved, "CFdnManager::GetIntFdnSet") == FDN_DONE) {
        ids.insert(resolved.begin(), resolved.end());
        return FDN_DONE;
    }
    for (const std::string& fdn : fdns) {
        long id = NO_FDN;
        // An empty text skips the cache lookup and leaves id at -1, the same value that
        // ResolveIntFdns gives it.
        if (fdn.empty() || cachedId(fdn, id))
            ids.insert(id);
    }
    return FDN_FAIL;
}

// Turns the exception into a result code. After a failure ids may be half filled, so callers read
// it only on FDN_DONE.
long CFdnManager::resolveIds(const std::vector<const std::string*>& fdns, std::vector<long>& ids,
                             const char* label) {
    try {
        ResolveIntFdns(fdns, ids);
        return FDN_DONE;
    } catch (SAException& e) {
        showError(e, label);
        return FDN_FAIL;
    }
}

// Answers by position. For "a", "", "b" with only "a" cached as 5, the first pass gives 5, -1, -1
// and notes position 2 as unknown; once "b" is loaded as 8, the result is 5, -1, 8.
void CFdnManager::ResolveIntFdns(const std::vector<const std::string*>& fdns,
                                 std::vector<long>& ids) {
    // No text to resolve needs no table.
    if (std::all_of(fdns.begin(), fdns.end(),
                    [](const std::string* fdn) { return fdn->empty(); })) {
        ids.assign(fdns.size(), NO_FDN);
        return;
    }
    std::vector<size_t> unknown;  // the positions the cache had no identifier for
    std::map<std::string, long> loaded;
    onTable([&](fdntable::FdnTable& table, unsigned long generation) {
        ids.assign(fdns.size(), NO_FDN);
        unknown.clear();
        loaded.clear();
        // A set, so a text given twice is asked for once, while unknown keeps both of its
        // positions.
        std::set<std::string> missing;
        {
            std::shared_lock<std::shared_mutex> lock(m_lock);
            const bool current = m_generation == generation;
            for (size_t i = 0; i < fdns.size(); ++i) {
                const std::string& fdn = *fdns[i];
                if (fdn.empty())
                    continue;
                auto it = current ? m_ids.find(fdn) : m_ids.end();
                if (it != m_ids.end()) {
                    ids[i] = it->second;
                } else {
                    unknown.push_back(i);
                    missing.insert(fdn);
                }
            }
        }
        if (missing.empty())
            return;
        const std::vector<std::string> names(missing.begin(), missing.end());
        table.readIds(names, loaded);
        // Fewer rows than names means that some texts have no row yet; only those are passed on to
        // be assigned an identifier.
        if (loaded.size() < names.size()) {
            std::vector<std::string> absent;
            for (const std::string& name : names) {
                if (loaded.count(name) == 0)
                    absent.push_back(name);
            }
            table.assignIds(absent, loaded);
        }
        // Only what is committed is cached: a failed try caches nothing.
        store(generation, loaded);
    });
    for (size_t i : unknown) {
        auto it = loaded.find(*fdns[i]);
        if (it == loaded.end())
            throw SAException(SA_ERR_LIBRARY, SAString("no FDN identifier for " + *fdns[i]));
        ids[i] = it->second;
    }
}

// Resetting the generation to 0 makes the next onTable call run ensureTable again. m_tableLock is
// taken before m_lock here as in the other methods that need both; the reverse order could
// deadlock.
void CFdnManager::ForgetTable() {
    std::lock_guard<std::mutex> tableLock(m_tableLock);
    m_tableReadyGeneration = 0;
    clearCache(currentGeneration());
}

// Runs work with the table ready and the cache checked, one thread at a time. Work may run twice,
// so it must reset its results at the start. Only an SAException leads to the second try; other
// exceptions leave at once.
template <class Work>
void CFdnManager::onTable(Work&& work) {
    openPool();
    std::lock_guard<std::mutex> tableLock(m_tableLock);
    // Read once under the lock and handed to every step, so that rows read from one pool aren't
    // stored as those of another.
    const unsigned long generation = currentGeneration();
    for (bool retried = false;; retried = true) {
        try {
            fdntable::FdnTable& fdns = table(generation);
            if (m_tableReadyGeneration != generation) {
                fdns.ensureTable();
                m_tableReadyGeneration = generation;
            }
            // Must come before work, which takes cached pairs as valid for this table.
            checkCache(fdns, generation);
            work(fdns, generation);
            return;
        } catch (SAException&) {
            // The table may have gone (dropped with the schema), or the
            // connection with the server: once more after looking again,
            // with the statements prepared anew.
            m_tableReadyGeneration = 0;
            // Only the statements are dropped here; on the next round table() decides whether the
            // connection can still be used.
            m_table.reset();
            if (retried)
                throw;
        }
    }
}

// Tests the cache with a single row, the one with the highest cached identifier. With 3 as "a" and
// 9 as "b" cached, only 9 is looked up, and any answer other than "b" empties the cache.
void CFdnManager::checkCache(fdntable::FdnTable& table, unsigned long generation) {
    long anchor = 0;
    std::string name;
    {
        // The pair is copied and the lock released before the query, so readers don't wait for the
        // database; clearCache also needs the same lock exclusively and would deadlock if it were
        // still held.
        std::shared_lock<std::shared_mutex> lock(m_lock);
        auto it = m_texts.find(m_anchorId);
        if (m_generation != generation || it == m_texts.end())
            return;  // nothing cached from this pool's table
        anchor = it->first;
        name = it->second;
    }
    // Another table than the one the cache was read from.
    if (table.nameOf(anchor) != name)
        clearCache(generation);
}

// Needs m_tableLock held. The connection is opened on first use and kept across calls until the
// pool changes or the connection becomes unusable.
fdntable::FdnTable& CFdnManager::table(unsigned long generation) {
    // One left in a transaction (its rollback failed) is no longer trusted.
    if (m_conn &&
        (m_connGeneration != generation || !m_conn->isConnected() || m_conn->inTransaction())) {
        closeOwnConnection();
    }
    if (!m_conn) {
        // Null once Shutdown has begun: it waits for this lock to close m_conn.
        SADataSource* source = Tolvfmdb::CDBMaintain::instance()->GetDatabaseRef();
        if (source == nullptr)
            throw SAException(SA_ERR_LIBRARY, "the database pool is closed");
        m_conn = source->Connect();
        m_connGeneration = generation;
    }
    if (!m_table)
        m_table.reset(new fdntable::FdnTable(m_conn.get()));
    return *m_table;
}

// Expects m_tableLock to be held already. table() calls this and not closeConnection, which would
// lock the same non-recursive mutex again.
void CFdnManager::closeOwnConnection() {
    m_table.reset();  // its statements go before their connection
    if (m_conn)
        m_conn->close();
    m_conn.reset();
}

// Runs on the thread that shuts the pool down and waits there until the table work in progress has
// ended.
void CFdnManager::closeConnection() {
    std::lock_guard<std::mutex> tableLock(m_tableLock);
    closeOwnConnection();
}

// Takes m_lock itself, so the caller must not hold it. The emptied cache counts as belonging to
// the given generation from here on.
void CFdnManager::clearCache(unsigned long generation) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_ids.clear();
    m_texts.clear();
    m_anchorId = 0;
    m_generation = generation;
}

// Conflicts are looked for before anything is written. If "a" is cached as 3 and arrives as 8, the
// whole cache is dropped, because its other pairs come from the same outdated table, and only the
// new pairs are kept.
void CFdnManager::store(unsigned long generation, const std::map<std::string, long>& ids) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    bool stale = m_generation != generation;  // the pool is another database now
    for (auto it = ids.begin(); !stale && it != ids.end(); ++it) {
        // A pair the cache knows otherwise: the table was made anew.
        auto byName = m_ids.find(it->first);
        auto byId = m_texts.find(it->second);
        stale = (byName != m_ids.end() && byName->second != it->second) ||
                (byId != m_texts.end() && byId->second != it->first);
    }
    if (stale) {
        m_ids.clear();
        m_texts.clear();
        m_anchorId = 0;
        m_generation = generation;
    }
    // Both directions change under one exclusive lock, so a reader never finds a pair in one map
    // that the other still lacks. The highest identifier becomes the row that checkCache tests.
    for (const auto& entry : ids) {
        m_ids[entry.first] = entry.second;
        m_texts[entry.second] = entry.first;
        m_anchorId = std::max(m_anchorId, entry.second);
    }
}

}  // namespace Tolvfm
