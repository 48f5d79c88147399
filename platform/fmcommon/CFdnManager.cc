// The process-wide FDN text <-> identifier map.
#include "fmcommon/CFdnManager.h"

namespace Tolvfm {

CFdnManager* CFdnManager::instance() {
    static CFdnManager manager;
    return &manager;
}

long CFdnManager::intFdnLocked(const std::string& fdn) {
    if (fdn.empty())
        return -1;
    auto it = m_ids.find(fdn);
    if (it != m_ids.end())
        return it->second;
    long id = m_next++;
    m_ids.emplace(fdn, id);
    m_texts.emplace(id, fdn);
    return id;
}

long CFdnManager::GetIntFdn(const std::string& fdn) {
    if (fdn.empty())
        return -1;
    std::lock_guard<std::mutex> guard(m_lock);
    return intFdnLocked(fdn);
}

std::string CFdnManager::GetStrFdn(long id) {
    if (id == -1)
        return std::string();
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

void CFdnManager::GetStrFdnMap(const std::set<long>& ids, std::map<long, std::string>& texts) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (long id : ids) {
        auto it = m_texts.find(id);
        if (it != m_texts.end())
            texts[id] = it->second;
    }
}

long CFdnManager::GetIntFdnSet(const std::set<std::string>& fdns, std::set<long>& ids) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& fdn : fdns) ids.insert(intFdnLocked(fdn));
    return 33000;
}

}  // namespace Tolvfm
