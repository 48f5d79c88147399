// Presets of the reading record of the alarm-log queries.
#ifndef ALARMDB_STORE_QNFMALARMLOGRECORDINIT_H_
#define ALARMDB_STORE_QNFMALARMLOGRECORDINIT_H_

#include <string>

#include <record/AlmRecord.h>

// "tbl_alm_log": category 1, cleared and acknowledged; "tbl_event_log":
// category 3; any other name leaves the record as it is.
void initAlmRecordByTableName(Tolvfm::AlmRecord_t& record, const std::string& tableName);

#endif  // ALARMDB_STORE_QNFMALARMLOGRECORDINIT_H_
