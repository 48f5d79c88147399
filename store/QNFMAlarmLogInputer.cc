// The alarm inserter: array inserts of up to 1000 rows with retries and a
// fallback to single inserts, and single inserts with tries and repairs.
#include "QNFMAlarmLogInputer.h"

#include <iterator>
#include <set>
#include <vector>

#include "CAlmDBProviderMgr.h"
#include "QNFMAlarmExtFieldResource.h"
#include "common/FMDBFrame.h"
#include "common/KeyChunks.h"
#include "fmcommon/FMStringUtils.h"
#include "util/KeySetDelete.h"
#include "utils/OSUtils.h"

namespace {

// Largest number of rows in one array insert. addAlmsToDB also traces its timing only for batches
// of at least this size.
const size_t CHUNK_SIZE = 1000;
// Tries count the first insert as well, so 5 means one insert and up to four further steps.
const int LONE_RECORD_TRIES = 5;
// With a single try the loop in addRecord never runs, so a record in the fallback is neither
// repaired nor used to replace a stored row.
const int FALLBACK_TRIES = 1;
const int BATCH_ATTEMPTS = 3;
const unsigned long RETRY_PAUSE_MS = 1000;

// Raw codes of one single-row insert.
const long ROW_INSERTED = 0;
const long ROW_FAILED = -1;
const long ROW_DUPLICATE = -2;
const long ROW_INVALID_UTF8 = -3;
// An array insert whose commit reached the server, which could not tell in
// time whether it took effect: its rows may all be stored.
const long BATCH_IN_DOUBT = -4;
// Keys of one look-up of stored serial numbers.
const size_t KEYS_PER_LOOKUP = 200;

long rawCodeOf(const SAException& e) {
    if (e.ErrNativeCode() == SA_ERR_DUPLICATE_KEY)
        return ROW_DUPLICATE;
    // Compares just the first 12 characters, the length of the literal, so further text may follow
    // it. A shorter message simply does not match.
    if (e.ErrText().compare(0, 12, "UTF8 is null") == 0)
        return ROW_INVALID_UTF8;
    return ROW_FAILED;
}

// Resolves the FDN identifiers of the records before the insert takes its
// connection (see CAlmDBProviderMgr::ResolveFdnIds); the insert binds them
// from fdnIds. 0, or the raw code of the failure, shown under the label.
template <class Records>
long resolveFdnIds(const Records& records, const std::string& providerName, const char* label,
                   std::vector<long>& fdnIds) {
    try {
        CAlmDBProviderMgr::instance()->ResolveFdnIds(records, providerName, fdnIds);
        return ROW_INSERTED;
    } catch (SAException& e) {
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, label);
        return rawCodeOf(e);
    }
}

void appendRange(Tolvfm::AlmRecordPtrList& to, Tolvfm::AlmRecordPtrList::const_iterator from,
                 Tolvfm::AlmRecordPtrList::const_iterator end) {
    to.insert(to.end(), from, end);
}

// The serial numbers of the records that the table holds; false when they
// could not be read. A record found there after an array insert in doubt is
// stored: it is never listed as failed, nor written again.
bool findStored(const Tolvfm::AlmRecordPtrList& records, const std::string& table,
                std::set<long>& stored) {
    bool found = false;
    FMDB_CONNECTION_GUARD_WITH_LOGERR(conn, "QNFMAlarmLogInputer::findStored", found);
    try {
        Tolvfmdb::forEachKeyChunk(
            records.begin(), records.end(),
            [](const Tolvfm::AlmRecordSmartPtr& r) { return r->getLogId(); },
            [&](const Tolvfmdb::KeyChunk& keys) {
                SACommand q(conn.ptr(), "select Csn from " + table + " where" +
                                            Tolvfmdb::keyInList("Csn", keys));
                q.Execute();
                while (q.FetchNext()) stored.insert(q.Field(1).asLong());
                return true;
            },
            KEYS_PER_LOOKUP);
        return true;
    } catch (SAException& e) {
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, "QNFMAlarmLogInputer::findStored");
        return false;
    }
}

}  // namespace

QNFMAlarmLogInputer::QNFMAlarmLogInputer(const std::string& providerName)
    : m_providerName(providerName) {}

// Cuts the records into chunks of 1000: for 2500 records the loop writes two full chunks and the
// remaining 500 are written after it. Records that could not be written are appended to failed.
// The list should be empty on entry, since the result of a chunked call is judged by whether it is
// empty at the end.
long QNFMAlarmLogInputer::addRecords(const Tolvfm::AlmRecordPtrList& records,
                                     const std::string& table, Tolvfm::AlmRecordPtrList& failed) {
    if (records.empty())
        return FMDB_SUCCESS;
    if (records.size() <= CHUNK_SIZE)
        return addBatchRecords(records, table, failed);

    Tolvfm::AlmRecordPtrList chunk;
    for (auto it = records.begin(); it != records.end(); ++it) {
        chunk.push_back(*it);
        if (chunk.size() < CHUNK_SIZE)
            continue;
        // Tested before each full chunk is written, so the chunk in hand still counts as unwritten
        // and goes to failed with the rest.
        if (Tolvfmdb::fmdbServiceStopping()) {
            FMDB_TRACE(5, "%s, the system is stopping!", "QNFMAlarmLogInputer::addRecords");
            // Everything not yet written is reported to the caller.
            appendRange(failed, chunk.begin(), chunk.end());
            // The iterator stands on the last record of the chunk, which is already reported, so
            // the remainder starts one further on.
            appendRange(failed, std::next(it), records.end());
            return FMDB_DB_FAIL;
        }
        long result = addBatchRecords(chunk, table, failed);
        chunk.clear();
        // addBatchRecords has already reported this chunk's own records; only those after it are
        // added here, or they would be listed twice.
        if (result == FMDB_TABLE_NOT_EXIST) {
            // No later chunk can be written either.
            appendRange(failed, std::next(it), records.end());
            return FMDB_TABLE_NOT_EXIST;
        }
    }
    // Writes the remainder of fewer than 1000 records. Other failures need no branch, because
    // their records are in failed and decide the result below.
    if (!chunk.empty() && addBatchRecords(chunk, table, failed) == FMDB_TABLE_NOT_EXIST) {
        return FMDB_TABLE_NOT_EXIST;
    }
    return failed.empty() ? FMDB_SUCCESS : FMDB_DB_FAIL;
}

long QNFMAlarmLogInputer::addBatchRecords(const Tolvfm::AlmRecordPtrList& records,
                                          const std::string& table,
                                          Tolvfm::AlmRecordPtrList& failed) {
    if (records.size() == 1) {
        long result = addRecord(*records.front(), table, LONE_RECORD_TRIES);
        if (result != FMDB_SUCCESS)
            failed.push_back(records.front());
        return result;
    }
    long result = addBatchRecordsToDB(records, table);
    if (result == FMDB_SUCCESS)
        return FMDB_SUCCESS;
    if (result == FMDB_TABLE_NOT_EXIST) {
        FMDB_TRACE(5, "addBatchRecords not found table:%s", table.c_str());
        appendRange(failed, records.begin(), records.end());
        return FMDB_TABLE_NOT_EXIST;
    }
    std::set<long> stored;
    if (result == BATCH_IN_DOUBT)
        findStored(records, table, stored);
    bool anyFailed = false;
    for (const Tolvfm::AlmRecordSmartPtr& record : records) {
        if (stored.count(record->getLogId()))
            continue;
        if (addRecord(*record, table, FALLBACK_TRIES) != FMDB_SUCCESS) {
            failed.push_back(record);
            anyFailed = true;
        }
    }
    return anyFailed ? FMDB_DB_FAIL : FMDB_SUCCESS;
}

long QNFMAlarmLogInputer::addBatchRecordsToDB(const Tolvfm::AlmRecordPtrList& records,
                                              const std::string& table) {
    const bool isOracle = Tolvfmdb::fmdbIsOracle();
    std::map<std::string, int> largeFields;
    bool inDoubt = false;
    for (int attempt = 1; attempt <= BATCH_ATTEMPTS; ++attempt) {
        // An earlier attempt that did commit after all stored every row.
        std::set<long> stored;
        if (inDoubt && findStored(records, table, stored) && stored.size() == records.size())
            return FMDB_SUCCESS;
        if (isOracle && largeFields.empty()) {
            QNFMAlarmExtFieldResource::getOracleLargeFields(table, largeFields);
        }
        const long result = addAlmsToDB(records, table, largeFields);
        if (result == FMDB_SUCCESS)
            return FMDB_SUCCESS;
        inDoubt = inDoubt || result == BATCH_IN_DOUBT;
        // Only the catalogue's word ends the attempts: a look-up that failed
        // (no connection, a busy pool) is one more database failure.
        if (Tolvfmdb::CFMDBTools::getTableState(table) == Tolvfmdb::CFMDBTools::TABLE_MISSING)
            return FMDB_TABLE_NOT_EXIST;
        FMDB_RETURN_IF_STOPPING("QNFMAlarmLogTableBulkInserter::insert",
                                inDoubt ? BATCH_IN_DOUBT : FMDB_INSERT_FAIL);
        if (attempt < BATCH_ATTEMPTS)
            Sleep(RETRY_PAUSE_MS);
    }
    return inDoubt ? BATCH_IN_DOUBT : FMDB_INSERT_FAIL;
}

long QNFMAlarmLogInputer::addAlmsToDB(const Tolvfm::AlmRecordPtrList& records,
                                      const std::string& table,
                                      const std::map<std::string, int>& largeFields) {
    long result = FMDB_DB_FAIL;
    std::vector<long> fdnIds;
    if (resolveFdnIds(records, m_providerName, "QNFMAlarmLogInputer::addAlmsToDB", fdnIds) !=
        ROW_INSERTED)
        return FMDB_DB_FAIL;
    FMDB_CONNECTION_GUARD_WITH_LOGERR(conn, "QNFMAlarmLogInputer::addAlmsToDB", result);
    const long rows = static_cast<long>(records.size());
    try {
        SACommand cmd(conn.ptr());
        QNFMTableOperationGuard tableGuard(table);
        cmd.SetExecBatch(true);
        cmd.SetTable(table);
        cmd.SetBatchMaxRowCount(rows);
        for (const auto& field : largeFields) cmd.Param(field.first).setParamSize(field.second);
        FILETIME start, end;
        GetSystemTimeAsFileTime(&start);
        CAlmDBProviderMgr::instance()->SetCmdValues(records, m_providerName, cmd, fdnIds);
        cmd.Execute(rows);
        cmd.SetExecBatch(false);
        if (rows >= static_cast<long>(CHUNK_SIZE)) {
            GetSystemTimeAsFileTime(&end);
            FMDB_TRACE(3, "CT_BulkInserter:%s,%ld/%ld", table.c_str(), rows,
                       TolvCommonUtils::fileTimeDiffMs(start, end));
        }
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, "SABulkInserterHelper::execute");
        if (e.ErrNativeCode() == SA_ERR_DUPLICATE_KEY) {
            FMDB_TRACE(3,
                       "QNFMAlarmLogInputer::addAlmsToDB, insert db fail, primary confict, "
                       "table:%s",
                       table.c_str());
        }
        return e.ErrNativeCode() == SA_ERR_OUTCOME_UNKNOWN ? BATCH_IN_DOUBT : FMDB_DB_FAIL;
    }
}

// Each failure code chooses the next step: invalid text is repaired and inserted again, a
// duplicate key leads to a replacement, and other errors to a plain repeat. The code is judged
// afresh in each round, so a record that was repaired in one round can replace a stored row in the
// next.
long QNFMAlarmLogInputer::addRecord(const Tolvfm::AlmRecord_t& record, const std::string& table,
                                    int tries) {
    FMDB_RETURN_IF_STOPPING("QNFMAlarmLogInputer::addRecord", FMDB_INSERT_FAIL);
    long r = addOneAlmToDB(record, table);
    if (r == ROW_INSERTED)
        return FMDB_SUCCESS;
    // Once repaired, the repaired texts are what later repeats write.
    Tolvfm::AlmRecord_t repaired;
    const Tolvfm::AlmRecord_t* current = &record;
    for (int i = 1; i < tries; ++i) {
        if (r == ROW_INVALID_UTF8) {
            repaired = *current;
            // The repair works on a copy because the caller's record is const. When it cannot be
            // done, the tries end at once, since the same text would be refused again.
            if (!Tolvfm::discardInvalidUTF8String(repaired)) {
                FMDB_TRACE(5,
                           "Key field include invalid UTF-8 character, Csn : %ld, NEFDN : %s, "
                           "FDN : %s Location : %s",
                           record.getLogId(), record.getNEFDN().c_str(), record.getFDN().c_str(),
                           record.getExtendInfo().c_str());
                return FMDB_INSERT_FAIL;
            }
            current = &repaired;
            r = addOneAlmToDB(*current, table);
        } else if (r == ROW_DUPLICATE) {
            // Only a stored row with the same serial number is replaced, and
            // only together with the new insert.
            r = replaceOneAlmInDB(*current, table);
        } else {
            r = addOneAlmToDB(*current, table);
        }
        if (r == ROW_INSERTED)
            return FMDB_SUCCESS;
        // Pauses only between rounds. With five tries the rounds run from 1 to 4, so there are at
        // most three pauses, and none between the first insert and the first round.
        if (i + 1 != tries)
            Sleep(RETRY_PAUSE_MS);
    }
    FMDB_TRACE(5, "_inserter fail,Csn:%ld, ListId:%ld", record.getLogId(), record.getListId());
    return FMDB_INSERT_FAIL;
}

namespace {
// Binds the record into "insert into <table> values(...)" and runs it, under
// the table's operation guard unless the caller holds it already.
void executeInsert(SAConnection* conn, const std::string& providerName,
                   const Tolvfm::AlmRecord_t& record, const std::vector<long>& fdnIds,
                   const std::string& table, bool takeGuard) {
    SACommand cmd(conn);
    std::string sql = "insert into " + table + " values(";
    CAlmDBProviderMgr::instance()->GetColInsertStr(providerName, sql);
    cmd.setCommandText(sql);
    CAlmDBProviderMgr::instance()->SetCmdValues(record, providerName, cmd, fdnIds);
    if (!takeGuard) {
        cmd.Execute();
        return;
    }
    QNFMTableOperationGuard tableGuard(table);
    cmd.Execute();
}
}  // namespace

long QNFMAlarmLogInputer::addOneAlmToDB(const Tolvfm::AlmRecord_t& record,
                                        const std::string& table) {
    std::vector<long> fdnIds;
    long result =
        resolveFdnIds(record, m_providerName, "QNFMAlarmLogInputer::addOneAlmsToDB", fdnIds);
    if (result != ROW_INSERTED)
        return result;
    result = ROW_FAILED;
    FMDB_CONNECTION_GUARD_WITH_LOGERR(conn, "QNFMAlarmLogInputer::addOneAlmsToDB", result);
    try {
        executeInsert(conn.ptr(), m_providerName, record, fdnIds, table, true);
        return ROW_INSERTED;
    } catch (SAException& e) {
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, "QNFMAlarmLogInputer::addOneAlmsToDB");
        return rawCodeOf(e);
    }
}

// The delete of the stored row (the key-set delete of CFMDBUtil) and the new
// insert run in one transaction on one connection, so a failed insert leaves
// the stored row in place.
long QNFMAlarmLogInputer::replaceOneAlmInDB(const Tolvfm::AlmRecord_t& record,
                                            const std::string& table) {
    std::vector<long> fdnIds;
    long result =
        resolveFdnIds(record, m_providerName, "QNFMAlarmLogInputer::addOneAlmsToDB", fdnIds);
    if (result != ROW_INSERTED)
        return result;
    result = ROW_FAILED;
    FMDB_CONNECTION_GUARD_WITH_LOGERR(conn, "QNFMAlarmLogInputer::addOneAlmsToDB", result);
    try {
        // The table guard is taken before the transaction so that no other
        // writer of the table waits on it while holding the database.
        QNFMTableOperationGuard tableGuard(table);
        Tolvfmdb::CTransGuard trans(conn.pooled());
        trans.begin_tran();
        long deleted = 0;
        SAString deleteSql;
        Tolvfmdb::deleteKeySet(conn.ptr(), {record.getLogId()}, table, "Csn", false, deleted,
                               deleteSql);
        executeInsert(conn.ptr(), m_providerName, record, fdnIds, table, false);
        trans.commit_tran();
        return ROW_INSERTED;
    } catch (SAException& e) {
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, "QNFMAlarmLogInputer::addOneAlmsToDB");
        return rawCodeOf(e);
    }
}
