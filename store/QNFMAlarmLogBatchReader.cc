// A batch reader over a whole alarm table, owning its bulk reader and connection.
#include "store/QNFMAlarmLogBatchReader.h"

#include "QNFMAlarmLogTableSelector.h"

QNFMAlarmLogBatchReader::QNFMAlarmLogBatchReader(const std::string& logName,
                                                 const std::string& table,
                                                 SAPooledConnection connection)
    : alarmlog::BatchReaderSource(std::move(connection)), QNFMAlarmLogTableReader(logName, &bulk) {
    // The selector only writes the SELECT; this reader holds the buffers.
    QNFMAlarmLogTableSelector selector(&bulk, logName, table);
    bulk.setConnection(this->connection.ptr());
}
