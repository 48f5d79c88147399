// Work-table bulk inserts: the clear, acknowledge and change orders of a list
// of records, and key sets, written by array insert into the work tables that
// the service then joins against its alarm tables.
#include <string>
#include <vector>

#include "CFMDBUtil.h"
#include "common/FMDBFrame.h"
#include "util/Retry.h"

namespace Tolvfmdb {

namespace {

using Tolvfm::AlmRecord_t;

// Rows per array insert: 1000, and the rest in one batch once fewer than
// 2000 records remain.
const long kBatchRows = 1000;
// Three tries with a pause of 1000 ms after each, the last included, so a batch that keeps failing
// sleeps about three seconds before FMDB_DB_FAIL is returned.
const RetryPolicy kRecordBatchRetry{3, 1000, FMDB_DB_FAIL, true};

// Decides both which setter bindRecord uses and which of the two getters of a WorkColumn it calls.
enum class ColumnKind { Long, Short, Text };

// Exactly one getter is set, the one that fits kind; bindRecord calls it without a null test.
// Build entries through the three functions below, which keep kind and pointer in step.
struct WorkColumn {
    const char* name;
    ColumnKind kind;
    long (*number)(const AlmRecord_t&);
    const std::string& (*text)(const AlmRecord_t&);
};

WorkColumn longColumn(const char* name, long (*get)(const AlmRecord_t&)) {
    return {name, ColumnKind::Long, get, nullptr};
}
// Characters widen with their sign; a long keeps its low 16 bits.
WorkColumn shortColumn(const char* name, long (*get)(const AlmRecord_t&)) {
    return {name, ColumnKind::Short, get, nullptr};
}
// Lambdas passed here must spell out their reference return type. With a deduced type they would
// return a string by value and would not convert to this pointer.
WorkColumn textColumn(const char* name, const std::string& (*get)(const AlmRecord_t&)) {
    return {name, ColumnKind::Text, nullptr, get};
}

// One member of the family: its label, texts and column map.
struct WorkInsertKind {
    // Starts the trace lines and names the call when a database exception is shown.
    const char* label;
    const char* emptyText;
    const char* insertErrorText;
    // Columns are bound by name, so their order here is free, but each name must exist in the work
    // table.
    std::vector<WorkColumn> columns;
};

// Keyed by the related log id, not by the record's own serial number as in kAck. AlarmClearedTime
// is fed from getPara2. The braces in long{...} allow only a widening conversion, so a getter
// changed to a wider type would fail to compile.
const WorkInsertKind kClear{
    "CFMDBUtil::insertClearAlarmsTempTable",
    "CFMDBUtil::insertClearAlarmsTempTable, insert empty alarms.",
    "CFMDBUtil::insertClearAlarmsTempTable,insert error,blk insert sql fail",
    {longColumn("ReleateLogId", [](const AlmRecord_t& r) { return r.getRelatedLogId(); }),
     shortColumn("IsCleared", [](const AlmRecord_t& r) { return long{r.getClearStatus()}; }),
     shortColumn("AlarmClearCategory", [](const AlmRecord_t& r) { return r.getClearCategory(); }),
     shortColumn("AlarmClearType", [](const AlmRecord_t& r) { return r.getClearType(); }),
     longColumn("ClearOperator", [](const AlmRecord_t& r) { return r.getClearOperator(); }),
     longColumn("ClearTime", [](const AlmRecord_t& r) { return r.getClearNeTime(); }),
     longColumn("ClearUtc", [](const AlmRecord_t& r) { return r.getClearUtcTime(); }),
     longColumn("ClearDst", [](const AlmRecord_t& r) { return r.getClearDst(); }),
     longColumn("AlarmClearedTime", [](const AlmRecord_t& r) { return r.getPara2(); })}};

const WorkInsertKind kAck{
    "CFMDBUtil::insertAckAlmTempTable",
    "CFMDBUtil::insertAckAlmTempTable, insert empty alarms.",
    "CFMDBUtil::insertAckAlmTempTable,insert error,blk insert sql fail",
    {longColumn("Csn", [](const AlmRecord_t& r) { return r.getCsn(); }),
     shortColumn("IsConfirmed", [](const AlmRecord_t& r) { return long{r.getAckStatus()}; }),
     longColumn("Operator", [](const AlmRecord_t& r) { return r.getAckOperator(); }),
     longColumn("AckUtc", [](const AlmRecord_t& r) { return r.getAckUtcTime(); }),
     longColumn("AckDst", [](const AlmRecord_t& r) { return r.getAckDst(); })}};

// Several columns and getters go by different names: DevCsn takes getAgentCsn, ExtendInfo takes
// getLocation and AppendInfo takes getAddtionalText. insertRecords recognises this object by its
// address, so a copy of it would not be treated as the change kind.
const WorkInsertKind kChange{
    "CFMDBUtil::insertChangeAlarmListTempTable",
    "CFMDBUtil::insertChangeAlarmListTempTable, change logs is empty",
    "CFMDBUtil::insertChangeAlarmListTempTable,insert error,oCmd.RowsAffected() <= 0",
    {longColumn("ReleateLogId", [](const AlmRecord_t& r) { return r.getRelatedLogId(); }),
     shortColumn("AlmLevel", [](const AlmRecord_t& r) { return long{r.getAlmLevel()}; }),
     textColumn("DevRootID",
                [](const AlmRecord_t& r) -> const std::string& { return r.getDevRootID(); }),
     longColumn("para8", [](const AlmRecord_t& r) { return r.getPara8(); }),
     longColumn("DevCsn", [](const AlmRecord_t& r) { return r.getAgentCsn(); }),
     textColumn("ExtendInfo",
                [](const AlmRecord_t& r) -> const std::string& { return r.getLocation(); }),
     textColumn("AppendInfo",
                [](const AlmRecord_t& r) -> const std::string& { return r.getAddtionalText(); })}};

// Fills the current row only; the caller closes it with EndRow.
void bindRecord(SACommand& cmd, const WorkInsertKind& kind, const AlmRecord_t& record) {
    for (const WorkColumn& c : kind.columns) {
        SAParam& p = cmd.Param(c.name);
        switch (c.kind) {
            case ColumnKind::Long:
                p.setAsLong(c.number(record));
                break;
            case ColumnKind::Short:
                // A number outside the range of short is cut without an error: 70000 is stored as
                // 4464.
                p.setAsShort(static_cast<short>(c.number(record)));
                break;
            case ColumnKind::Text:
                p.setAsString() = c.text(record);
                break;
        }
    }
}

// A command of the array insert into table, rows at most.
void prepareBatch(SACommand& cmd, const std::string& table, long rows) {
    // Prepares the command before any value is bound. rows is the capacity, so the caller must not
    // close more rows than that.
    cmd.SetExecBatch(true);
    cmd.SetTable(table);
    cmd.SetBatchMaxRowCount(rows);
}

// One attempt at the batch [first, first + rows): the result, or nothing when
// it should be tried again.
std::optional<long> insertRecordBatch(const WorkInsertKind& kind, const std::string& table,
                                      Tolvfm::AlmRecordPtrList::const_iterator first, long rows) {
    // Without a connection the guard returns FMDB_DB_FAIL as a finished result, which
    // runWithRetries does not try again. Only an exception or an insert that affects no row ends
    // in nullopt and so in another try.
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), SAString());
        prepareBatch(cmd, table, rows);
        // first is this call's own copy, so another try starts again at the first record of the
        // batch and not where a failed one stopped.
        for (long i = 0; i < rows; ++i, ++first) {
            bindRecord(cmd, kind, **first);
            cmd.EndRow();
        }
        cmd.Execute(rows);
        if (cmd.RowsAffected() > 0) {
            cmd.SetExecBatch(false);
            return FMDB_SUCCESS;
        }
        FMDB_TRACE(5, "%s", kind.insertErrorText);
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, kind.label);
    }
    return std::nullopt;
}

long insertRecords(const WorkInsertKind& kind, const std::string& table,
                   const Tolvfm::AlmRecordPtrList& records) {
    // Returns before the truncate, so an empty list leaves the rows of an earlier call in the work
    // table. The caller must not run its join after an empty list.
    if (records.empty()) {
        FMDB_TRACE(2, "%s", kind.emptyText);
        return FMDB_SUCCESS;
    }
    // A list element without a record would be read while binding: refuse the
    // list before the work table is touched.
    for (const Tolvfm::AlmRecordSmartPtr& p : records) {
        if (p.get() == nullptr) {
            FMDB_TRACE(5, "%s, a list element holds no record", kind.label);
            return FMDB_PARAM_ERROR;
        }
    }
    if (&kind == &kChange) {
        FMDB_TRACE(5, "===========CFMDBUtil::insertChangeAlarmListTempTablel changeLogs size %ld",
                   static_cast<long>(records.size()));
    }
    // Rows of an earlier call would be joined together with the new ones, so nothing is inserted
    // unless the table could be emptied.
    if (CFMDBTools::ExecuteSQL("truncate table " + table, 5, false) != FMDB_SUCCESS) {
        FMDB_TRACE(5, "%s,truncate table : %s fail", kind.label, table.c_str());
        return FMDB_DB_FAIL;
    }
    long remaining = static_cast<long>(records.size());
    auto cursor = records.begin();
    while (cursor != records.end()) {
        // 2500 records go out as 1000 and then 1500, because 1500 is below the limit of 2000; 1999
        // records form a single batch.
        long rows = remaining < 2 * kBatchRows ? remaining : kBatchRows;
        long r = runWithRetries(kRecordBatchRetry,
                                [&] { return insertRecordBatch(kind, table, cursor, rows); });
        // Batches inserted before the failure remain in the work table, so after any result but
        // FMDB_SUCCESS its content is incomplete. The next call with records truncates it.
        if (r != FMDB_SUCCESS) {
            if (r == FMDB_DB_FAIL)
                FMDB_TRACE(5, "%s failed.", kind.label);
            return r;
        }
        // The cursor moves only after the batch succeeded, since the retries depend on it still
        // pointing at the batch's first record.
        std::advance(cursor, rows);
        remaining -= rows;
    }
    return FMDB_SUCCESS;
}

}  // namespace

// This insert and the two after it differ only in the kind they pass. Each replaces the content of
// the work table instead of adding to it.
long CFMDBUtil::insertClearAlarmsTempTable(const std::string& table,
                                           const Tolvfm::AlmRecordPtrList& records) {
    return insertRecords(kClear, table, records);
}

long CFMDBUtil::insertAckAlmTempTable(const std::string& table,
                                      const Tolvfm::AlmRecordPtrList& records) {
    return insertRecords(kAck, table, records);
}

long CFMDBUtil::insertChangeAlarmListTempTable(const std::string& table,
                                               const Tolvfm::AlmRecordPtrList& records) {
    return insertRecords(kChange, table, records);
}

// Unlike the record inserts, this neither truncates the table nor retries, so keys are added to
// what is there and the caller must empty it beforehand. An empty set answers FMDB_SUCCESS without
// taking a connection.
long CFMDBUtil::batchInsertListKeyToTempTable(const std::string& table,
                                              const std::set<long>& keys) {
    long remaining = static_cast<long>(keys.size());
    auto cursor = keys.begin();
    while (cursor != keys.end()) {
        // The rest is not merged into the last full batch here: 2500 keys go out as 1000, 1000 and
        // 500.
        long rows = remaining < kBatchRows ? remaining : kBatchRows;
        FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
        try {
            SACommand cmd(conn.ptr(), SAString());
            prepareBatch(cmd, table, rows);
            // The shared cursor itself advances while binding. That works because a failed batch
            // ends the call and is never bound again.
            for (long i = 0; i < rows; ++i, ++cursor) {
                cmd.ParamByIndex(0).setAsLong(*cursor);
                cmd.EndRow();
            }
            cmd.Execute(rows);
            // A batch that adds no row counts as failed even without an exception.
            // FMDB_INSERT_FAIL separates this from a missing connection, which answers
            // FMDB_DB_FAIL.
            if (cmd.RowsAffected() < 1) {
                FMDB_TRACE(5,
                           "CFMDBUtil::batchInsertListKeyToTempTable bulk insert listids into "
                           "tmp table failed");
                return FMDB_INSERT_FAIL;
            }
            cmd.SetExecBatch(false);
        }
        FMDB_CATCH_RETURN("CFMDBUtil::batchInsertListKeyToTempTable", FMDB_INSERT_FAIL)
        remaining -= rows;
    }
    return FMDB_SUCCESS;
}

}  // namespace Tolvfmdb
