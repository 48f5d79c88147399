// Keys taken in chunks of a bounded size, one statement a chunk, and the key
// conditions written from a chunk.
#ifndef ALARMDB_COMMON_KEYCHUNKS_H_
#define ALARMDB_COMMON_KEYCHUNKS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace Tolvfmdb {

// Keys in one statement of the alarm writers: the first key and up to 200 more.
const size_t KEYS_PER_STATEMENT = 201;

typedef std::vector<long> KeyChunk;

// Calls fn with each chunk of at most perChunk keys of [first, last), in
// order; fn answers false to end the walk.
template <class It, class KeyOf, class Fn>
void forEachKeyChunk(It first, It last, KeyOf keyOf, Fn&& fn,
                     size_t perChunk = KEYS_PER_STATEMENT) {
    KeyChunk chunk;
    chunk.reserve(perChunk);
    for (; first != last; ++first) {
        chunk.push_back(keyOf(*first));
        if (chunk.size() < perChunk)
            continue;
        if (!fn(chunk))
            return;
        chunk.clear();
    }
    if (!chunk.empty())
        fn(chunk);
}

template <class Container, class Fn>
void forEachKeyChunk(const Container& keys, Fn&& fn, size_t perChunk = KEYS_PER_STATEMENT) {
    forEachKeyChunk(
        keys.begin(), keys.end(), [](long key) { return key; }, fn, perChunk);
}

// The keys in decimal, joined by separator: "1,2,3" for ",".
std::string joinKeys(const KeyChunk& keys, const char* separator);
// " <column> in (1,2,3)".
std::string keyInList(const std::string& column, const KeyChunk& keys);
// " <column> = 1  or  <column> = 2 ".
std::string keyOrTerms(const std::string& column, const KeyChunk& keys);

}  // namespace Tolvfmdb

#endif  // ALARMDB_COMMON_KEYCHUNKS_H_
