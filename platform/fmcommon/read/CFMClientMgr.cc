// Where the service lists the managed objects of each user.
#include "fmcommon/CFMClientMgr.h"

namespace Tolvfm {

namespace {
const char* const USER_OBJECT_TABLE = "tbl_user_mos";
}

std::string CFMClientMgr::getTableName(long /*user*/) {
    return USER_OBJECT_TABLE;
}

std::string CFMClientMgr::getUserObjectCond(long user, const std::string& alarmTable) {
    const std::string objects = getTableName(user);
    const std::string ne = alarmTable.empty() ? "NEFDNId" : alarmTable + ".NEFDNId";
    return objects + ".UserID = " + std::to_string(user) + " and " + objects + ".MOid = " + ne;
}

}  // namespace Tolvfm
