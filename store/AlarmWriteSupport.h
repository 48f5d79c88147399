// What the deleters, acknowledge, clear and the attribute update share beside
// the chunks of 201 keys: the tries with pauses, one runner of a bound
// statement, and the chunk walk of acknowledge and clear.
#ifndef ALARMDB_STORE_ALARMWRITESUPPORT_H_
#define ALARMDB_STORE_ALARMWRITESUPPORT_H_

#include <functional>
#include <list>
#include <string>
#include <vector>

#include <utils/OSUtils.h>

#include "common/FMDBFrame.h"
#include "common/KeyChunks.h"

namespace alarmstore {

// Tries of one statement, and the pause after each failed one.
const int STATEMENT_TRIES = 5;
const unsigned long RETRY_PAUSE_MS = 1000;

// Up to STATEMENT_TRIES calls of attempt until one answers true, each false
// answer followed by a pause (the last one too) and then by onFailure.
bool tryWithPauses(const std::function<bool()>& attempt,
                   const std::function<void()>& onFailure = nullptr);

// A value bound by position.
struct BoundValue {
    enum Kind { SHORT, LONG, TEXT, NULL_VALUE };
    Kind kind;
    long number;
    std::string text;

    static BoundValue shortValue(long v) { return {SHORT, v, std::string()}; }
    static BoundValue longValue(long v) { return {LONG, v, std::string()}; }
    static BoundValue textValue(const std::string& v) { return {TEXT, 0, v}; }
    static BoundValue nullValue() { return {NULL_VALUE, 0, std::string()}; }
};
typedef std::vector<BoundValue> BoundValues;

// Runs sql on conn with values bound by position (from 0); under the table's
// operation guard unless guardedTable is empty. Answers the rows affected;
// throws SAException.
long runBoundStatement(SAConnection* conn, const std::string& sql, const BoundValues& values,
                       const std::string& guardedTable);

// What tells acknowledge and clear apart in their shared walk.
struct ChunkUpdateTexts {
    const char* stopLabel;        // of "%s, the system is stopping!"
    const char* attemptFailed;    // level 5, after each failed attempt
    const char* accountingLabel;  // of "%s, updated rows:%ld, expected rows:%ld"
    long emptyListResult;         // the answer for no serial numbers
};

// The column that a key kind selects by: 1 "Csn", 2 " ListID".
const char* keyColumnOfKind(long keyKind);

// Runs head + " where " + keyInList(keyColumn, chunk) for each chunk of
// csns through attempt (which answers a result code and the rows changed),
// each chunk up to five times, and answers by the rows changed against the
// serial numbers given: 33000 for all, 33001 for some, 33002 for none. A
// stopping service ends the walk; the rows changed so far decide, and the
// chunks left undone make it 33001 at best.
long runChunkUpdate(const ChunkUpdateTexts& texts, const std::list<long>& csns,
                    const std::string& head, const std::string& keyColumn,
                    const std::function<long(const std::string& sql, long& rows)>& attempt);

}  // namespace alarmstore

#endif  // ALARMDB_STORE_ALARMWRITESUPPORT_H_
