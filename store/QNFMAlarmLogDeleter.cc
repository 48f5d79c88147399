// Alarm deletes: range windows of 200 serial numbers, key chunks of 201 keys,
// and the one condition delete under them all, tried five times.
#include "QNFMAlarmLogDeleter.h"

#include <fmcommon/FMTiming.h>

#include "store/AlarmWriteSupport.h"

const long QNFMAlarmLogDeleter::DEL_DUMPED_ALARM_COUNT_PERTIME = 200;

namespace {

// Serial numbers in one window of the range delete.
const long RANGE_WINDOW = 200;

// One try: FMDB_SUCCESS with the rows deleted, or the failure (traced).
long deleteOnce(const std::string& sql, const std::string& table, long& rows) {
    FMDB_CONNECTION_GUARD(conn, FMDB_NO_CONNECTION);
    try {
        rows = alarmstore::runBoundStatement(conn.ptr(), sql, {}, table);
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        FMDB_TRACE(5, "deleteAlarmByCon_impl failed, sql:%s", sql.c_str());
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, "deleteAlarmByCon_impl");
        return FMDB_DELETE_FAIL;
    }
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The result rule of the list-identifier and record deletes.
long judgeByExpected(long deleted, long expected) {
    if (deleted == expected)
        return FMDB_SUCCESS;
    return deleted < expected ? FMDB_PARTLY_DONE : FMDB_DB_FAIL;
}

}  // namespace

long QNFMAlarmLogDeleter::deleteAlarmByCon_impl(const std::string& condition,
                                                const std::string& table) const {
    if (isBlank(condition))
        return 0;
    const std::string sql = " delete from " + table + " where " + condition;
    long rows = 0;
    // A try without a connection is a failed try: its code is no row count.
    alarmstore::tryWithPauses([&] { return deleteOnce(sql, table, rows) == FMDB_SUCCESS; });
    return rows;
}

long QNFMAlarmLogDeleter::deleteAlarmByCon(std::string& condition, const std::string& table) {
    return deleteAlarmByCon_impl(condition, table);
}

long QNFMAlarmLogDeleter::deleteAlarmByCsnRang(long first, long last, const std::string& table) {
    long total = 0;
    if (first > last)
        return 0;
    // The window bounds never pass the range's ends, so nothing overflows
    // near either end of the longs; the distance is taken unsigned.
    for (long lo = first;;) {
        const unsigned long left =
            static_cast<unsigned long>(last) - static_cast<unsigned long>(lo);
        const long upper =
            left >= static_cast<unsigned long>(RANGE_WINDOW - 1) ? lo + (RANGE_WINDOW - 1) : last;
        SAString cond;
        cond.Format(" Csn >= %ld and Csn <= %ld ", lo, upper);
        total += deleteAlarmByCon(cond, table);
        if (upper == last)
            return total;
        lo = upper + 1;
    }
}

long QNFMAlarmLogDeleter::deleteAlarmByCsnSeq(const std::set<long>& csns, const std::string& table,
                                              long& count) const {
    Tolvfm::CCalculateTime timer("deleteAlarmByCsnSeq", 0);
    long deleted = 0;
    Tolvfmdb::forEachKeyChunk(csns, [&](const Tolvfmdb::KeyChunk& chunk) {
        deleted += deleteAlarmByCon_impl(Tolvfmdb::keyInList("Csn", chunk), table);
        return true;
    });
    count += deleted;
    timer.setHandleNum(count);
    // Judged by this call's rows: the count may hold an earlier call's.
    if (deleted == static_cast<long>(csns.size()))
        return FMDB_SUCCESS;
    return deleted > 0 ? FMDB_PARTLY_DONE : FMDB_DB_FAIL;
}

long QNFMAlarmLogDeleter::deleteAlarmByListIdSeq(const std::set<long>& listIds,
                                                 const std::string& table) const {
    long deleted = 0;
    Tolvfmdb::forEachKeyChunk(listIds, [&](const Tolvfmdb::KeyChunk& chunk) {
        deleted += deleteAlarmByCon_impl(Tolvfmdb::keyOrTerms("ListID", chunk), table);
        return true;
    });
    return judgeByExpected(deleted, static_cast<long>(listIds.size()));
}

long QNFMAlarmLogDeleter::deleteAlarms(const std::list<Tolvfm::AlmRecord_t>& records,
                                       const std::string& table) {
    long deleted = 0;
    Tolvfmdb::forEachKeyChunk(
        records.begin(), records.end(), [](const Tolvfm::AlmRecord_t& r) { return r.getLogId(); },
        [&](const Tolvfmdb::KeyChunk& chunk) {
            std::string cond = Tolvfmdb::keyOrTerms("Csn", chunk);
            deleted += deleteAlarmByCon(cond, table);
            return true;
        });
    return judgeByExpected(deleted, static_cast<long>(records.size()));
}
