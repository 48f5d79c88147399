// The base alarm table that a rotated log table belongs to.
#ifndef PLATFORM_FMCOMMON_FMLOGTABLENAME_H_
#define PLATFORM_FMCOMMON_FMLOGTABLENAME_H_

#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

// A name beginning "tbl_alm_log" gives "tbl_alm_log", a name holding
// "tbl_event_log" gives "tbl_event_log", any other name itself.
void getBaseLogTableName(const std::string& table, std::string& baseName);

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_FMLOGTABLENAME_H_
