// The reader that a batch read hands to its caller: it owns the bulk reader it
// reads through and the pooled connection that runs it, so both stay alive
// until the caller deletes the reader (through its base class).
#ifndef ALARMDB_STORE_QNFMALARMLOGBATCHREADER_H_
#define ALARMDB_STORE_QNFMALARMLOGBATCHREADER_H_

#include <string>
#include <utility>

#include <dbcommon/BulkHelpers.h>

#include "QNFMAlarmLogTableReader.h"

namespace alarmlog {

// Built before the reader base, which binds its buffers to the bulk reader;
// the bulk reader ends before the connection goes back.
struct BatchReaderSource {
    explicit BatchReaderSource(SAPooledConnection conn) : connection(std::move(conn)) {}
    SAPooledConnection connection;
    SABulkReaderHelper bulk;
};

}  // namespace alarmlog

class QNFMAlarmLogBatchReader : private alarmlog::BatchReaderSource,
                                public QNFMAlarmLogTableReader {
  public:
    // Every column of the log's field list, from table, without a condition.
    QNFMAlarmLogBatchReader(const std::string& logName, const std::string& table,
                            SAPooledConnection connection);
};

#endif  // ALARMDB_STORE_QNFMALARMLOGBATCHREADER_H_
