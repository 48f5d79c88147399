// Builds the SELECT of a bulk reader over an alarm table from the field list of
// its log, and hands out the table reader over it.
#ifndef ALARMDB_QNFMALARMLOGTABLESELECTOR_H_
#define ALARMDB_QNFMALARMLOGTABLESELECTOR_H_

#include <string>

#include "QNFMAlarmLogTableOperator.h"

#pragma GCC visibility push(default)

class SABulkReaderHelper;
class SAConnection;
class QNFMAlarmLogTableReader;

class QNFMAlarmLogTableSelector : public QNFMAlarmLogTableOperator {
  public:
    // Every bound column of the log, qualified by table, then the table.
    QNFMAlarmLogTableSelector(SABulkReaderHelper* reader, const std::string& logName,
                              const std::string& table);
    // The alarm-list columns from listTable, the others from logTable, joined on Csn.
    QNFMAlarmLogTableSelector(SABulkReaderHelper* reader, const std::string& logName,
                              const std::string& logTable, const std::string& listTable);
    // Only the table: the caller adds its own columns.
    QNFMAlarmLogTableSelector(const char* table, SABulkReaderHelper* reader);
    ~QNFMAlarmLogTableSelector() override;

    virtual void where(const std::string& condition);
    // A new reader over the same bulk reader, which must outlive it; the caller
    // deletes the reader.
    virtual QNFMAlarmLogTableReader* bulkReader(SAConnection& connection);

  private:
    std::string _logName;
    SABulkReaderHelper* _bulkReader;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGTABLESELECTOR_H_
