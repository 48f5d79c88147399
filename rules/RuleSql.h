// Statement texts shared by the rule and group tables: identifier lists cut
// into statements of at most 200 terms (SQLite refuses an expression of 1000
// OR terms).
#ifndef ALARMDB_RULES_RULESQL_H_
#define ALARMDB_RULES_RULESQL_H_

#include <string>
#include <vector>

#include "fmcommon/FMStringUtils.h"

namespace Tolvfmdb {

// Terms in one statement of a chunked list.
const size_t kTermsPerStatement = 200;

// The identifiers in decimal, in their order, kTermsPerStatement to a text:
// the first of a text after `first`, each further one after `further`
// (" ID = ", " or ID = " gives " ID = 1 or ID = 2").
template <class Ids>
std::vector<std::string> chunkedIdTexts(const Ids& ids, const char* first, const char* further) {
    std::vector<std::string> texts;
    size_t inText = kTermsPerStatement;
    for (long id : ids) {
        if (inText == kTermsPerStatement) {
            texts.emplace_back(first);
            inText = 0;
        } else {
            texts.back() += further;
        }
        texts.back() += Tolvfm::LongToString(id);
        ++inText;
    }
    return texts;
}

}  // namespace Tolvfmdb

#endif  // ALARMDB_RULES_RULESQL_H_
