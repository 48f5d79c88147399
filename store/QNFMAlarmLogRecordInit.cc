// Presets of the reading record for the alarm-log and event tables.
#include "store/QNFMAlarmLogRecordInit.h"

#include "FMDBStringConst.h"

void initAlmRecordByTableName(Tolvfm::AlmRecord_t& record, const std::string& tableName) {
    if (tableName == Tolvfmdb::TBL_ALM_LOG) {
        record.setCategory(1);
        record.setIsCleared(1);
        record.setIsConfirmed(1);
    } else if (tableName == Tolvfmdb::TBL_EVENT_LOG) {
        record.setCategory(3);
    }
}
