// Reading alarm records of an alarm log: the sorted serial-number index over
// several tables, and whole records read back by serial number.
#ifndef ALARMDB_QNFMALARMLOGQUERY_H_
#define ALARMDB_QNFMALARMLOGQUERY_H_

#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmcommon/FMTiming.h>
#include <fmcommon/QNFMSortHelper.h>
#include <fmcommon/TargetConditionCode.h>
#include <record/AlmRecord.h>

class SABulkReaderHelper;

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

  private:
    // Each row read gives its serial number and, with sort items, its sort key,
    // taken at once so that no record is kept (FDN texts go into the keys later).
    typedef std::vector<std::pair<long, Tolvfm::SortFieldValue*>> IndexRows;
    // One table of queryIndex, on a connection of its own.
    long readIndexTable(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                        const Tolvfm::TargetConditionCode& condition, const std::string& cond,
                        const std::string& table, long maxQueryCount,
                        const std::map<long, std::string>& fdnMap,
                        Tolvfm::QNFMSortHelper& sortHelper, IndexRows& rows, std::set<long>& ids,
                        long& readCount, bool& stop);
    // The statements of queryByIndexImpl, on one connection.
    long readByCsns(const std::list<long>& csns, std::map<long, Tolvfm::AlmRecord_t>& found,
                    const std::string& table, std::list<long>& readCsns, std::set<long>& ids);
    int ConvertAndFiltAlm2FdnInt(const Tolvfm::AlmRecord_t& record,
                                 const std::map<long, std::string>& fdnMap, std::set<long>& ids);
    int ConvertAlmFdnInt2Str(const std::map<long, std::string>& fdnMap,
                             Tolvfm::AlmRecord_t& record);

    std::string _logName;
};

#endif  // ALARMDB_QNFMALARMLOGQUERY_H_
