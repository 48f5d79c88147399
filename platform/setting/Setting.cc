// Settings store: file values read once (and on reload), code values on top;
// mistakes in the file or in a value are warned about, never passed silently.
#include "setting/Setting.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace TolvSetting {

namespace {

// Each connection holds file handles and a page cache: a pool beyond this is
// a typing mistake, and would run out of handles before it was opened.
const long kMaxPoolSize = 256;

// Decides how a key is looked up and checked: Prefix keys match by their start, the others in
// full; getLong applies a range to Number keys, and the two choice getters apply a set to Choice
// keys.
enum class Kind { Text, Number, Choice, Prefix };

// One key the platform reads. Number: the allowed range. Choice: the values,
// "|" between them, spelt as answered. Prefix: the key followed by a number.
struct KnownKey {
    const char* key;
    Kind kind;
    // Both bounds are inclusive and count for Number only. getLong treats them differently: a
    // value under min gives the caller's default, one over max gives max itself.
    long min;
    long max;
    const char* choices;
};

constexpr KnownKey text(const char* key) {
    return {key, Kind::Text, 0, 0, ""};
}
constexpr KnownKey number(const char* key, long min, long max) {
    return {key, Kind::Number, min, max, ""};
}
constexpr KnownKey choice(const char* key, const char* choices) {
    return {key, Kind::Choice, 0, 0, choices};
}
constexpr KnownKey prefix(const char* key) {
    return {key, Kind::Prefix, 0, 0, ""};
}

// Every key that is read, under one of the known roots below; any other key
// is a mistake. A new setting is one line here and its constant in keys::.
const KnownKey kKnownKeys[] = {
    choice(keys::DB_ENGINE, "sqlite|postgres|postgresql"),
    text(keys::DB_FILE),
    text(keys::DB_CONNINFO),
    text(keys::DB_NAME),
    number(keys::DB_TYPE, LONG_MIN, LONG_MAX),
    number(keys::DB_POOL_SIZE, 1, kMaxPoolSize),
    number(keys::DB_POOL_TIMEOUT, 0, LONG_MAX),
    number(keys::DB_BUSY_TIMEOUT, 0, INT_MAX),
    number(keys::DB_CALL_TIMEOUT, 100, INT_MAX),
    number(keys::DB_THREAD_LIMIT, 0, LONG_MAX),
    text(keys::TMPDB_NAME),
    choice(keys::DB_SYNCHRONOUS, "FULL|NORMAL"),
    number(keys::FM_SERVER_TIMEZONE, -14 * 3600, 14 * 3600),
    text(keys::FM_GRANT_SELECT_USERS),
    prefix(keys::TRACE_LEVELS_PREFIX),
    text(keys::TRACE_FILE),
};

// The roots of every known key: a key outside them is a typing mistake too.
const char* const kKnownRoots[] = {"/tolv/kelt/"};

// The root must stand at the very start of the key; a key shorter than the root compares unequal,
// so it is refused too.
bool underKnownRoot(const std::string& key) {
    for (const char* root : kKnownRoots) {
        if (key.compare(0, std::strlen(root), root) == 0)
            return true;
    }
    return false;
}

std::string knownRoots() {
    std::string all;
    for (const char* root : kKnownRoots) all += (all.empty() ? "" : ", ") + std::string(root);
    return all;
}

// Gives a pointer into the static table, valid for the whole run, or null for an unknown key.
// loadFile drops keys that give null, while the getters then hand the value out unchecked.
const KnownKey* findKey(const std::string& key) {
    for (const KnownKey& k : kKnownKeys) {
        if (k.kind != Kind::Prefix) {
            if (key == k.key)
                return &k;
            continue;
        }
        size_t n = std::strlen(k.key);
        // At least one digit must follow the prefix and nothing but digits:
        // "/tolv/kelt/trace/levels/16" matches, the bare prefix and ".../levels/x" do not.
        if (key.size() > n && key.compare(0, n, k.key) == 0 &&
            key.find_first_not_of("0123456789", n) == std::string::npos) {
            return &k;
        }
    }
    return nullptr;
}

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Accepts a decimal whole number with blanks around it and writes out only on success, so callers
// keep their value when it fails.
bool parseLong(const std::string& text, long& out) {
    std::string t = trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success; without this reset an old
    // ERANGE would make a good number fail.
    errno = 0;
    long v = std::strtol(t.c_str(), &end, 10);
    // end must have reached the end of the text: "12x" stops at the "x" and is refused, not read
    // as 12.
    if (end == nullptr || *end != '\0' || errno == ERANGE)
        return false;
    out = v;
    return true;
}

// Where an inline comment starts: a "#" after a blank; npos when none.
size_t inlineComment(const std::string& value) {
    // The blank is required so that a "#" inside a value survives: "ab#c" has no comment, while
    // "ab #c" gives 3.
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t'))
            return i;
    }
    return value.size() && value[0] == '#' ? 0 : std::string::npos;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The value of the choice key's set that text names (ignoring case and
// blanks); "" when it names none.
std::string matchChoice(const KnownKey& k, const std::string& text) {
    const std::string choices = k.choices;
    // For "sqlite|postgres|postgresql" b takes the values 0, 7 and 16. The last part ends at size
    // 26, which sets b to 27 and ends the loop. Whole parts are compared, so "postgresql" does not
    // stop at "postgres".
    for (size_t b = 0; b <= choices.size();) {
        size_t e = choices.find('|', b);
        if (e == std::string::npos)
            e = choices.size();
        std::string one = choices.substr(b, e - b);
        if (strcasecmp(one.c_str(), trim(text).c_str()) == 0)
            return one;
        b = e + 1;
    }
    return "";
}

}  // namespace

// The first call builds the store and reads the file; C++ lets one thread do this while others
// that arrive wait for it.
Setting* Setting::instance() {
    // Never destroyed: static destructors elsewhere may still read settings.
    static Setting* setting = new Setting();
    return setting;
}

Setting::Setting() {
    reload();
}

// Code values are searched first, so one hides the file's value for the same key even when it is
// empty. Both maps are read under one lock, and the value is copied out before it is released.
int Setting::getParamValue(const std::string& key, std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = codeValues_.find(key);
    if (it != codeValues_.end()) {
        value = it->second;
        return 0;
    }
    it = fileValues_.find(key);
    if (it != fileValues_.end()) {
        value = it->second;
        return 0;
    }
    return -1;
}

// Checks the form only: no range is applied and nothing is warned about, unlike getLong.
int Setting::getParamValue(const std::string& key, long& value) {
    std::string text;
    if (getParamValue(key, text) != 0)
        return -1;
    return parseLong(text, value) ? 0 : -1;
}

// An empty value counts as set, so it is answered as "" and def is not used.
std::string Setting::getString(const std::string& key, const std::string& def) {
    std::string value;
    return getParamValue(key, value) == 0 ? value : def;
}

// With the pool size range of 1 to 256 and a default of 8, "0" gives 8, "300" gives 256 and "abc"
// gives 8, each with a warning. def is returned as given, without a check against the range.
long Setting::getLong(const std::string& key, long def) {
    std::string text;
    if (getParamValue(key, text) != 0)
        return def;
    long value = 0;
    if (!parseLong(text, value)) {
        warn(key + " = " + quoted(text) + " is not a whole number; " + std::to_string(def) +
             " is used");
        return def;
    }
    const KnownKey* k = findKey(key);
    // Keys outside the table, or of another kind, have no range to hold them to.
    if (k == nullptr || k->kind != Kind::Number)
        return value;
    if (value < k->min) {
        warn(key + " = " + text + " is below the least allowed (" + std::to_string(k->min) + "); " +
             std::to_string(def) + " is used");
        return def;
    }
    if (value > k->max) {
        warn(key + " = " + text + " is above the most allowed; " + std::to_string(k->max) +
             " is used");
        return k->max;
    }
    return value;
}

// An empty value is outside the set here, so it gives def with a warning; getChoiceOrRefuse takes
// it silently as def.
std::string Setting::getChoice(const std::string& key, const std::string& def) {
    std::string text;
    if (getParamValue(key, text) != 0)
        return def;
    const KnownKey* k = findKey(key);
    if (k == nullptr || k->kind != Kind::Choice)
        return text;
    std::string one = matchChoice(*k, text);
    if (!one.empty())
        return one;
    warn(key + " = " + quoted(text) + " is not one of " + k->choices + "; " + def + " is used");
    return def;
}

// The caller must test for "" and act on it, since that is the only sign of a refused value. For
// the engine key, "SQLITE" gives "sqlite" and "sqlit" gives "".
std::string Setting::getChoiceOrRefuse(const std::string& key, const std::string& def,
                                       const std::string& refusal) {
    std::string text;
    if (getParamValue(key, text) != 0 || trim(text).empty())
        return def;
    const KnownKey* k = findKey(key);
    if (k == nullptr || k->kind != Kind::Choice)
        return text;
    std::string one = matchChoice(*k, text);
    if (one.empty())
        warn(key + " = " + quoted(text) + " is not one of " + k->choices + ": " + refusal);
    return one;
}

// The key and value are stored unchecked; ranges and sets are applied when a getter reads them.
// The generation moves after the map has changed and under the same lock, so whoever sees the new
// number and then reads gets the new value.
void Setting::setParamValue(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    codeValues_[key] = value;
    changed();
}

void Setting::setParamValue(const std::string& key, long value) {
    setParamValue(key, std::to_string(value));
}

// A value from the file for the same key, hidden until now, shows again.
void Setting::removeParamValue(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    codeValues_.erase(key);
    changed();
}

void Setting::clearCodeValues() {
    std::lock_guard<std::mutex> lock(mutex_);
    codeValues_.clear();
    changed();
}

// loadFile takes mutex_ itself, so it must run before the lock below: the mutex is not recursive.
// Code values are left alone.
void Setting::reload() {
    const char* path = std::getenv("ALARMDB_SETTINGS");
    std::string error;
    if (path != nullptr && *path != '\0' && loadFile(path) != 0) {
        // Saved first, because building the message may change errno.
        int err = errno;
        error = std::string("the settings file ") + path +
                " named by ALARMDB_SETTINGS cannot be read (" + std::strerror(err) + ")";
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // After a good load the map already holds the new values and must stay. With no file
        // named, or one that failed, values from an earlier load must go.
        if (path == nullptr || *path == '\0' || !error.empty())
            fileValues_.clear();
        fileError_ = error;
        changed();
    }
    // Going on with the defaults would keep the alarms where no one reads them.
    if (!error.empty())
        warn(error + ": the database is not opened until it can be read");
}

int Setting::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return -1;
    // Filled without the lock and swapped in whole at the end, so readers see the old set or the
    // new one, never a mix, and a failed read leaves the old set in place.
    std::map<std::string, std::string> values;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Only the first "=" separates, so a value may hold more of them: "host=/run/postgresql
        // port=5432" stays whole in the connection text.
        size_t eq = t.find('=');
        if (eq == std::string::npos) {
            warn(where + quoted(t) + " is not key=value; the line is ignored");
            continue;
        }
        std::string key = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        if (key.empty())
            continue;
        if (!underKnownRoot(key)) {
            warn(where + key + " lies outside the known roots (" + knownRoots() +
                 "); it is ignored");
            continue;
        }
        if (!findKey(key)) {
            warn(where + "unknown setting " + key + "; it is ignored");
            continue;
        }
        size_t hash = inlineComment(value);
        if (hash != std::string::npos) {
            std::string kept = trim(value.substr(0, hash));
            warn(where + key + ": a comment cannot follow a value on its line; " + quoted(kept) +
                 " is used");
            value = kept;
        }
        // When a key stands on several lines, the last one wins.
        values[key] = value;
    }
    // getline ends the loop at end of file and on a read error alike; bad() tells them apart, so
    // half a file is not taken for a full one.
    if (in.bad()) {
        errno = errno ? errno : EIO;
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fileValues_.swap(values);
    changed();
    return 0;
}

std::string Setting::fileError() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileError_;
}

// The sink is copied under the lock and called after it is released, so a sink may itself call
// warn or setWarningSink without a deadlock.
void Setting::warn(const std::string& text) {
    WarningSink sink;
    {
        std::lock_guard<std::mutex> lock(warnMutex_);
        if (!warned_.insert(text).second)
            return;
        sink = warningSink_;
    }
    if (sink) {
        sink(text);
    } else {
        std::fprintf(stderr, "alarmdb: warning: %s\n", text.c_str());
    }
}

// After the swap the parameter holds the former sink, which lets a caller put it back later.
Setting::WarningSink Setting::setWarningSink(WarningSink sink) {
    std::lock_guard<std::mutex> lock(warnMutex_);
    warned_.clear();
    std::swap(sink, warningSink_);
    return sink;
}

int CachedSettingInt::get() {
    Setting* s = Setting::instance();
    // Read before the value, so a value is never labelled newer than it is.
    uint32_t gen = s->generation() + 1;
    // Generation 0xFFFFFFFF plus 1 wraps to 0, the mark for "not read yet"; 1 is used instead, so
    // an empty cache never matches.
    if (gen == 0)
        gen = 1;
    uint64_t packed = packed_.load(std::memory_order_acquire);
    // With generation 5 and value -1 the word is 0x00000006FFFFFFFF: 6 in the high half, and the
    // low half turns back into -1 through int32_t.
    if ((packed >> 32) == gen)
        return static_cast<int32_t>(static_cast<uint32_t>(packed));
    long v = s->getLong(key_, def_);
    int value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    // The cast to uint32_t keeps the sign bits of a negative value out of the generation half.
    // Threads that miss together may each look up and store; every stored word is a matching pair.
    packed_.store((static_cast<uint64_t>(gen) << 32) | static_cast<uint32_t>(value),
                  std::memory_order_release);
    return value;
}

}  // namespace TolvSetting
