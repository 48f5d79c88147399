// Scope guard over a work table: empties (mode 1) or drops (mode 2) the table
// when it ends; any other mode does nothing. Every copy acts again at its end.
#ifndef ALARMDB_CFMTEMPTABLEGUARD_H_
#define ALARMDB_CFMTEMPTABLEGUARD_H_

#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

class CFMTempTableGuard {
  public:
    enum { TRUNCATE_TABLE = 1, DROP_TABLE = 2 };

    CFMTempTableGuard(std::string tableName, int mode);
    ~CFMTempTableGuard();
    CFMTempTableGuard(const CFMTempTableGuard&) = default;
    CFMTempTableGuard& operator=(const CFMTempTableGuard&) = default;

  private:
    std::string m_strTableName;
    int m_nMode;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // ALARMDB_CFMTEMPTABLEGUARD_H_
