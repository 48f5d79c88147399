// Row queries and deletes over a table the caller names: column extremes,
// serial-number sets, time bounds, existence, windowed deletes, and the
// record reads and deletes forwarded to the alarm log store.
#include <climits>
#include <map>

#include "CFMDBUtil.h"
#include "QNFMAlarmLogDeleter.h"
#include "QNFMAlarmLogQuery.h"
#include "common/FMDBFrame.h"
#include "fmcommon/QNFMTimeUtil.h"

namespace Tolvfmdb {

namespace {

// Values of Masked deleted per statement.
const long kMaskWindow = 200;
// Rows fetched ahead per round trip to the server; it changes the speed of a read, not its result.
const long kPreFetchRows = 200;

// The first column of the first row, when there is one that is not NULL.
bool readFirstLong(SACommand& cmd, long& value) {
    // NULL is tested before the value is read, so value keeps its old content whenever the answer
    // is false. Fields count from 1, whereas ParamByIndex is called with 0 for the first
    // parameter.
    if (!cmd.isResultSet() || !cmd.FetchNext() || cmd.Field(1).isNull())
        return false;
    value = cmd.Field(1).asLong();
    return true;
}

// The procedure of the three serial-number set reads.
long readCsnSet(const SAString& sql, std::set<long>& csns, const char* label) {
    // Clearing comes first, so no number from an earlier call survives, even if no connection is
    // available. The select must name its column Csn. The set sorts the numbers and drops
    // duplicates, whatever order the rows arrive in. A failed statement answers FMDB_QUERY_FAIL
    // and may leave the numbers read so far.
    csns.clear();
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        FMDB_TRACE(2, "%s", sql.c_str());
        SACommand cmd(conn.ptr(), sql);
        cmd.setOption("PreFetchRows", kPreFetchRows);
        cmd.Execute();
        while (cmd.FetchNext()) csns.insert(cmd.Field("Csn").asLong());
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(label, FMDB_QUERY_FAIL)
}

// Whether the window starting at start reaches highest (start + 200 >=
// highest, computed without overflow).
bool lastMaskWindow(long start, long highest) {
    // With highest at 1000, start 800 is the last window and 799 is not. The first test catches a
    // highest so near LONG_MIN that subtracting 200 would overflow; no start can then be more than
    // 200 below it, so true is the right answer.
    return highest < LONG_MIN + kMaskWindow || start >= highest - kMaskWindow;
}

// The log kind whose records a table holds.
const char* logKindOf(const std::string& table) {
    // Matches anywhere in the name, so a prefix or suffix around tbl_event_log does not matter.
    // Every other name counts as tbl_alm_log.
    return table.find("tbl_event_log") != std::string::npos ? "tbl_event_log" : "tbl_alm_log";
}

}  // namespace

// Table and column go into the text because SQL cannot bind identifiers. An aggregate answers one
// row even over an empty table, so FMDB_SUCCESS does not prove that the table has rows.
long CFMDBUtil::getMinFieldValue(const std::string& table, const std::string& column, long& value) {
    value = 0;
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SAString sql;
        sql.Format("select min(%s) from %s", column.c_str(), table.c_str());
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        if (cmd.isResultSet() && cmd.FetchNext()) {
            value = cmd.Field(1).asLong();
            return FMDB_SUCCESS;
        }
        FMDB_TRACE(5, "CFMDBUtil::getMinFieldValue,get min field value fail");
        return FMDB_DB_FAIL;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getMinFieldValue", FMDB_DB_FAIL)
}

// Unlike getMinFieldValue, this does not reset value and answers FMDB_SUCCESS even when no row is
// fetched, so the caller has to initialise value.
long CFMDBUtil::getMaxFieldValue(const std::string& table, const std::string& column, long& value) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SAString sql;
        sql.Format("select max(%s) from %s", column.c_str(), table.c_str());
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        if (cmd.isResultSet() && cmd.FetchNext())
            value = cmd.Field(1).asLong();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getMaxFieldValue", FMDB_DB_FAIL)
}

// Both ends are included: 10 and 20 also return the rows numbered 10 and 20. A lowest above
// highest matches nothing and gives an empty set with FMDB_SUCCESS.
long CFMDBUtil::getAllCsnByCsnRang(long lowest, long highest, const std::string& table,
                                   std::set<long>& csns) {
    SAString sql;
    sql.Format("select Csn from %s where Csn >= %ld and Csn <= %ld ", table.c_str(), lowest,
               highest);
    return readCsnSet(sql, csns, "CFMDBUtil::getAllCsnByCsnRang");
}

long CFMDBUtil::getAllCsnOrderByAsc(const std::string& table, std::set<long>& csns) {
    SAString sql;
    sql.Format("select Csn from %s order by Csn asc ", table.c_str());
    return readCsnSet(sql, csns, "CFMDBUtil::getAllCsnOrderByAsc");
}

// A number repeated in either table multiplies in the join but enters the set once: 1, 2, 3
// against 2, 3, 4 gives 2 and 3.
long CFMDBUtil::getSameCsnBetweenTwoTbl(const std::string& first, const std::string& second,
                                        std::set<long>& csns) {
    SAString sql;
    sql.Format("select a.Csn from %s a, %s b where a.Csn = b.Csn ", first.c_str(), second.c_str());
    return readCsnSet(sql, csns, "CFMDBUtil::getSameCsnBetweenTwoTbl");
}

// Counts rows of the first table whose LogId occurs as a Csn in the second, so swapping the tables
// asks a different question. LogIds 1, 2, 2 against Csns 2, 3 give 2. On failure count keeps the
// caller's value.
long CFMDBUtil::compareTwoTbl(std::string& first, std::string& second, long& count) {
    SAString sql =
        "select count(*) from " + first + " where LogId in(select Csn from " + second + " ) ";
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        if (cmd.isResultSet() && cmd.FetchNext())
            count = cmd.Field(1).asLong();
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::compareTwoTbl", FMDB_DB_FAIL)
}

// Splits the closed range into windows to keep each delete small. For 1000 to 1450 the statements
// cover 1000 to 1199, 1200 to 1399 and 1400 to 1450. A lowest above highest runs one statement
// that matches nothing.
long CFMDBUtil::DeleteMaskRelation(const std::string& table, long lowest, long highest,
                                   long& deleted) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), SAString());
        deleted = 0;
        long start = lowest;
        bool last = false;
        SAString sql;
        while (!last) {
            // The last window closes on the highest value itself, so that no
            // bound past it is ever computed.
            last = lastMaskWindow(start, highest);
            long end = last ? highest : start + kMaskWindow;
            // Both texts take the same arguments; only the closing comparison differs, so that
            // highest itself is deleted by the last window.
            sql.Format(last ? "delete from  %s  where Masked >= %ld and Masked <= %ld"
                            : "delete from  %s  where Masked >= %ld and Masked < %ld",
                       table.c_str(), start, end);
            cmd.setCommandText(sql);
            cmd.Execute();
            long rows = cmd.RowsAffected();
            if (rows < 0) {
                FMDB_TRACE(5, "Error occured when execute SQL : \"%s\"!", sql.c_str());
            } else if (rows > 0) {
                deleted += rows;
            }
            // The bound excluded by this window is the first value of the next, so no value is
            // skipped or visited twice.
            start = end;
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::DeleteMaskRelation", FMDB_DB_FAIL)
}

// A zero argument means no limit on that column, and the time bounds are inclusive. Start 1000,
// end 0 and level 2 delete rows with OccurUtc >= 1000 and AlmLevel = 2. With all three zero every
// row of the table is deleted.
long CFMDBUtil::deleteAlarmByTimeWindow(const std::string& table, long level, long start, long end,
                                        long& deleted) {
    deleted = 0;
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), SAString());
        SACondition cond;
        if (start != 0)
            cond.AddCondition("OccurUtc", SACondition::GE, start, SACondition::AND);
        if (end != 0)
            cond.AddCondition("OccurUtc", SACondition::LE, end, SACondition::AND);
        if (level != 0)
            cond.AddCondition("AlmLevel", SACondition::EQ, level, SACondition::AND);
        SAString sql;
        // An empty condition needs its own text, because a where with nothing after it is not
        // valid SQL.
        if (cond.IsEmpty())
            sql.Format("delete from  %s ", table.c_str());
        else
            sql.Format("delete from  %s  where %s", table.c_str(), cond.GetCondition().c_str());
        cmd.setCommandText(sql);
        cmd.Execute();
        long rows = cmd.RowsAffected();
        if (rows < 0)
            FMDB_TRACE(5, "CFMDBUtil::deleteAlarmByTimeWindow oCommand.RowsAffected() < 0");
        else if (rows > 0)
            deleted += rows;
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::deleteAlarmByTimeWindow", FMDB_DB_FAIL)
}

// A minOrMax of 1 asks for the earliest time and any other value for the latest. With no data,
// date and time stay 0 and the result is still FMDB_SUCCESS, so callers must check for zeros.
long CFMDBUtil::getAlmTime(const std::string& table, long /*unused*/, long minOrMax, long timeKind,
                           long& date, long& time) {
    date = 0;
    time = 0;
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd;
        bool oracle = fmdbIsOracle();
        cmd.setConnection(conn.ptr());
        const char* fn = minOrMax == 1 ? "min" : "max";
        SAString sql;
        if (timeKind == 2) {
            sql.Format(" select %s(OccurTime) from %s", fn, table.c_str());
        } else {
            long offset = Tolvfm::CSysAttr::Instance()->GetSvrTimeZone() - 21600;
            SAString expr;
            // OccurDst may differ from row to row, so the extreme is taken over the adjusted sum,
            // not over OccurUtc alone. Only its low 16 bits count: 69136 adds 3600. Oracle has no
            // % operator and needs mod; in the other text %% is how Format writes a single %.
            expr.Format(oracle ? " %s( %ld + mod(OccurDst,65536) + OccurUtc )"
                               : " %s( %ld + OccurDst%%65536 + OccurUtc )",
                        fn, offset);
            sql = " select " + expr + " from " + table;
        }
        cmd.setCommandText(sql);
        cmd.Execute();
        long seconds = 0;
        // An aggregate over no rows answers one NULL row: that is no data.
        if (readFirstLong(cmd, seconds))
            Tolvfm::QNFMTimeUtil::Seconds2Time(seconds, date, time);
        else if (timeKind != 2)
            FMDB_TRACE(5, "CFMDBUtil::getAlmTime, no data, time type:%ld", timeKind);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getAlmTime", FMDB_DB_FAIL)
}

// The caller picks the column to search, which is written into the text, while the number is
// bound. One fetched row is enough to answer FMDB_SUCCESS.
long CFMDBUtil::isExistSpecialAlarm(const std::string& table, long csn, std::string keyColumn) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SAString sql = " select " + keyColumn + " from " + table + " where " + keyColumn + " = :v1";
        SACommand cmd(conn.ptr(), sql);
        cmd.ParamByIndex(0).setAsLong(csn);
        cmd.Execute();
        if (cmd.FetchNext())
            return FMDB_SUCCESS;
        FMDB_TRACE(5, "CFMDBUtil::isExistSpecialAlarm,  not fount the special alarm , lCsn is %ld",
                   csn);
        return FMDB_RECORD_NOT_FOUND;
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, "CFMDBUtil::isExistSpecialAlarm");
        FMDB_TRACE(5, "CFMDBUtil::isExistSpecialAlarm,  not fount the special alarm , lCsn is %ld",
                   csn);
        // Kept apart from FMDB_RECORD_NOT_FOUND, because a failed statement leaves open whether
        // the row exists.
        return FMDB_DB_FAIL;
    }
}

long CFMDBUtil::deleteAlarms(const std::string& table,
                             const std::list<Tolvfm::AlmRecord_t>& records) {
    QNFMAlarmLogDeleter deleter;
    return deleter.deleteAlarms(records, table);
}

long CFMDBUtil::getAlmsByCsns(const std::string& table, const std::list<long>& csns,
                              std::list<Tolvfm::AlmRecord_t>& records) {
    // The kind derived from the name sets up the query object; the table actually read is passed
    // separately below.
    QNFMAlarmLogQuery query(logKindOf(table));
    return query.getAlmsByCsns(csns, records, table);
}

long CFMDBUtil::getAlmByCsn(const std::string& table, const long& csn,
                            Tolvfm::AlmRecord_t& record) {
    // The store answers a placeholder for a number it did not read; ask for
    // what was read, so that a placeholder is never handed over as found.
    QNFMAlarmLogQuery query(logKindOf(table));
    std::map<long, Tolvfm::AlmRecord_t> found;
    long r = query.queryByIndexImpl(std::list<long>{csn}, found, table);
    auto it = found.find(csn);
    // The number is looked up in the map whatever r says. If it is absent, record keeps the
    // caller's content and r goes back unchanged, so the caller should not read record on the
    // strength of r alone.
    if (it == found.end()) {
        FMDB_TRACE(5, "The pointer alarmSeq is empty!");
        return r;
    }
    record = it->second;
    return r;
}

}  // namespace Tolvfmdb
