// Maps FDN texts to integer identifiers and back, for the whole process.
// Identifiers are handed out from 1 in order of first use; the empty text is
// -1 and -1 is the empty text. Safe on any number of threads.
#ifndef PLATFORM_FMCOMMON_CFDNMANAGER_H_
#define PLATFORM_FMCOMMON_CFDNMANAGER_H_

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace Tolvfm {

class CFdnManager {
  public:
    static CFdnManager* instance();

    // The identifier of the text, assigned on first use.
    long GetIntFdn(const std::string& fdn);
    // The text of the identifier; "" for -1 and for an unknown identifier.
    std::string GetStrFdn(long id);
    // Adds to the map the text of every identifier of the set that is known.
    void GetStrFdnMap(const std::set<long>& ids, std::map<long, std::string>& texts);
    // The identifiers of the texts; 33000.
    long GetIntFdnSet(const std::set<std::string>& fdns, std::set<long>& ids);

    CFdnManager(const CFdnManager&) = delete;
    CFdnManager& operator=(const CFdnManager&) = delete;

  private:
    CFdnManager() = default;
    long intFdnLocked(const std::string& fdn);

    std::mutex m_lock;
    std::unordered_map<std::string, long> m_ids;
    std::unordered_map<long, std::string> m_texts;
    long m_next = 1;
};

}  // namespace Tolvfm

#endif  // PLATFORM_FMCOMMON_CFDNMANAGER_H_
