// Batch reads of a whole alarm table, condition queries, counts and the
// lookups by device serial number, location and list identifier.
#include <algorithm>

#include <dbcommon/DBCommon.h>
#include <fmcommon/CFdnManager.h>
#include <fmcommon/QNFMSortColumns.h>
#include <utils/CommonUtils.h>

#include "FMDBStringConst.h"
#include "QNFMAlarmLogQuery.h"
#include "QNFMAlarmLogTableReader.h"
#include "QNFMAlarmLogTableSelector.h"
#include "common/FMDBFrame.h"
#include "common/KeyChunks.h"
#include "store/QNFMAlarmLogBatchReader.h"
#include "store/QNFMAlarmLogRecordInit.h"

namespace {

// Reads alarm records and serial numbers from a given alarm table, in blocks or in one go. For
// blocks, setQueryBatch hands out a reader that owns its connection, and the queryBatch and
// queryByCondBatch calls fetch from it until they answer something other than 0; the caller then
// deletes it. The other queries take a connection for the length of the call, build their SELECT
// and read it to the end. Most of them collect rows in a local list first, so that a read that
// breaks off does not leave half an answer with the caller.
typedef std::list<Tolvfm::AlmRecord_t> RecordList;

const char* const LOCATION_LABEL = "QNFMAlarmLogQuery::getLogIdsByLocation";
const char* const LIST_IDS_LABEL = "QNFMAlarmLogQuery::getCsnsByListIDs";
// The category of the alarms that list identifiers stand for.
const long LIST_ID_CATEGORY = 1;
const long LIST_ID_PREFETCH_ROWS = 200;

// The next block of a batch reader. A failed fetch must not pass for the end
// of the rows: 35910 instead of -1.
long nextBlock(QNFMAlarmLogTableReader* reader, RecordList& block) {
    long r = reader->getBatchAlarm(block);
    // The reader's answer alone does not tell the end of the rows from an error, its validity
    // does. Other answers pass through unchanged.
    if (r != 0 && !reader->isReaderValid())
        return FMDB_DB_ERROR;
    return r;
}

// Moves the block's records that the filter accepts (every record when
// skipFilter is not 0) to the end of records, their serial numbers to csns.
void takeAccepted(RecordList& block, const Tolvfm::TargetConditionCode& filter, long skipFilter,
                  RecordList& records, std::list<long>* csns) {
    // The iterator moves on before the record is spliced away; afterwards cur belongs to records,
    // and stepping from it would walk the wrong list.
    for (auto it = block.begin(); it != block.end();) {
        auto cur = it++;
        if (skipFilter != 0 || filter.filterByMem(*cur)) {
            // Serial numbers are added in the same order as the records, so the n-th added number
            // belongs to the n-th added record.
            if (csns)
                csns->push_back(cur->getLogId());
            // Splicing moves the list node, so the record is not copied. Rejected records stay
            // behind in block.
            records.splice(records.end(), block, cur);
        }
    }
}

struct ListStateCondition {
    char kind;
    const char* text;
};
// Each text starts with " and " because getCsnsByListIDs appends it to a condition that is already
// there.
const ListStateCondition LIST_STATE_CONDITIONS[] = {
    {QNFMAlarmLogQuery::LIST_STATE_NOT_CLEARED, " and (IsCleared = 0)"},
    {QNFMAlarmLogQuery::LIST_STATE_NOT_ACKED, " and (IsConfirmed = 0)"},
    {QNFMAlarmLogQuery::LIST_STATE_ACKED, " and (IsConfirmed = 1)"},
    {QNFMAlarmLogQuery::LIST_STATE_CLEARED_NOT_ACKED, " and (IsCleared = 1 and IsConfirmed = 0) "},
};

}  // namespace

// Whatever pointer reader held before is overwritten, not deleted, so the caller must have ended
// an earlier reader itself.
long QNFMAlarmLogQuery::setQueryBatch(QNFMAlarmLogTableReader*& reader, const std::string& table) {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    // The reader takes the connection over: it goes back when the caller
    // deletes the reader, not when this call ends.
    reader = new QNFMAlarmLogBatchReader(_logName, table, std::move(*conn.pooled()));
    return FMDB_SUCCESS;
}

long QNFMAlarmLogQuery::queryBatch(QNFMAlarmLogTableReader* reader, RecordList& records) {
    if (!reader)
        return FMDB_PARAM_ERROR;
    Tolvfm::CCalculateTime timer("QNFMAlarmLogQuery::queryBatch time",
                                 static_cast<long>(records.size()));
    // Rows are fetched into a list of their own, so records ends up with exactly this block, or
    // empty when the call answers anything but 0.
    RecordList block;
    long r = nextBlock(reader, block);
    records.clear();
    if (r == 0)
        records.swap(block);
    // The timer started with the size of the caller's old list; it should report the rows read
    // now.
    timer.setHandleNum(static_cast<long>(records.size()));
    return r;
}

long QNFMAlarmLogQuery::queryByCondBatch(QNFMAlarmLogTableReader* reader,
                                         const Tolvfm::TargetConditionCode& filter,
                                         RecordList& records, long skipFilter) {
    if (!reader)
        return FMDB_PARAM_ERROR;
    RecordList block;
    long r = nextBlock(reader, block);
    // Taken before takeAccepted moves records out of the block, or the trace would show only the
    // rejected ones.
    const long blockSize = static_cast<long>(block.size());
    // With the filter on, a successful block is added to what the caller already holds. With the
    // filter off, records holds this block alone, and it is emptied at the end of the rows or on a
    // failure.
    if (r != 0 || skipFilter != 0)
        records.clear();
    if (r == 0)
        takeAccepted(block, filter, skipFilter, records, nullptr);
    FMDB_TRACE(2, "queryByCondBatch OK! AllRecs size [%ld], Recs size [%ld]", blockSize,
               static_cast<long>(records.size()));
    return r;
}

long QNFMAlarmLogQuery::queryByCondBatch(QNFMAlarmLogTableReader* reader,
                                         const Tolvfm::TargetConditionCode& filter,
                                         RecordList& records, std::list<long>& csns,
                                         long skipFilter) {
    if (!reader)
        return FMDB_PARAM_ERROR;
    Tolvfm::CCalculateTime timer("QNFMAlarmLogQuery::queryByCondBatch", 0);
    RecordList block;
    long r = nextBlock(reader, block);
    if (r == 0) {
        // Adds to both lists, with and without the filter, so they can grow over several blocks.
        takeAccepted(block, filter, skipFilter, records, &csns);
    } else {
        // The last call, which finds no more rows, lands here too: a caller that gathers several
        // blocks has to take its records out before asking again.
        records.clear();
        csns.clear();
    }
    timer.setHandleNum(static_cast<long>(records.size()));
    return r;
}

long QNFMAlarmLogQuery::queryByCondBatch(QNFMAlarmLogTableReader* reader, RecordList& records) {
    if (!reader)
        return FMDB_PARAM_ERROR;
    // No filter and no list in between: the reader writes straight into the caller's list.
    return nextBlock(reader, records);
}

long QNFMAlarmLogQuery::queryByCond(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                                    const Tolvfm::TargetConditionCode& filter, RecordList& records,
                                    const std::string& table) {
    Tolvfm::CCalculateTime timer("QNFMAlarmLogQuery::queryByCond", 0);
    const long relations = filter.getCondCount();
    // A filter with exactly the maximum number of relations still runs; one more is refused before
    // a connection is taken.
    if (relations > MAX_CONDITION_RELATIONS) {
        FMDB_TRACE(5, "QNFMAlarmLogQuery::queryByCond, current relations number:%ld, reach max:%ld",
                   relations, MAX_CONDITION_RELATIONS);
        return FMDB_TOO_MANY_CONDITIONS;
    }
    return readByCond(sortItems, table, filter.getSqlCond(table, filter.getLogType()),
                      userObjectTable(filter), records);
}

// Takes a condition that is already SQL text, so neither the limit on relations nor a joined user
// object table applies.
long QNFMAlarmLogQuery::queryByCond(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                                    const std::string& table, const std::string& condition,
                                    RecordList& records) {
    return readByCond(sortItems, table, condition, std::string(), records);
}

long QNFMAlarmLogQuery::readByCond(const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                                   const std::string& table, const std::string& condition,
                                   const std::string& objectTable, RecordList& records) {
    Tolvfm::CCalculateTime timer("QNFMAlarmLogQuery::queryByCond", 1);
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    SABulkReaderHelper bulk;
    bulk.setConnection(conn.ptr());
    if (createQrySQLCond(QUERY_RECORDS, sortItems, table, condition, &bulk, objectTable) !=
        FMDB_SUCCESS) {
        FMDB_TRACE(5, "QNFMAlarmLogQuery::queryByCond,createQrySQLCond fail. ");
        return FMDB_QUERY_FAIL;
    }
    QNFMAlarmLogTableReader reader(_logName, &bulk);
    Tolvfm::AlmRecord_t record;
    // Set up once, by the log's name and not the table's; the same record then receives each row
    // and is copied into the list.
    initAlmRecordByTableName(record, _logName);
    RecordList read;
    while (reader.getAlarm(record, false) == 0) read.push_back(record);
    // Part of the rows is no answer: the caller's list stays as it was.
    if (!reader.isReaderValid())
        return FMDB_DB_ERROR;
    records.splice(records.end(), read);
    return FMDB_SUCCESS;
}

// Writes the statement onto reader in steps: columns, joined table, sort order, condition. The
// selector does its work in its constructor, so it may end before the statement runs. A kind other
// than QUERY_RECORDS gets no columns from here.
long QNFMAlarmLogQuery::createQrySQLCond(char kind,
                                         const std::list<Tolvfm::FieldSortItem_t>& sortItems,
                                         const std::string& table, const std::string& condition,
                                         SABulkReaderHelper* reader,
                                         const std::string& objectTable) const {
    Tolvfm::CCalculateTime timer("QNFMAlarmLogQuery::createQrySQLCond ", 1);
    if (kind == QUERY_RECORDS) {
        // Every column of the log and the table: the records are read whole.
        QNFMAlarmLogTableSelector selector(reader, _logName, table);
    }
    // The filter joins it on its key (user, object): each alarm still comes once.
    if (!objectTable.empty())
        reader->addTable(objectTable);
    Tolvfm::CreateQryOrderCond(sortItems, table, reader);
    reader->AddCondition(SAString(condition));
    FMDB_TRACE(2, "QNFMAlarmLogQuery::CreateQrySQLCond: sql=%s", reader->getSqlStatememt().c_str());
    return FMDB_SUCCESS;
}

// The condition must not be empty, as the statement would then end in a bare "where".
long QNFMAlarmLogQuery::getNeedDumpCount(const std::string& table, const std::string& condition) {
    return countRows("select count(*) from " + table + " where " + condition,
                     "QNFMAlarmLogQuery::getNeedDumpCount");
}

long QNFMAlarmLogQuery::getExportAlarmsTotalCount(Tolvfm::AlarmExp* exp, bool flag,
                                                  const std::string& table, int number) {
    const std::string condition = exp ? exp->getExpCondition(table) : std::string();
    std::string sql = "select count(*) from " + table;
    // The condition is left out only when flag is set and number is not 1. With flag set, number 1
    // counts the matching rows and number 3 the whole table; with flag not set, both count the
    // matching rows.
    if (!condition.empty() && (!flag || number == 1))
        sql += " where " + condition;
    return countRows(sql, "QNFMAlarmLogQuery::getExportAlarmsTotalCount");
}

long QNFMAlarmLogQuery::countRows(const std::string& sql, const char* label) {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    FMDB_TRACE(2, "%s:sql=%s", label, sql.c_str());
    try {
        SACommand cmd(conn.ptr(), SAString(sql));
        cmd.Execute();
        // Result columns count from 1, unlike the parameters bound by position, which count from
        // 0.
        if (cmd.isResultSet() && cmd.FetchNext())
            return cmd.Field(1).asLong();
        return 0;
    }
    FMDB_CATCH_RETURN(label, 0)
}

// Fills records with one alarm per device serial number of this network element, the one with the
// highest log identifier. Entries that the caller's map already holds compete with the rows read.
long QNFMAlarmLogQuery::getAlarmsByDevCsns(const std::string& neFdn, const std::list<long>& devCsns,
                                           std::map<long, Tolvfm::AlmRecord_t>& records,
                                           const std::string& table) {
    // Before the connection: numbering an FDN may need one of its own. An
    // identifier that cannot be had is no key: nothing is read. No device
    // reads nothing and needs no identifier.
    long neId = Tolvfm::CFdnManager::FDN_ID_UNRESOLVED;
    if (!devCsns.empty() &&
        Tolvfm::CFdnManager::instance()->ResolveIntFdn(neFdn, neId) != FMDB_SUCCESS) {
        FMDB_TRACE(5, "QNFMAlarmLogQuery::getAlarmsByDevCsns, no FDN identifier:%s", neFdn.c_str());
        return FMDB_DB_FAIL;
    }
    const std::string neCond = " NEFDNId = " + std::to_string(neId) + " ";
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    Tolvfm::AlmRecord_t record;
    initAlmRecordByTableName(record, _logName);
    long result = FMDB_SUCCESS;
    Tolvfmdb::forEachKeyChunk(
        devCsns,
        [&](const Tolvfmdb::KeyChunk& chunk) {
            // The parentheses are needed because "and" binds tighter than "or": without them the
            // network element would restrict only the last serial number of the chunk.
            const std::string cond =
                "(" + Tolvfmdb::keyOrTerms("DevCsn", chunk) + ")" + " and " + neCond;
            FMDB_TRACE(3, "QNFMAlarmLogQuery::getAlarmsByDevCsns,sql = %s", cond.c_str());
            result = readRecordsWhere(*conn.ptr(), table, cond, false, record,
                                      [&records](Tolvfm::AlmRecord_t& r) {
                                          // If device serial number 7 comes with the log
                                          // identifiers 100 and 140, in either order, 140 stays.
                                          // An equal identifier leaves the first one in place.
                                          auto it = records.find(r.getDevCsn());
                                          if (it == records.end()) {
                                              records.emplace(r.getDevCsn(), r);
                                          } else if (it->second.getLogId() < r.getLogId()) {
                                              it->second = r;
                                          }
                                      });
            // A chunk that fails ends the walk, and its code becomes the answer; alarms merged
            // from earlier chunks remain in records.
            return result == FMDB_SUCCESS;
        },
        DEVCSNS_PER_STATEMENT);
    return result;
}

long QNFMAlarmLogQuery::getLogIdsByLocation(const std::string& fdn, const std::list<long>& devCsns,
                                            const std::string& location, std::list<long>& csns,
                                            const std::string& table) {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    // An FDN made up of spaces becomes empty here and then counts as not given.
    const std::string trimmed = Tolvfm::FMTrim(fdn, " ");
    FMDB_TRACE(2, "QNFMAlarmLogQuery::getLogIdsByLocation szFDN: %s", trimmed.c_str());
    try {
        return readLogIdsByLocation(conn.ptr(), trimmed, devCsns, location, csns, table);
    } catch (SAException& e) {
        FMDB_TRACE(5, "%s", LOCATION_LABEL);
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, LOCATION_LABEL);
        return FMDB_QUERY_FAIL;
    }
}

long QNFMAlarmLogQuery::readLogIdsByLocation(SAConnection* conn, const std::string& fdn,
                                             const std::list<long>& devCsns,
                                             const std::string& location, std::list<long>& csns,
                                             const std::string& table) {
    // The FDN and the location are matched literally: escaped and bound,
    // never written into the statement.
    const std::string escape = TolvCommonUtils::getEscapeString();
    std::string cond;
    // Joins the terms that are present, so any of the three criteria can be missing without
    // leaving a stray "and".
    auto add = [&cond](const std::string& term) {
        if (!cond.empty())
            cond += " and ";
        cond += term;
    };
    if (!fdn.empty()) {
        const std::string sql =
            "select fdnid from " + Tolvfmdb::TBL_FDN_MGR + " where fdnname like :fdn" + escape;
        FMDB_TRACE(2, "QNFMAlarmLogQuery::getLogIdsByLocation strSql: %s", sql.c_str());
        SACommand cmd(conn, SAString(sql));
        // The wildcard is added after escaping, so it alone acts as one: names that begin with the
        // given text match, and a "%" inside the text stands for itself.
        cmd.Param("fdn").setAsString() = TolvCommonUtils::escapeLikePattern(fdn) + "%";
        cmd.Execute();
        std::string ids;
        while (cmd.isResultSet() && cmd.FetchNext()) {
            if (!ids.empty())
                ids += ", ";
            ids += std::to_string(cmd.Field("fdnid").asLong());
        }
        // An FDN that names nothing selects nothing; dropping it would read
        // across every network element.
        if (ids.empty()) {
            FMDB_TRACE(2, "QNFMAlarmLogQuery::getLogIdsByLocation , not data ");
            return FMDB_SUCCESS;
        }
        // The identifiers were read as numbers, so they can be written into the statement without
        // binding.
        add("FDNId in (" + ids + ")");
    }
    // Only the first serial number of the list takes part in the condition.
    if (!devCsns.empty())
        add("DevCsn = " + std::to_string(devCsns.front()));
    if (!location.empty())
        add("ExtendInfo like :location" + escape);
    // With no criterion at all the statement would have nothing after "where". This counts as
    // success, and csns stays as it was.
    if (cond.empty()) {
        FMDB_TRACE(2, "QNFMAlarmLogQuery::getLogIdsByLocation , not data ");
        return FMDB_SUCCESS;
    }

    const std::string sql = "select " + table + ".Csn from " + table + " where " + cond;
    FMDB_TRACE(5, "QNFMAlarmLogQuery::getLogIdsByLocation , sql:%s", sql.c_str());
    SACommand cmd(conn, SAString(sql));
    // Bound under the same test that added the term, since the statement has no :location
    // otherwise. Wildcards on both sides find the text anywhere in ExtendInfo.
    if (!location.empty())
        cmd.Param("location").setAsString() =
            "%" + TolvCommonUtils::escapeLikePattern(location) + "%";
    cmd.Execute();
    // Rows that stop coming part way are a failed read like any other (the
    // caller's handler answers it): part of the serial numbers is no answer.
    std::list<long> read;
    while (cmd.isResultSet() && cmd.FetchNext()) read.push_back(cmd.Field(1).asLong());
    // Adds to the caller's list and runs only after the last row; an exception before it leaves
    // csns untouched.
    csns.splice(csns.end(), read);
    return FMDB_SUCCESS;
}

long QNFMAlarmLogQuery::getCsnsByListIDs(const std::map<long, long>& listIdsAndMaxLogIds,
                                         std::list<long>& csns, char stateKind,
                                         const std::string& table) {
    // Needed before the code below: begin() of an empty map must not be read, and "in ()" would
    // list nothing.
    if (listIdsAndMaxLogIds.empty()) {
        FMDB_TRACE(5, "QNFMAlarmLogQuery::getCsnsByListIDs listIDsAndMaxLogIds.size() == 0");
        return FMDB_DB_FAIL;
    }
    std::string ids;
    // Starts from a real entry and not from 0, so the maximum is right for any values.
    long maxCsn = listIdsAndMaxLogIds.begin()->second;
    for (const auto& entry : listIdsAndMaxLogIds) {
        if (!ids.empty())
            ids += ", ";
        ids += std::to_string(entry.first);
        // The statement has one upper bound, the largest of the map: {3: 100, 8: 250} gives
        // "ListID in (3, 8)" and "Csn <= 250".
        maxCsn = std::max(maxCsn, entry.second);
    }
    std::string sql = "select Csn from " + table + " where ListID in (" + ids +
                      ") and (Cat = " + std::to_string(LIST_ID_CATEGORY) + ")" +
                      " and (Csn <= " + std::to_string(maxCsn) + ")";
    for (const ListStateCondition& c : LIST_STATE_CONDITIONS) {
        // A stateKind that is not in the table adds no text, so alarms of every state are
        // selected.
        if (c.kind == stateKind)
            sql += c.text;
    }
    // Emptied before the connection is taken, so any failure from here on leaves the caller with
    // an empty list.
    csns.clear();
    FMDB_TRACE(5, "QNFMAlarmLogQuery::getCsnsByListIDs,sql = %s", sql.c_str());
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), SAString(sql));
        cmd.setOption("PreFetchRows", LIST_ID_PREFETCH_ROWS);
        cmd.Execute();
        std::list<long> read;
        while (cmd.isResultSet() && cmd.FetchNext()) read.push_back(cmd.Field("Csn").asLong());
        // Reached only when all rows were read; rows read before an exception are dropped with the
        // local list.
        csns.swap(read);
    } catch (SAException& e) {
        FMDB_TRACE(5, "QNFMAlarmLogQuery::getCsnsByListIDs fail");
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, LIST_IDS_LABEL);
        return FMDB_DB_FAIL;
    }
    return FMDB_SUCCESS;
}
