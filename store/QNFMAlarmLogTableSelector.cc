// Builds the SELECT of an alarm table from its log's field list.
#include "QNFMAlarmLogTableSelector.h"

#include <dbcommon/BulkHelpers.h>

#include "QNFMAlarmLogFieldBinderManager.h"
#include "QNFMAlarmLogTableReader.h"

// Fills a caller's bulk reader with the select fields, tables and conditions of an alarm query,
// then hands it to a table reader. Two constructors let the pooled binder manager bind the log's
// fields, for one table or a log and list table pair. Conditions go in through where() before
// bulkReader() attaches the connection and creates the reader.
QNFMAlarmLogTableSelector::QNFMAlarmLogTableSelector(SABulkReaderHelper* reader,
                                                     const std::string& logName,
                                                     const std::string& table)
    : QNFMAlarmLogTableOperator(logName, 0), _logName(logName), _bulkReader(reader) {
    _binderManager->bindSelector(_bulkReader, table);
    _bulkReader->addTable(table);
}

QNFMAlarmLogTableSelector::QNFMAlarmLogTableSelector(SABulkReaderHelper* reader,
                                                     const std::string& logName,
                                                     const std::string& logTable,
                                                     const std::string& listTable)
    : QNFMAlarmLogTableOperator(logName, 0), _logName(logName), _bulkReader(reader) {
    _binderManager->bindSelector(_bulkReader, logTable, listTable);
    _bulkReader->addTable(logTable);
    _bulkReader->addTable(listTable);
}

// Binds no select fields, unlike the other two; a null name becomes an empty string for log and
// table alike.
QNFMAlarmLogTableSelector::QNFMAlarmLogTableSelector(const char* table, SABulkReaderHelper* reader)
    : QNFMAlarmLogTableOperator(table ? table : "", 0),
      _logName(table ? table : ""),
      _bulkReader(reader) {
    _bulkReader->addTable(_logName);
}

QNFMAlarmLogTableSelector::~QNFMAlarmLogTableSelector() = default;

void QNFMAlarmLogTableSelector::where(const std::string& condition) {
    _bulkReader->AddCondition(SAString(condition));
}

QNFMAlarmLogTableReader* QNFMAlarmLogTableSelector::bulkReader(SAConnection& connection) {
    _bulkReader->setConnection(&connection);
    // The caller owns the new reader, which shares this bulk reader but takes its own binder
    // manager, sized for 200-row blocks.
    return new QNFMAlarmLogTableReader(_logName, _bulkReader);
}
