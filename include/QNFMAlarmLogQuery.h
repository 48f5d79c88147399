// Reading alarm records of an alarm log: the sorted serial-number index over
// several tables, whole records read back by serial number, batch reads of a
// whole table, condition queries, counts and lookups.
#ifndef ALARMDB_QNFMALARMLOGQUERY_H_
#define ALARMDB_QNFMALARMLOGQUERY_H_

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmcommon/AlarmExp.h>
#include <fmcommon/FMTiming.h>
#include <fmcommon/QNFMSortHelper.h>
#include <fmcommon/TargetConditionCode.h>
#include <record/AlmRecord.h>

#pragma GCC visibility push(default)

class SABulkReaderHelper;
class SAConnection;
class QNFMAlarmLogTableReader;
namespace alarmindex {
class IndexBuilder;
}

class QNFMAlarmLogQuery {
  public:
    // Kinds of the condition builder.
    static const char QUERY_RECORDS = 0;
    static const char QUERY_INDEX = 1;
    // Most relations a filter may hold, and most records that index queries
    // may buffer at once (counter "AlmOnQuery").
    static const long MAX_CONDITION_RELATIONS = 250;
    static const long MAX_QUERY_BUFFER = 90000000;
    // Serial numbers read per statement.
    static const long CSNS_PER_STATEMENT = 200;
    // Device serial numbers read per statement.
    static const long DEVCSNS_PER_STATEMENT = 200;
    // State kinds of getCsnsByListIDs.
    static const char LIST_STATE_NOT_ACKED = 1;
    static const char LIST_STATE_ACKED = 2;
    static const char LIST_STATE_NOT_CLEARED = 3;
    static const char LIST_STATE_CLEARED_NOT_ACKED = 4;

    explicit QNFMAlarmLogQuery(const std::string& logName);
    QNFMAlarmLogQuery(const QNFMAlarmLogQuery& other) = default;
    QNFMAlarmLogQuery& operator=(const QNFMAlarmLogQuery& other) = default;
    ~QNFMAlarmLogQuery() = default;

    const std::string& getLogName() const { return _logName; }

    // Serial numbers of the alarms of lstTableNames that match the filter,
    // sorted by the sort items (appended table by table when there are none).
    long queryIndex(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                    const Tolvfm::TargetConditionCode& condition, long maxQueryCount,
                    const std::list<std::string>& lstTableNames, std::deque<long>& index,
                    Tolvfm::CFMCounter* counter);
    long createSelectField(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                           const std::string& table, SABulkReaderHelper* reader,
                           std::list<std::string>& selectFields, bool& hasCsn) const;

    // Records in the order of csns; serial numbers not read go to failures[33051].
    long queryByIndex(const std::list<long>& csns, std::list<Tolvfm::AlmRecord_t>& records,
                      const std::map<std::string, std::list<long>>& tableCsns,
                      std::map<long, std::list<long>>& failures);
    // Records by serial number, each table tried up to three times.
    long queryByIndex(const std::list<long>& csns, std::map<long, Tolvfm::AlmRecord_t>& records,
                      const std::map<std::string, std::list<long>>& tableCsns);
    long queryByIndex(const std::list<long>& csns, std::list<Tolvfm::AlmRecord_t>& records,
                      std::list<long>& notFound, const std::string& table);
    // Exactly one record per serial number asked for, in order.
    long getAlmsByCsns(const std::list<long>& csns, std::list<Tolvfm::AlmRecord_t>& records,
                       const std::string& table);
    long queryByIndexImpl(const std::list<long>& csns, std::map<long, Tolvfm::AlmRecord_t>& found,
                          const std::string& table);

    // Batch reading. setQueryBatch hands out a reader over every column of
    // table; it holds its connection until the caller deletes it. The batch
    // operations answer 0 for a block, -1 when no rows are left, 35910 when a
    // fetch failed and 33021 for a null reader.
    long setQueryBatch(QNFMAlarmLogTableReader*& reader, const std::string& table);
    // The caller's list becomes the next block.
    long queryBatch(QNFMAlarmLogTableReader* reader, std::list<Tolvfm::AlmRecord_t>& records);
    // skipFilter 0: the block's records that the filter accepts are appended;
    // otherwise the list becomes the whole block.
    long queryByCondBatch(QNFMAlarmLogTableReader* reader,
                          const Tolvfm::TargetConditionCode& filter,
                          std::list<Tolvfm::AlmRecord_t>& records, long skipFilter);
    // The block (only the accepted records unless skipFilter) is appended to
    // records, which the caller passes empty, and its serial numbers to csns.
    long queryByCondBatch(QNFMAlarmLogTableReader* reader,
                          const Tolvfm::TargetConditionCode& filter,
                          std::list<Tolvfm::AlmRecord_t>& records, std::list<long>& csns,
                          long skipFilter);
    long queryByCondBatch(QNFMAlarmLogTableReader* reader, std::list<Tolvfm::AlmRecord_t>& records);

    // Every record of table that matches the condition (the program's own
    // SQL), in the order of the sort items, appended to records.
    long queryByCond(const std::list<Tolvfm::FieldSortItem_t>& sortItems, const std::string& table,
                     const std::string& condition, std::list<Tolvfm::AlmRecord_t>& records);
    long queryByCond(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                     const Tolvfm::TargetConditionCode& filter,
                     std::list<Tolvfm::AlmRecord_t>& records, const std::string& table);

    // Rows of table that match the condition (the program's own SQL); 33038
    // without a connection, 0 when the count failed.
    long getNeedDumpCount(const std::string& table, const std::string& condition);
    // Rows of table that the export selects (every row for a null export, or
    // when flag is true and number is not 1); 33038 or 0 as above.
    long getExportAlarmsTotalCount(Tolvfm::AlarmExp* exp, bool flag, const std::string& table,
                                   int number);

    // Per device serial number of the network element, the record with the
    // highest serial number.
    long getAlarmsByDevCsns(const std::string& neFdn, const std::list<long>& devCsns,
                            std::map<long, Tolvfm::AlmRecord_t>& records, const std::string& table);
    // Serial numbers of the alarms under the FDN prefix, of the first device
    // serial number and whose location holds the text (each only when given),
    // appended to csns.
    long getLogIdsByLocation(const std::string& fdn, const std::list<long>& devCsns,
                             const std::string& location, std::list<long>& csns,
                             const std::string& table);
    // Serial numbers of the alarms of the list identifiers up to the highest
    // value of the map, in the state kind; csns is emptied first.
    long getCsnsByListIDs(const std::map<long, long>& listIdsAndMaxLogIds, std::list<long>& csns,
                          char stateKind, const std::string& table);

  private:
    // The table that lists the objects of the filter's user when that user is
    // no super user ("" otherwise): the filter's condition refers to it, so
    // every read under the filter names it beside the alarm table.
    static std::string userObjectTable(const Tolvfm::TargetConditionCode& filter);
    // objectTable: "" or a table read beside the alarm table (see userObjectTable).
    long createQrySQLCond(char kind, const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                          const std::string& table, const std::string& condition,
                          SABulkReaderHelper* reader,
                          const std::string& objectTable = std::string()) const;
    // The text form of queryByCond, with objectTable as createQrySQLCond takes it.
    long readByCond(const std::list<Tolvfm::FieldSortItem_t>& sortItems, const std::string& table,
                    const std::string& condition, const std::string& objectTable,
                    std::list<Tolvfm::AlmRecord_t>& records);
    // The first column of a count statement; 0 when it failed.
    long countRows(const std::string& sql, const char* label);
    // The rows of table meeting cond, every column of the log, read into record
    // through a bulk reader, selector and reader of their own on conn (a bulk
    // reader runs its SELECT once and its condition only grows), each handed
    // to take. FMDB_SUCCESS; FMDB_DB_FAIL without a reader, FMDB_DB_ERROR when
    // a fetch failed.
    long readRecordsWhere(SAConnection& conn, const std::string& table, const std::string& cond,
                          bool keepIntFdn, Tolvfm::AlmRecord_t& record,
                          const std::function<void(Tolvfm::AlmRecord_t&)>& take);
    // The statements of getLogIdsByLocation on the held connection.
    long readLogIdsByLocation(SAConnection* conn, const std::string& fdn,
                              const std::list<long>& devCsns, const std::string& location,
                              std::list<long>& csns, const std::string& table);

    // One table of queryIndex, on a connection of its own: each row read goes
    // to the builder, its unknown FDN identifiers to ids when the keys need
    // their texts.
    long readIndexTable(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                        const Tolvfm::TargetConditionCode& condition, const std::string& cond,
                        const std::string& table, long maxQueryCount,
                        const std::map<long, std::string>& fdnMap,
                        alarmindex::IndexBuilder& builder, std::set<long>& ids, long& readCount,
                        bool& stop);
    // The statements of queryByIndexImpl, on one connection.
    long readByCsns(const std::list<long>& csns, std::map<long, Tolvfm::AlmRecord_t>& found,
                    const std::string& table, std::list<long>& readCsns, std::set<long>& ids);
    int ConvertAndFiltAlm2FdnInt(const Tolvfm::AlmRecord_t& record,
                                 const std::map<long, std::string>& fdnMap, std::set<long>& ids);
    int ConvertAlmFdnInt2Str(const std::map<long, std::string>& fdnMap,
                             Tolvfm::AlmRecord_t& record);

    std::string _logName;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGQUERY_H_
