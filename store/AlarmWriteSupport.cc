// The tries, bound statements and chunk updates of the alarm writers.
#include "store/AlarmWriteSupport.h"

#include <optional>

namespace alarmstore {

using Tolvfmdb::forEachKeyChunk;
using Tolvfmdb::KeyChunk;
using Tolvfmdb::keyInList;

// Runs the statements of the alarm writers: one function repeats an attempt, one executes SQL with
// bound values, and runChunkUpdate walks a key list and turns the row counts into one result code.
// It wraps each chunk in tryWithPauses, so a chunk that fails all 5 tries costs 5 pauses of 1000
// ms before the walk moves on.
bool tryWithPauses(const std::function<bool()>& attempt, const std::function<void()>& onFailure) {
    for (int i = 0; i < STATEMENT_TRIES; ++i) {
        if (attempt())
            return true;
        Sleep(RETRY_PAUSE_MS);
        if (onFailure)
            onFailure();
    }
    return false;
}

long runBoundStatement(SAConnection* conn, const std::string& sql, const BoundValues& values,
                       const std::string& guardedTable) {
    SACommand cmd;
    cmd.setConnection(conn);
    cmd.setCommandText(sql);
    for (size_t i = 0; i < values.size(); ++i) {
        SAParam& p = cmd.ParamByIndex(static_cast<int>(i));
        const BoundValue& v = values[i];
        switch (v.kind) {
            case BoundValue::SHORT:
                p.setAsShort(static_cast<short>(v.number));
                break;
            case BoundValue::LONG:
                p.setAsLong(v.number);
                break;
            case BoundValue::TEXT:
                p.setAsString() = v.text;
                break;
            case BoundValue::NULL_VALUE:
                p.setAsNull();
                break;
        }
    }
    // The optional lets the guard be built only for a named table and still live until the return,
    // so that it covers Execute.
    std::optional<QNFMTableOperationGuard> tableGuard;
    if (!guardedTable.empty())
        tableGuard.emplace(guardedTable);
    cmd.Execute();
    return cmd.RowsAffected();
}

const char* keyColumnOfKind(long keyKind) {
    // Any kind other than 2 selects by "Csn", not just 1.
    return keyKind == 2 ? " ListID" : "Csn";
}

long runChunkUpdate(const ChunkUpdateTexts& texts, const std::list<long>& csns,
                    const std::string& head, const std::string& keyColumn,
                    const std::function<long(const std::string& sql, long& rows)>& attempt) {
    long total = 0;
    bool stopped = false;
    forEachKeyChunk(csns, [&](const KeyChunk& chunk) {
        if (Tolvfmdb::fmdbServiceStopping()) {
            FMDB_TRACE(5, "%s, the system is stopping!", texts.stopLabel);
            stopped = true;
            return false;
        }
        const std::string sql = head + " where " + keyInList(keyColumn, chunk);
        // The answer is ignored on purpose of the count: a chunk that fails every try adds nothing
        // to total, and the walk goes on to the next one.
        tryWithPauses(
            [&] {
                // Fresh for each try and added only after success, so rows reported by a failed
                // try are not counted.
                long rows = 0;
                if (attempt(sql, rows) != FMDB_SUCCESS)
                    return false;
                total += rows;
                return true;
            },
            [&] { FMDB_TRACE(5, "%s", texts.attemptFailed); });
        return true;
    });
    const long expected = static_cast<long>(csns.size());
    FMDB_TRACE(3, "%s, updated rows:%ld, expected rows:%ld", texts.accountingLabel, total,
               expected);
    if (total == 0)
        return expected == 0 ? texts.emptyListResult : FMDB_DB_FAIL;
    // With 300 keys in chunks of 201 and 99, a failed second chunk leaves 201 < 300, hence partly
    // done. The stopped flag is tested too because total can reach expected early if a key matches
    // several rows.
    if (total < expected || stopped)
        return FMDB_PARTLY_DONE;
    return FMDB_SUCCESS;
}

}  // namespace alarmstore
