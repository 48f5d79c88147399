// Initial rows of the identifier table.
#include "dbcommon/FMId2DButil.h"

namespace Tolvfmdb {

// Gives the caller's map one starting row per identifier kind, with next identifier 1 and timer 0.
void CFMId2DButil::GetInitCfg(std::map<Tolvfm::FMIDTYPE, Tolvfm::SFMID>& cfg) {
    static const Tolvfm::SFMID kInitial[] = {
        {Tolvfm::FMID_ALARM_CSN, 1, 0, "AlarmCsn"}, {Tolvfm::FMID_EVENT_CSN, 1, 0, "EventCsn"},
        {Tolvfm::FMID_LIST_ID, 1, 0, "ListId"},     {Tolvfm::FMID_RULE_ID, 1, 0, "RuleId"},
        {Tolvfm::FMID_GROUP_ID, 1, 0, "GroupId"},
    };
    // Overwrites an entry already stored under the same kind.
    for (const Tolvfm::SFMID& id : kInitial) cfg[id.type] = id;
}

}  // namespace Tolvfmdb
