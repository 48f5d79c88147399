// Statement texts shared by the rule and group tables: identifier lists cut
// into statements of at most 200 terms (SQLite refuses an expression of 1000
// OR terms).
#ifndef ALARMDB_RULES_RULESQL_H_
#define ALARMDB_RULES_RULESQL_H_

#include <string>
#include <vector>

#include "common/KeyChunks.h"

namespace Tolvfmdb {

// Terms in one statement of a chunked list.
const size_t kTermsPerStatement = 200;

// The identifiers in decimal, in their order, kTermsPerStatement to a text:
// the first of a text after `first`, each further one after `further`
// (" ID = ", " or ID = " gives " ID = 1 or ID = 2").
template <class Ids>
std::vector<std::string> chunkedIdTexts(const Ids& ids, const char* first, const char* further) {
    std::vector<std::string> texts;
    forEachKeyChunk(
        ids,
        [&](const KeyChunk& chunk) {
            texts.push_back(first + joinKeys(chunk, further));
            return true;
        },
        kTermsPerStatement);
    return texts;
}

}  // namespace Tolvfmdb

#endif  // ALARMDB_RULES_RULESQL_H_
