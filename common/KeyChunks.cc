// The key conditions of one chunk of keys.
#include "common/KeyChunks.h"

namespace Tolvfmdb {

namespace {
// Joins a text per key with a separator.
template <class Term>
std::string joinTerms(const KeyChunk& keys, const char* separator, Term term) {
    std::string text;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
            text += separator;
        text += term(keys[i]);
    }
    return text;
}
}  // namespace

std::string joinKeys(const KeyChunk& keys, const char* separator) {
    return joinTerms(keys, separator, [](long key) { return std::to_string(key); });
}

std::string keyInList(const std::string& column, const KeyChunk& keys) {
    return " " + column + " in (" + joinKeys(keys, ",") + ")";
}

std::string keyOrTerms(const std::string& column, const KeyChunk& keys) {
    return joinTerms(keys, " or ", [&column](long key) {
        return " " + column + " = " + std::to_string(key) + " ";
    });
}

}  // namespace Tolvfmdb
