// The FDN map: a process cache over tbl_fdn_mgr, filled on demand.
#include "fmcommon/CFdnManager.h"

#include "FdnTable.h"
#include "dbcommon/DBCommon.h"

namespace Tolvfm {

namespace {

// Translates between FDN texts and numeric identifiers, answering from two mirrored maps and going
// to the table for what they lack. The getters look up under m_lock; misses go through loadIds or
// loadTexts, which hold m_tableLock for the whole table access, run their work through onTable and
// put the result in the maps with store. Where both locks are held, m_tableLock is taken first.
// Cached pairs count only while their generation equals the pool's, so pairs from an earlier pool
// are not used.
const long FDN_DONE = 33000;
const long FDN_FAIL = 33002;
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

}  // namespace

CFdnManager* CFdnManager::instance() {
    // Never deleted: the close listener registered in the constructor keeps the this pointer and
    // stays registered.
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

namespace {
// The value cached under key, when the map was read from the current pool.
template <class Map, class Value>
bool findCached(std::shared_mutex& lock, const unsigned long& generation, const Map& map,
                const typename Map::key_type& key, Value& value) {
    // generation is a reference so that it is read after this lock is taken; a copy made by the
    // caller would be read without it.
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

bool CFdnManager::cachedId(const std::string& fdn, long& id) const {
    return findCached(m_lock, m_generation, m_ids, fdn, id);
}

bool CFdnManager::cachedText(long id, std::string& text) const {
    return findCached(m_lock, m_generation, m_texts, id, text);
}

// An empty text is -1 without a lookup. A text that has no row goes to assignIds through loadIds.
// FDN_ID_UNRESOLVED, the answer when the database fails, is not cached, so the next call tries
// again.
long CFdnManager::GetIntFdn(const std::string& fdn) {
    if (fdn.empty())
        return -1;
    long id = FDN_ID_UNRESOLVED;
    if (cachedId(fdn, id))
        return id;
    try {
        std::map<std::string, long> found = loadIds({fdn});
        auto it = found.find(fdn);
        return it == found.end() ? FDN_ID_UNRESOLVED : it->second;
    } catch (SAException& e) {
        showError(e, "CFdnManager::GetIntFdn");
        return FDN_ID_UNRESOLVED;
    }
}

std::string CFdnManager::GetStrFdn(long id) {
    std::string text;
    // -1 stands for the empty text, the reverse of GetIntFdn. An unknown identifier and a failed
    // read also give empty text.
    if (id == -1 || cachedText(id, text))
        return text;
    try {
        std::map<long, std::string> found = loadTexts({id});
        auto it = found.find(id);
        return it == found.end() ? std::string() : it->second;
    } catch (SAException& e) {
        showError(e, "CFdnManager::GetStrFdn");
        return std::string();
    }
}

void CFdnManager::GetStrFdnMap(const std::set<long>& ids, std::map<long, std::string>& texts) {
    std::set<long> missing;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        const bool current = m_generation == currentGeneration();
        for (long id : ids) {
            if (id == -1)
                continue;
            auto it = current ? m_texts.find(id) : m_texts.end();
            if (it != m_texts.end()) {
                texts[id] = it->second;
            } else {
                missing.insert(id);
            }
        }
    }
    if (missing.empty())
        return;
    try {
        for (auto& entry : loadTexts(std::move(missing))) texts[entry.first] = entry.second;
    } catch (SAException& e) {
        showError(e, "CFdnManager::GetStrFdnMap");
    }
}

long CFdnManager::GetIntFdnSet(const std::set<std::string>& fdns, std::set<long>& ids) {
    std::set<std::string> missing;
    for (const std::string& fdn : fdns) {
        long id = -1;
        // An empty text skips the lookup and inserts the initial -1. With one empty text, A cached
        // as 5 and B not cached, ids gains -1 and 5, and B is left to load.
        if (fdn.empty() || cachedId(fdn, id)) {
            ids.insert(id);
        } else {
            missing.insert(fdn);
        }
    }
    if (missing.empty())
        return FDN_DONE;
    try {
        // Passes a copy, not a move, because the size of missing is compared below. A text left
        // without a number gives FDN_FAIL, though the others are already in ids.
        std::map<std::string, long> found = loadIds(missing);
        for (const auto& entry : found) ids.insert(entry.second);
        return found.size() == missing.size() ? FDN_DONE : FDN_FAIL;
    } catch (SAException& e) {
        showError(e, "CFdnManager::GetIntFdnSet");
        return FDN_FAIL;
    }
}

// Fills the cache in one call ahead of single lookups. Unlike the getters it lets SAException
// through, so the caller learns of a failure. The pointers must not be null.
void CFdnManager::ResolveIntFdns(const std::vector<const std::string*>& fdns) {
    std::set<std::string> missing;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        const bool current = m_generation == currentGeneration();
        for (const std::string* fdn : fdns) {
            if (!fdn->empty() && (!current || m_ids.find(*fdn) == m_ids.end()))
                missing.insert(*fdn);
        }
    }
    if (!missing.empty())
        loadIds(std::move(missing));
}

std::map<std::string, long> CFdnManager::loadIds(std::set<std::string> fdns) {
    openPool();
    std::lock_guard<std::mutex> tableLock(m_tableLock);
    // Read after openPool, which may have opened a pool, and under the table lock; the cache
    // check, the connection and store all use this one value.
    const unsigned long generation = currentGeneration();
    std::map<std::string, long> found;
    {
        // Another thread may have read them while this one waited.
        std::shared_lock<std::shared_mutex> lock(m_lock);
        for (auto it = fdns.begin(); m_generation == generation && it != fdns.end();) {
            auto cached = m_ids.find(*it);
            if (cached == m_ids.end()) {
                ++it;
                continue;
            }
            found.emplace(*it, cached->second);
            it = fdns.erase(it);
        }
    }
    if (fdns.empty())
        return found;
    std::map<std::string, long> loaded;
    onTable(generation, [&](SAConnection* conn) {
        loaded.clear();  // nothing of a failed try (its numbers were rolled back)
        fdntable::readIds(conn, fdns, loaded);
        // Numbers are assigned only when some text has no row: with 3 asked and 2 read assignIds
        // runs, with 3 read it does not.
        if (loaded.size() < fdns.size())
            fdntable::assignIds(conn, fdns, loaded);
    });
    store(generation, loaded);
    found.insert(loaded.begin(), loaded.end());
    return found;
}

std::map<long, std::string> CFdnManager::loadTexts(std::set<long> ids) {
    openPool();
    std::lock_guard<std::mutex> tableLock(m_tableLock);
    const unsigned long generation = currentGeneration();
    std::map<long, std::string> found;
    onTable(generation, [&](SAConnection* conn) {
        found.clear();
        fdntable::readNames(conn, ids, found);
    });
    std::map<std::string, long> byName;
    // Keeps the smallest identifier if two rows carry the same text; the returned map still holds
    // both.
    for (const auto& entry : found) byName.emplace(entry.second, entry.first);
    store(generation, byName);
    return found;
}

template <class Work>
void CFdnManager::onTable(unsigned long generation, Work&& work) {
    // The first failure goes round again with retried true, the second is rethrown. The work may
    // thus run twice and must clear its results at the start.
    for (bool retried = false;; retried = true) {
        try {
            SAConnection* conn = connection(generation);
            if (m_tableReadyGeneration != generation) {
                fdntable::ensureTable(conn);
                m_tableReadyGeneration = generation;
            }
            work(conn);
            return;
        } catch (SAException&) {
            // The table may have gone (dropped with the schema), or the
            // connection with the server: once more after looking again.
            m_tableReadyGeneration = 0;
            if (retried)
                throw;
        }
    }
}

SAConnection* CFdnManager::connection(unsigned long generation) {
    // One left in a transaction (its rollback failed) is no longer trusted.
    if (m_conn &&
        (m_connGeneration != generation || !m_conn->isConnected() || m_conn->inTransaction())) {
        m_conn->close();
        m_conn.reset();
    }
    if (!m_conn) {
        // Null once Shutdown has begun: it waits for this lock to close m_conn.
        SADataSource* source = Tolvfmdb::CDBMaintain::instance()->GetDatabaseRef();
        if (source == nullptr)
            throw SAException(SA_ERR_LIBRARY, "the database pool is closed");
        m_conn = source->Connect();
        m_connGeneration = generation;
    }
    // m_conn keeps ownership. The pointer is good only while m_tableLock is held, since
    // closeConnection may destroy the connection afterwards.
    return m_conn.get();
}

// Called by Shutdown through the listener. Waiting for m_tableLock lets a table access in progress
// finish before its connection is closed.
void CFdnManager::closeConnection() {
    std::lock_guard<std::mutex> tableLock(m_tableLock);
    if (m_conn)
        m_conn->close();
    m_conn.reset();
}

void CFdnManager::store(unsigned long generation, const std::map<std::string, long>& ids) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    bool stale = m_generation != generation;  // the pool is another database now
    for (auto it = ids.begin(); !stale && it != ids.end(); ++it) {
        // A pair the cache knows otherwise: the table was made anew.
        auto byName = m_ids.find(it->first);
        auto byId = m_texts.find(it->second);
        // If the cache has A as 5 and the table now gives A as 9, or gives B for 5, the pairs
        // contradict each other. Both maps are then cleared, since the remaining pairs may come
        // from the old table too.
        stale = (byName != m_ids.end() && byName->second != it->second) ||
                (byId != m_texts.end() && byId->second != it->first);
    }
    if (stale) {
        m_ids.clear();
        m_texts.clear();
        m_generation = generation;
    }
    for (const auto& entry : ids) {
        // Both maps are written under the same exclusive lock, so no reader sees a pair in one
        // direction only.
        m_ids[entry.first] = entry.second;
        m_texts[entry.second] = entry.first;
    }
}

}  // namespace Tolvfm
