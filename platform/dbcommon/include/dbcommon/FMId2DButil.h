// Identifier kinds of tbl_fm_id and their initial rows.
#ifndef PLATFORM_DBCOMMON_FMID2DBUTIL_H_
#define PLATFORM_DBCOMMON_FMID2DBUTIL_H_

#include <map>
#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

// Kinds of identifiers handed out through tbl_fm_id.
enum FMIDTYPE {
    FMID_ALARM_CSN = 1,  // alarm serial numbers
    FMID_EVENT_CSN = 2,  // event serial numbers
    FMID_LIST_ID = 3,    // alarm list identifiers
    FMID_RULE_ID = 4,    // rule identifiers
    FMID_GROUP_ID = 5,   // group identifiers
};

// State of one identifier kind: the row of tbl_fm_id (IdType, Id, Timer, Name).
struct SFMID {
    FMIDTYPE type;
    long id;     // next identifier
    long timer;  // time of the last hand-out
    std::string name;
};

}  // namespace Tolvfm

namespace Tolvfmdb {

class CFMId2DButil {
  public:
    // Fills the map with the initial state of each kind, ordered by kind.
    static void GetInitCfg(std::map<Tolvfm::FMIDTYPE, Tolvfm::SFMID>& cfg);
};

}  // namespace Tolvfmdb

#pragma GCC visibility pop

#endif  // PLATFORM_DBCOMMON_FMID2DBUTIL_H_
