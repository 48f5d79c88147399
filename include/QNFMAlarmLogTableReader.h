// Reads the result of a bulk reader in blocks into pooled column buffers and
// hands the rows out as alarm records, one by one or a block at a time.
#ifndef ALARMDB_QNFMALARMLOGTABLEREADER_H_
#define ALARMDB_QNFMALARMLOGTABLEREADER_H_

#include <list>
#include <string>

#include <record/AlmRecord.h>

#include "QNFMAlarmLogTableOperator.h"

#pragma GCC visibility push(default)

class SABulkReaderHelper;

class QNFMAlarmLogTableReader : public QNFMAlarmLogTableOperator {
  public:
    // Every bound column of the log gets a buffer, in field-list order.
    QNFMAlarmLogTableReader(const std::string& logName, SABulkReaderHelper* reader);
    // Only the named columns, in this order; the SELECT must list exactly them.
    // A name that the log has no column for leaves the reader invalid.
    QNFMAlarmLogTableReader(const std::string& logName, SABulkReaderHelper* reader,
                            const std::list<std::string>& fieldNames);
    ~QNFMAlarmLogTableReader() override;

    // 0 when the record was filled from the next row, -1 when none is left
    // (or the read failed: see isReaderValid).
    long getAlarm(Tolvfm::AlmRecord_t& record, bool keepIntFdn);
    // 0 when a block was appended, -1 at the end of the rows (or on failure).
    long getBatchAlarm(std::list<Tolvfm::AlmRecord_t>& records);
    // False after a failed fetch (of the rows or of their FDN texts), or when
    // the selected columns were not all bound.
    bool isReaderValid() const;

  private:
    SABulkReaderHelper* _bulkReader;
    long _rows;
    long _cursor;
    bool _bound;
    bool _fdnTextsLoaded = false;  // for the block in the buffers
    bool _fdnFailed = false;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGTABLEREADER_H_
