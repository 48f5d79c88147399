// Maps FDN texts to integer identifiers and back. The map is kept in the
// database (tbl_fdn_mgr), so that every process and every restart agrees on
// it, and read through a process cache. The empty text is -1 and -1 is the
// empty text. Safe on any number of threads.
//
// What the cache lacks is read, and numbered, as a set: one statement per
// list of names or identifiers, new names in one short transaction of their
// own. That runs on a connection of the map's own, outside the pool and
// opened from its data source, so that a caller that holds pooled
// connections (a reader filling in FDN texts, on a pool all of whose
// connections readers hold) never waits for another. It is reopened with
// each new pool and closed by CDBMaintain::Shutdown.
//
// The cache belongs to one table: every call but the two single look-ups
// (GetIntFdn and GetStrFdn, which serve one value of many and answer from the
// cache when they can) first reads back one pair the cache holds, the one of
// its highest identifier, so a table that another process dropped and made
// anew (and numbered otherwise) empties the cache before any identifier is
// taken from it.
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

namespace fdntable {
class FdnTable;
}  // namespace fdntable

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
    // The same, after making sure the cache belongs to the table: 33000 with
    // the identifier, or 33002 when the table could not be read or written.
    long ResolveIntFdn(const std::string& fdn, long& id);
    // The text of the identifier; "" for -1, for an identifier the table
    // lacks, and on a failure.
    std::string GetStrFdn(long id);
    // Adds to the map the text of every identifier of the set that the table
    // holds: 33000, or 33002 when the table could not be read (the map then
    // holds what was found before).
    long GetStrFdnMap(const std::set<long>& ids, std::map<long, std::string>& texts);
    // The identifiers of the texts: 33000, or 33002 when the table could not
    // be read or written (ids then holds those the cache knew).
    long GetIntFdnSet(const std::set<std::string>& fdns, std::set<long>& ids);

    // The identifier of each text (ids[i] for *fdns[i]), numbering those the
    // table lacks in one transaction; throws SAException on a failure, when
    // no identifier is given. Writers call it before they take the
    // connection of a write that binds identifiers: SQLite has one writer at
    // a time, so numbering from a second connection inside that write's
    // transaction would wait on it.
    void ResolveIntFdns(const std::vector<const std::string*>& fdns, std::vector<long>& ids);

    // The table was dropped or made through the library: the cache is emptied
    // and the table looked for again.
    void ForgetTable();

    CFdnManager(const CFdnManager&) = delete;
    CFdnManager& operator=(const CFdnManager&) = delete;

  private:
    CFdnManager();
    ~CFdnManager();

    static unsigned long currentGeneration();
    // Cache look-ups under the shared lock; false when not cached.
    bool cachedId(const std::string& fdn, long& id) const;
    bool cachedText(long id, std::string& text) const;
    // Resolves as ResolveIntFdns; a failure is shown under label and
    // answered 33002.
    long resolveIds(const std::vector<const std::string*>& fdns, std::vector<long>& ids,
                    const char* label);
    // Runs work(table, generation) under m_tableLock on the own connection,
    // once the table is known to exist and the cache to belong to it; once
    // more after a failure (the table may have gone, or the connection).
    // Throws SAException.
    template <class Work>
    void onTable(Work&& work);
    // Empties the cache when the table does not hold the cache's pair of its
    // highest identifier. Under m_tableLock.
    void checkCache(fdntable::FdnTable& table, unsigned long generation);
    // The statements on the own connection to the pool's database, opened
    // anew for a new pool or when broken. Under m_tableLock; throws
    // SAException.
    fdntable::FdnTable& table(unsigned long generation);
    // Closes it before the pool closes.
    void closeConnection();
    void closeOwnConnection();  // under m_tableLock
    // Caches the pairs read under that pool; a pool or pairs the cache does
    // not match empty it first. Under m_tableLock.
    void store(unsigned long generation, const std::map<std::string, long>& ids);
    void clearCache(unsigned long generation);

    // Guards the two maps and the generation they were read under.
    mutable std::shared_mutex m_lock;
    std::unordered_map<std::string, long> m_ids;
    std::unordered_map<long, std::string> m_texts;
    long m_anchorId = 0;  // the highest identifier cached
    unsigned long m_generation = 0;

    // One thread of the process at a time reads or numbers in the table, so
    // that threads asking for the same new text number it once.
    std::mutex m_tableLock;
    unsigned long m_tableReadyGeneration = 0;  // the pool whose table is known to exist
    std::unique_ptr<SAConnection> m_conn;
    std::unique_ptr<fdntable::FdnTable> m_table;  // on m_conn
    unsigned long m_connGeneration = 0;           // the pool m_conn was opened beside
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_CFDNMANAGER_H_
