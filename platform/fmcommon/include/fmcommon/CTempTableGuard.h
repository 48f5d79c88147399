// Scope guard of a work table: empties the named table when the scope ends
// (an empty name guards nothing), and writes key sets as IN lists.
#ifndef PLATFORM_FMCOMMON_CTEMPTABLEGUARD_H_
#define PLATFORM_FMCOMMON_CTEMPTABLEGUARD_H_

#include <set>
#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

class CTempTableGuard {
  public:
    explicit CTempTableGuard(const std::string& table);
    ~CTempTableGuard();
    CTempTableGuard(const CTempTableGuard&) = delete;
    CTempTableGuard& operator=(const CTempTableGuard&) = delete;

    // cond = "(1,2,3)", the keys in ascending order; false (cond untouched)
    // for an empty set, which no IN list can hold.
    bool getSqlInCond(const std::set<long>& keys, std::string& cond) const;

  private:
    std::string _table;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_CTEMPTABLEGUARD_H_
