// Shared by the FDN map's tests: sets of new FDN names, and the identifiers
// the map resolves for them as one batch.
#ifndef TESTS_STORE_FDN_TEST_SUPPORT_H_
#define TESTS_STORE_FDN_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "fmcommon/CFdnManager.h"

namespace fdntest {

// Names "NE=<prefix><i>" for i in [0, n).
inline std::vector<std::string> names(const std::string& prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("NE=" + prefix + std::to_string(i));
    return out;
}

// Throws SAException as ResolveIntFdns does.
inline std::vector<long> resolve(const std::vector<std::string>& texts) {
    std::vector<const std::string*> ptrs;
    for (const std::string& t : texts) ptrs.push_back(&t);
    std::vector<long> ids;
    Tolvfm::CFdnManager::instance()->ResolveIntFdns(ptrs, ids);
    return ids;
}

}  // namespace fdntest

#endif  // TESTS_STORE_FDN_TEST_SUPPORT_H_
