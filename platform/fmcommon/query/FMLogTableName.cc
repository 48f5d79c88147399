// Base names of rotated alarm-log and event-log tables.
#include "fmcommon/FMLogTableName.h"

namespace Tolvfm {

namespace {
const char* const ALARM_LOG_BASE = "tbl_alm_log";
const char* const EVENT_LOG_BASE = "tbl_event_log";
}  // namespace

void getBaseLogTableName(const std::string& table, std::string& baseName) {
    if (table.compare(0, std::char_traits<char>::length(ALARM_LOG_BASE), ALARM_LOG_BASE) == 0) {
        baseName = ALARM_LOG_BASE;
    } else if (table.find(EVENT_LOG_BASE) != std::string::npos) {
        baseName = EVENT_LOG_BASE;
    } else {
        baseName = table;
    }
}

}  // namespace Tolvfm
