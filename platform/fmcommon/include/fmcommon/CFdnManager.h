// Maps FDN texts to integer identifiers and back. The map is kept in the
// database (tbl_fdn_mgr), so that every process and every restart agrees on
// it, and read through a process cache. The empty text is -1 and -1 is the
// empty text. Safe on any number of threads.
//
// What the cache lacks is read and numbered on a connection of the map's own,
// outside the pool and opened from its data source, so that a caller that
// holds pooled connections (a reader filling in FDN texts, on a pool all of
// whose connections readers hold) never waits for another. It is reopened
// with each new pool and closed by CDBMaintain::Shutdown.
#ifndef PLATFORM_FMCOMMON_CFDNMANAGER_H_
#define PLATFORM_FMCOMMON_CFDNMANAGER_H_

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#pragma GCC visibility push(default)

class SAConnection;

namespace Tolvfm {

class CFdnManager {
  public:
    // What GetIntFdn answers when the table could not be read or written:
    // no FDN is ever numbered 0.
    static constexpr long FDN_ID_UNRESOLVED = 0;

    // Never destroyed: callers may still store alarms while the process exits.
    static CFdnManager* instance();

    // The identifier of the text; a text the table lacks is numbered there
    // in a short transaction of its own. FDN_ID_UNRESOLVED on a failure.
    long GetIntFdn(const std::string& fdn);
    // The text of the identifier; "" for -1, for an identifier the table
    // lacks, and on a failure.
    std::string GetStrFdn(long id);
    // Adds to the map the text of every identifier of the set that is known.
    void GetStrFdnMap(const std::set<long>& ids, std::map<long, std::string>& texts);
    // The identifiers of the texts: 33000, or 33002 when the table could not
    // be read or written (ids then holds those that could).
    long GetIntFdnSet(const std::set<std::string>& fdns, std::set<long>& ids);

    // Brings every text into the cache, numbering those the table lacks in
    // one transaction; throws SAException on a failure. Writers call it before
    // they take the connection of a write that binds identifiers: SQLite has
    // one writer at a time, so numbering from a second connection inside that
    // write's transaction would wait on it.
    void ResolveIntFdns(const std::vector<const std::string*>& fdns);

    CFdnManager(const CFdnManager&) = delete;
    CFdnManager& operator=(const CFdnManager&) = delete;

  private:
    CFdnManager();
    ~CFdnManager();

    static unsigned long currentGeneration();
    // Cache look-ups under the shared lock; false when not cached.
    bool cachedId(const std::string& fdn, long& id) const;
    bool cachedText(long id, std::string& text) const;
    // Read from the table (numbering the texts it lacks) what the cache
    // lacks, and cache it; answer what they found. Throw SAException.
    std::map<std::string, long> loadIds(std::set<std::string> fdns);
    std::map<long, std::string> loadTexts(std::set<long> ids);
    // Runs work on the own connection once the table is known to exist.
    // Under m_tableLock.
    template <class Work>
    void onTable(unsigned long generation, Work&& work);
    // The own connection to the pool's database, opened anew for a new pool
    // or when broken. Under m_tableLock; throws SAException.
    SAConnection* connection(unsigned long generation);
    // Closes it before the pool closes.
    void closeConnection();
    // Caches the pairs read under that pool; a pool or pairs the cache does
    // not match empty it first.
    void store(unsigned long generation, const std::map<std::string, long>& ids);

    // Guards the two maps and the generation they were read under.
    mutable std::shared_mutex m_lock;
    std::unordered_map<std::string, long> m_ids;
    std::unordered_map<long, std::string> m_texts;
    unsigned long m_generation = 0;

    // One thread of the process at a time reads or numbers in the table, so
    // that threads asking for the same new text number it once.
    std::mutex m_tableLock;
    unsigned long m_tableReadyGeneration = 0;  // the pool whose table is known to exist
    std::unique_ptr<SAConnection> m_conn;
    unsigned long m_connGeneration = 0;  // the pool m_conn was opened beside
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_CFDNMANAGER_H_
