// The clients of the fault-management service: where a user's managed objects
// are listed, for restricting what a user who is not a super user may read.
#ifndef PLATFORM_FMCOMMON_CFMCLIENTMGR_H_
#define PLATFORM_FMCOMMON_CFMCLIENTMGR_H_

#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

class CFMClientMgr {
  public:
    // The table of (UserID, MOid) rows that lists the objects of a user.
    static std::string getTableName(long user);
    // Join condition that keeps the rows of alarmTable whose NE a user may see.
    static std::string getUserObjectCond(long user, const std::string& alarmTable);
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_CFMCLIENTMGR_H_
