// The sorted serial-number index over alarm tables and the reads of whole
// records by serial number.
#include "QNFMAlarmLogQuery.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include <dbcommon/DBCommon.h>
#include <fmcommon/CFMClientMgr.h>
#include <fmcommon/CFdnManager.h>
#include <fmcommon/QNFMSortColumns.h>
#include <utils/OSUtils.h>

#include "FMDBStringConst.h"
#include "QNFMAlarmLogTableReader.h"
#include "QNFMAlarmLogTableSelector.h"
#include "common/FMDBFrame.h"
#include "common/KeyChunks.h"
#include "store/AlarmIndexBuilder.h"
#include "store/QNFMAlarmLogRecordInit.h"

namespace {

// Stored by readByCsns as the clear operator of cleared rows read from the masked-alarm log, in
// place of the value in the row.
const long MASKED_CLEAR_OPERATOR = -2;
// Applies per table, and only to the form of queryByIndex that fills a map; the other forms give
// up at the first failure.
const int QUERY_BY_INDEX_ATTEMPTS = 3;
const unsigned long QUERY_BY_INDEX_PAUSE_MS = 1000;

const long FDN_ID_SLOTS[] = {Tolvfm::ALM_SLOT_FDN_ID, Tolvfm::ALM_SLOT_NEFDN_ID,
                             Tolvfm::ALM_SLOT_LINKFDN_ID};

// Adds the column to the statement and its name to selectFields in one step. The reader matches
// the fetched columns to binders through that list, so the two must keep the same order.
void addSelectColumn(SABulkReaderHelper* reader, const std::string& table, const char* column,
                     const std::string& name, std::list<std::string>& selectFields) {
    reader->addField(column, table);
    selectFields.push_back(name);
}

// Appends the record of each serial number, in the caller's order; a serial
// number that was not read goes to onMissing instead. The map is the caller's
// scratch: the last request of each record takes it instead of a copy.
template <class OnMissing>
void appendInOrder(const std::list<long>& csns, std::map<long, Tolvfm::AlmRecord_t>& found,
                   std::list<Tolvfm::AlmRecord_t>& records, OnMissing onMissing) {
    // Counts how often each serial number is asked for, so that a record is moved out of the map
    // only at its last request. For 7, 9, 7 the first 7 gets a copy and the second takes the
    // record itself; moving at once would leave the second one emptied.
    std::unordered_map<long, long> requests;
    requests.reserve(csns.size());
    for (long csn : csns) ++requests[csn];
    for (long csn : csns) {
        auto it = found.find(csn);
        if (it == found.end()) {
            onMissing(csn);
        } else if (--requests[csn] == 0) {
            records.push_back(std::move(it->second));
        } else {
            records.push_back(it->second);
        }
    }
}

}  // namespace

QNFMAlarmLogQuery::QNFMAlarmLogQuery(const std::string& logName) : _logName(logName) {}

std::string QNFMAlarmLogQuery::userObjectTable(const Tolvfm::TargetConditionCode& filter) {
    long user = 0;
    filter.getUser(user);
    if (user == 0 || filter.isSupeUser())
        return std::string();
    return Tolvfm::CFMClientMgr::getTableName(user);
}

long QNFMAlarmLogQuery::queryIndex(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                                   const Tolvfm::TargetConditionCode& condition, long maxQueryCount,
                                   const std::list<std::string>& lstTableNames,
                                   std::deque<long>& index, Tolvfm::CFMCounter* counter) {
    Tolvfm::CCalculateTime timer("QNFMAlarmLogQuery::queryIndex ", 1);
    if (lstTableNames.empty()) {
        FMDB_TRACE(5, "QNFMAlarmLogQuery::queryIndex, lstTableNames is empty.");
        return FMDB_SUCCESS;
    }
    FMDB_RETURN_IF_STOPPING("QNFMAlarmLogQuery::queryIndex", FMDB_DB_FAIL);
    const long relations = condition.getCondCount();
    if (relations > MAX_CONDITION_RELATIONS) {
        FMDB_TRACE(5, "QNFMAlarmLogQuery::queryIndex, current relations number:%ld, reach max:%ld",
                   relations, MAX_CONDITION_RELATIONS);
        return FMDB_TOO_MANY_CONDITIONS;
    }

    Tolvfm::QNFMSortHelper sortHelper(sortItems);
    const long sortCount = sortHelper.getSortFieldCount();
    std::unique_ptr<alarmindex::IndexBuilder> builder =
        alarmindex::makeIndexBuilder(sortHelper, index);
    std::map<long, std::string> fdnMap;
    long readCount = 0;
    bool stop = false;

    for (const std::string& table : lstTableNames) {
        if (stop)
            break;
        FMDB_RETURN_IF_STOPPING("QNFMAlarmLogQuery::queryIndex", FMDB_DB_FAIL);
        const std::string cond = condition.getSqlCond(table, condition.getLogType());
        std::set<long> ids;
        const long readBefore = readCount;
        long r = readIndexTable(sortItems, condition, cond, table, maxQueryCount, fdnMap, *builder,
                                ids, readCount, stop);
        if (r != FMDB_SUCCESS) {
            builder->dropTable();
            return r;
        }
        // Only FDN sort items use the texts: without them nothing is looked up.
        // Sorting by them needs every text: without them the order is wrong.
        if (!ids.empty() &&
            Tolvfm::CFdnManager::instance()->GetStrFdnMap(ids, fdnMap) != FMDB_SUCCESS) {
            builder->dropTable();
            return FMDB_DB_FAIL;
        }
        builder->endTable(fdnMap);
        if (counter) {
            counter->addCount(readCount - readBefore);
            if (Tolvfm::CFMCounter::getTotalCount(Tolvfmdb::COUNTER_ALM_ON_QUERY) >
                MAX_QUERY_BUFFER) {
                FMDB_TRACE(5, "QNFMAlarmLogQuery::queryIndex>>buff size reach max:9000w!exit!");
                return FMDB_QUERY_BUFFER_FULL;
            }
        }
    }

    builder->finish();
    FMDB_TRACE(5,
               "QNFMAlarmLogQuery::queryIndex, Csn.size:%ld,sortFieldCount:%ld,maxQueryCount:%ld",
               static_cast<long>(index.size()), sortCount, maxQueryCount);
    timer.setHandleNum(static_cast<long>(index.size()));
    return FMDB_SUCCESS;
}

long QNFMAlarmLogQuery::readIndexTable(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                                       const Tolvfm::TargetConditionCode& condition,
                                       const std::string& cond, const std::string& table,
                                       long maxQueryCount,
                                       const std::map<long, std::string>& fdnMap,
                                       alarmindex::IndexBuilder& builder, std::set<long>& ids,
                                       long& readCount, bool& stop) {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    SABulkReaderHelper bulk;
    bulk.addTable(table);
    const std::string objectTable = userObjectTable(condition);
    if (!objectTable.empty())
        bulk.addTable(objectTable);

    std::list<std::string> selectFields;
    bool hasCsn = false;
    if (createSelectField(sortItems, table, &bulk, selectFields, hasCsn) != FMDB_SUCCESS) {
        return FMDB_QUERY_FAIL;
    }
    if (!hasCsn)
        addSelectColumn(&bulk, table, "Csn", "CSN", selectFields);
    bulk.AddCondition(SAString(cond));
    bulk.setConnection(conn.ptr());
    QNFMAlarmLogTableReader reader(_logName, &bulk, selectFields);
    // A sort column that the log has no binder for: its values would land in
    // the wrong members, so the select list counts as not built.
    if (!reader.isReaderValid())
        return FMDB_QUERY_FAIL;
    FMDB_TRACE(5, "QNFMAlarmLogQuery::queryIndex(%s) , sql:%s", table.c_str(),
               bulk.getSqlStatememt().c_str());

    // Records are not kept: each row leaves what its key needs at once, so a
    // table costs a serial number and a key per row instead of a whole record.
    const bool withFdnTexts = builder.needsFdnTexts();
    Tolvfm::AlmRecord_t record;
    while (reader.getAlarm(record, true) == 0) {
        FMDB_RETURN_IF_STOPPING("QNFMAlarmLogQuery::queryIndex_2", FMDB_DB_FAIL);
        builder.add(record);
        if (withFdnTexts)
            ConvertAndFiltAlm2FdnInt(record, fdnMap, ids);
        ++readCount;
        if (maxQueryCount != 0 && readCount >= maxQueryCount) {
            stop = true;
            break;
        }
    }
    // A failed fetch must not pass for the end of the table: the index
    // would silently miss rows.
    if (!stop && !reader.isReaderValid())
        return FMDB_DB_ERROR;
    return FMDB_SUCCESS;
}

// Adds the columns behind each sort item, which may be none, one or several. Items without usable
// columns are skipped, and the result is a success even then.
long QNFMAlarmLogQuery::createSelectField(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                                          const std::string& table, SABulkReaderHelper* reader,
                                          std::list<std::string>& selectFields,
                                          bool& hasCsn) const {
    Tolvfm::CCalculateTime timer("QNFMAlarmLogQuery::createSelectField ", 1);
    for (const Tolvfm::FieldSortItem_t& si : sortItems) {
        const long item = si.m_sortItemId;
        const Tolvfm::SortItemColumns sc = Tolvfm::getSortItemColumns(item, table);
        if (sc.kind == Tolvfm::SortItemColumns::EXTEND) {
            if (sc.columns.empty()) {
                FMDB_TRACE(5, "createSelectField, QNFMAlarmFieldProp = NULL, continue to sort");
                // An extended field without a definition drops out of the select list, while the
                // other items still give their columns.
                continue;
            }
            FMDB_TRACE(2,
                       "createSelectField extendSortItem:%ld, ValueType:%ld, grp:%ld, idx:%ld,  "
                       "FieldName:%s",
                       item, sc.valueType, sc.group, sc.index, sc.columns[0].column.c_str());
        } else if (sc.kind == Tolvfm::SortItemColumns::STATE) {
            FMDB_TRACE(2, "createSelectField:: table name=%s", table.c_str());
            if (!sc.tableSupported)
                FMDB_TRACE(2, "createSelectField:: table name=%s not supported!", table.c_str());
        }
        for (const Tolvfm::SortColumn& c : sc.columns) {
            addSelectColumn(reader, table, c.column.c_str(), c.selectName, selectFields);
        }
        // Tells the caller that the serial number is already selected and need not be added.
        if (item == Tolvfm::SORT_ITEM_CSN)
            hasCsn = true;
    }
    FMDB_TRACE(2, "createSelectField::createSelectField: sql=%s",
               reader->getSqlStatememt().c_str());
    return FMDB_SUCCESS;
}

long QNFMAlarmLogQuery::queryByIndexImpl(const std::list<long>& csns,
                                         std::map<long, Tolvfm::AlmRecord_t>& found,
                                         const std::string& table) {
    FMDB_FUNC_TRACE("QNFMAlarmLogQuery::queryByIndexImpl");
    FMDB_RETURN_IF_STOPPING("QNFMAlarmLogQuery::queryByIndexImpl", FMDB_DB_FAIL);
    std::list<long> readCsns;
    std::set<long> ids;
    std::map<long, std::string> fdnMap;
    long result = readByCsns(csns, found, table, readCsns, ids);
    if (result == FMDB_DB_ERROR || result == FMDB_NO_CONNECTION)
        return result;

    // A record without its FDN texts is not what was stored: the read failed
    // (the records stay, as after a failed fetch).
    if (Tolvfm::CFdnManager::instance()->GetStrFdnMap(ids, fdnMap) != FMDB_SUCCESS)
        return FMDB_DB_FAIL;
    for (long csn : readCsns) {
        auto it = found.find(csn);
        if (it != found.end()) {
            ConvertAlmFdnInt2Str(fdnMap, it->second);
        } else {
            FMDB_TRACE(5, "QNFMAlarmLogQuery::queryByIndexImpl,alarmMap(%ld) not found.", csn);
        }
    }
    return result;
}

// Reads the rows in chunks of at most CSNS_PER_STATEMENT serial numbers over one connection.
// Besides the records, it reports the serial numbers that were read and the identifiers they use.
// Numbers without a row are not an error here; the callers find them by their absence from found.
long QNFMAlarmLogQuery::readByCsns(const std::list<long>& csns,
                                   std::map<long, Tolvfm::AlmRecord_t>& found,
                                   const std::string& table, std::list<long>& readCsns,
                                   std::set<long>& ids) {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    // One record serves all rows and is initialised only once, so whatever the handler below
    // changes in it has to be undone before the next row.
    Tolvfm::AlmRecord_t record;
    initAlmRecordByTableName(record, _logName);
    const bool masked = _logName == Tolvfmdb::TBL_MASK_ALM;
    long result = FMDB_SUCCESS;
    Tolvfmdb::forEachKeyChunk(
        csns,
        [&](const Tolvfmdb::KeyChunk& chunk) {
            // The keys 11 and 12 give "Csn in ( 11, 12 )".
            const std::string cond = "Csn in ( " + Tolvfmdb::joinKeys(chunk, ", ") + " )";
            FMDB_TRACE(2, "QNFMAlarmLogQuery::queryByIndexImpl(%s),sql = %s", table.c_str(),
                       cond.c_str());
            result = readRecordsWhere(*conn.ptr(), table, cond, true, record,
                                      [&](Tolvfm::AlmRecord_t& r) {
                                          if (masked && r.getIsCleared() == 1)
                                              r.setClearOperator(MASKED_CLEAR_OPERATOR);
                                          // Stores a copy, which leaves the shared record free for
                                          // the next row. emplace keeps a record already present,
                                          // so the first row of a serial number wins, also across
                                          // tables when the caller passes the same map.
                                          found.emplace(r.getLogId(), r);
                                          readCsns.push_back(r.getLogId());
                                          for (long slot : FDN_ID_SLOTS)
                                              ids.insert(r.getIntExtParam(0, slot));
                                          // Undoes the masked value in the shared record;
                                          // otherwise it could stay for a next row that does not
                                          // set it. The copy in found is already made and keeps
                                          // its value.
                                          r.setClearOperator(0);
                                      });
            // A failed chunk is reported as false, while result keeps its code for the return.
            return result == FMDB_SUCCESS;
        },
        CSNS_PER_STATEMENT);
    return result;
}

// Hands each matching row to take, always in the same record object, so take has to copy what it
// wants to keep.
long QNFMAlarmLogQuery::readRecordsWhere(SAConnection& conn, const std::string& table,
                                         const std::string& cond, bool keepIntFdn,
                                         Tolvfm::AlmRecord_t& record,
                                         const std::function<void(Tolvfm::AlmRecord_t&)>& take) {
    // Declared first, so that it is destroyed after the selector and the reader, both of which
    // work on it.
    SABulkReaderHelper bulk;
    QNFMAlarmLogTableSelector selector(&bulk, _logName, table);
    selector.where(cond);
    std::unique_ptr<QNFMAlarmLogTableReader> reader(selector.bulkReader(conn));
    // Without a reader the code is FMDB_DB_FAIL, while a fetch that breaks off gives
    // FMDB_DB_ERROR. queryByIndexImpl treats the two differently.
    if (!reader)
        return FMDB_DB_FAIL;
    while (reader->getAlarm(record, keepIntFdn) == 0) take(record);
    // The loop ends in the same way at the last row and at a failed fetch, so the reader is asked
    // which it was.
    return reader->isReaderValid() ? FMDB_SUCCESS : FMDB_DB_ERROR;
}

// Reads each table's serial numbers into one map and then appends the records in the order of
// csns. A failure in one table ends the call with records untouched. Numbers that were not found
// are listed in failures under FMDB_RECORD_NOT_QUERIED, and the call still counts as a success.
long QNFMAlarmLogQuery::queryByIndex(const std::list<long>& csns,
                                     std::list<Tolvfm::AlmRecord_t>& records,
                                     const std::map<std::string, std::list<long>>& tableCsns,
                                     std::map<long, std::list<long>>& failures) {
    std::map<long, Tolvfm::AlmRecord_t> found;
    for (const auto& entry : tableCsns) {
        long r = queryByIndexImpl(entry.second, found, entry.first);
        if (r != FMDB_SUCCESS)
            return r;
    }
    appendInOrder(csns, found, records,
                  [&failures](long csn) { failures[FMDB_RECORD_NOT_QUERIED].push_back(csn); });
    return FMDB_SUCCESS;
}

// Tries each table up to three times. A table that fails every time is passed over so that the
// others are still read, and the result is then judged by the number of records alone.
long QNFMAlarmLogQuery::queryByIndex(const std::list<long>& csns,
                                     std::map<long, Tolvfm::AlmRecord_t>& records,
                                     const std::map<std::string, std::list<long>>& tableCsns) {
    for (const auto& entry : tableCsns) {
        for (int attempt = 1; attempt <= QUERY_BY_INDEX_ATTEMPTS; ++attempt) {
            // A new map for each attempt, so that records from a failed attempt, which may lack
            // their texts, do not reach the caller.
            std::map<long, Tolvfm::AlmRecord_t> found;
            if (queryByIndexImpl(entry.second, found, entry.first) == FMDB_SUCCESS) {
                records.insert(found.begin(), found.end());
                break;
            }
            // The pause grows with the attempt: one second after the first, two after the second,
            // none after the third.
            if (attempt < QUERY_BY_INDEX_ATTEMPTS)
                Sleep(attempt * QUERY_BY_INDEX_PAUSE_MS);
        }
    }
    // The size of the map includes what it held on entry, so it should start empty. With five
    // distinct numbers asked for and three found, the answer is FMDB_PARTLY_DONE. A number
    // repeated in csns would count twice there but once in the map.
    if (records.empty())
        return FMDB_DB_FAIL;
    if (records.size() < csns.size())
        return FMDB_PARTLY_DONE;
    return FMDB_SUCCESS;
}

long QNFMAlarmLogQuery::queryByIndex(const std::list<long>& csns,
                                     std::list<Tolvfm::AlmRecord_t>& records,
                                     std::list<long>& notFound, const std::string& table) {
    std::map<long, Tolvfm::AlmRecord_t> found;
    long r = queryByIndexImpl(csns, found, table);
    if (r != FMDB_SUCCESS)
        return r;
    appendInOrder(csns, found, records, [&notFound](long csn) { notFound.push_back(csn); });
    // Compares sizes, so records is expected to be empty on entry; earlier entries would hide
    // missing ones.
    return records.size() >= csns.size() ? FMDB_SUCCESS : FMDB_PARTLY_DONE;
}

long QNFMAlarmLogQuery::getAlmsByCsns(const std::list<long>& csns,
                                      std::list<Tolvfm::AlmRecord_t>& records,
                                      const std::string& table) {
    std::map<long, Tolvfm::AlmRecord_t> found;
    long r = queryByIndexImpl(csns, found, table);
    if (r != FMDB_SUCCESS)
        return r;
    // A missing serial number gets a record with initial values and only its number set. The
    // caller thus receives one record per requested number, in the same order.
    appendInOrder(csns, found, records, [this, &records](long csn) {
        Tolvfm::AlmRecord_t missing;
        initAlmRecordByTableName(missing, _logName);
        missing.setLogId(csn);
        records.push_back(missing);
    });
    return FMDB_SUCCESS;
}

// Leaves the record as it is and collects only the identifiers that fdnMap does not hold yet. The
// value -1 is not filtered here; ConvertAlmFdnInt2Str skips it later.
int QNFMAlarmLogQuery::ConvertAndFiltAlm2FdnInt(const Tolvfm::AlmRecord_t& record,
                                                const std::map<long, std::string>& fdnMap,
                                                std::set<long>& ids) {
    for (long slot : FDN_ID_SLOTS) {
        long id = record.getIntExtParam(0, slot);
        if (fdnMap.find(id) == fdnMap.end())
            ids.insert(id);
    }
    return FMDB_SUCCESS;
}

int QNFMAlarmLogQuery::ConvertAlmFdnInt2Str(const std::map<long, std::string>& fdnMap,
                                            Tolvfm::AlmRecord_t& record) {
    struct Target {
        long slot;
        void (Tolvfm::AlmRecord_t::*set)(const std::string&);
    };
    // Pairs each identifier slot with the setter of its text, so a further identifier needs one
    // more row here and its slot in FDN_ID_SLOTS.
    static const Target targets[] = {
        {Tolvfm::ALM_SLOT_FDN_ID, &Tolvfm::AlmRecord_t::setFDN},
        {Tolvfm::ALM_SLOT_NEFDN_ID, &Tolvfm::AlmRecord_t::setNEFDN},
        {Tolvfm::ALM_SLOT_LINKFDN_ID, &Tolvfm::AlmRecord_t::setLinkFDN}};
    for (const Target& t : targets) {
        long id = record.getIntExtParam(0, t.slot);
        if (id == -1)
            continue;
        // An identifier missing from the map leaves the record's text unchanged, and the result is
        // a success all the same.
        auto it = fdnMap.find(id);
        if (it != fdnMap.end())
            (record.*t.set)(it->second);
    }
    return FMDB_SUCCESS;
}
