// Process-wide settings: key=value lines from the file named by the
// environment variable ALARMDB_SETTINGS, overridden by values set from code.
#ifndef PLATFORM_SETTING_SETTING_H_
#define PLATFORM_SETTING_SETTING_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#pragma GCC visibility push(default)

namespace TolvSetting {

// Keys read by the platform libraries, with their defaults where one applies.
namespace keys {
// Database engine: "sqlite" (default; also for an empty value) or "postgres"
// ("postgresql"), in any case; any other value keeps the database shut.
const char* const DB_ENGINE = "/tolv/kelt/databaseparam/engine";
// Database file (SQLite); default "./alarmdb.db".
const char* const DB_FILE = "/tolv/kelt/databaseparam/dbfile";
// libpq connection text of the PostgreSQL engine ("host=/run/postgresql
// port=5432 dbname=alarmdb user=fm"); never a password: libpq takes that
// from PGPASSWORD or its password file. Empty: libpq's own defaults.
const char* const DB_CONNINFO = "/tolv/kelt/databaseparam/conninfo";
// Name answered by SADataSource::GetDBName; default "alarmdb".
const char* const DB_NAME = "/tolv/kelt/databaseparam/dbname";
// SQL dialect: 2 the Oracle forms, any other value the second dialect; default 1.
const char* const DB_TYPE = "/tolv/kelt/databaseparam/dbtype";
// Connections in the pool; default 8.
const char* const DB_POOL_SIZE = "/tolv/kelt/databaseparam/poolsize";
// Milliseconds getConn waits for a free connection; default 10000.
const char* const DB_POOL_TIMEOUT = "/tolv/kelt/databaseparam/pooltimeout";
// Milliseconds a connection waits on a locked database; default 5000.
const char* const DB_BUSY_TIMEOUT = "/tolv/kelt/databaseparam/busytimeout";
// Milliseconds a PostgreSQL connection waits for each answer of the server
// before it drops the connection; default 30000.
const char* const DB_CALL_TIMEOUT = "/tolv/kelt/databaseparam/calltimeout";
// Concurrent calls allowed per call site (0 = no cap, the default).
const char* const DB_THREAD_LIMIT = "/tolv/kelt/databaseparam/threadlimit";
// Name of the temporary database (work tables are named "<name>..<table>");
// no default. SQLite keeps it in "<name>.db" beside the database file.
const char* const TMPDB_NAME = "/tolv/kelt/databaseparam/kelt_tmpdb/dbname";
// Commit durability of the SQLite engine: "FULL" (default; a committed batch
// survives a power failure) or "NORMAL" (faster; the last commits may be lost).
const char* const DB_SYNCHRONOUS = "/tolv/kelt/databaseparam/synchronous";
// The server's offset from UTC in seconds (fault-management common library).
const char* const FM_SERVER_TIMEZONE = "/tolv/kelt/fm/svrtimezone";
// Database users that receive read grants, separated by commas.
const char* const FM_GRANT_SELECT_USERS = "/tolv/kelt/fm/grantselectusers";
// Trace levels enabled for a module: the prefix followed by the module
// number, e.g. "/tolv/kelt/trace/levels/16" = "2,3,5" (levels 1 to 5), "all"
// or "none". Default for every module, and for a value that cannot be read
// (warned about): "5".
const char* const TRACE_LEVELS_PREFIX = "/tolv/kelt/trace/levels/";
// Trace file; standard error when unset or empty.
const char* const TRACE_FILE = "/tolv/kelt/trace/file";
}  // namespace keys

class Setting {
  public:
    static Setting* instance();

    // 0 when the key has a value (copied to value); -1 when it has none
    // (value untouched).
    int getParamValue(const std::string& key, std::string& value);
    // 0 when the key has a value that is a whole number.
    int getParamValue(const std::string& key, long& value);

    // Conveniences with a default for a missing or malformed value.
    std::string getString(const std::string& key, const std::string& def);
    // A known number key is held to its range: a value below it gives def, one
    // above it the largest allowed; a value that is not a whole number gives
    // def. Each such value is warned about once.
    long getLong(const std::string& key, long def);
    // A known key with a closed set of values, matched without regard to
    // case; answers the value as the set spells it, or def (warned about).
    std::string getChoice(const std::string& key, const std::string& def);
    // The same for a key whose mistakes have no safe fallback: def for a
    // missing or empty value, "" for one outside the set, warned about once
    // with the set and `refusal` (what the caller does instead).
    std::string getChoiceOrRefuse(const std::string& key, const std::string& def,
                                  const std::string& refusal);

    // Values set from code win over the file's until removed.
    void setParamValue(const std::string& key, const std::string& value);
    void setParamValue(const std::string& key, long value);
    void removeParamValue(const std::string& key);
    void clearCodeValues();

    // Re-reads the file named by ALARMDB_SETTINGS (none when unset or empty).
    // A file that cannot be read is warned about and leaves fileError() set.
    void reload();
    // Replaces the file's values with those of path; -1 when it cannot be
    // read. Keys outside /tolv/kelt/, unknown keys under it (both ignored),
    // lines without "=" and inline "#" comments (dropped from the value) are
    // warned about.
    int loadFile(const std::string& path);
    // Why the file named by ALARMDB_SETTINGS could not be read; empty when it
    // was read or none is named.
    std::string fileError();

    // Writes one warning line about a setting, once per distinct text. To
    // standard error unless a sink is installed (tests).
    void warn(const std::string& text);
    using WarningSink = std::function<void(const std::string&)>;
    // Installs the sink (an empty one restores standard error) and forgets
    // the warnings already given; returns the previous sink.
    WarningSink setWarningSink(WarningSink sink);

    // Changes with every change of any value; lets hot paths keep what they read.
    uint32_t generation() const { return generation_.load(std::memory_order_acquire); }

  private:
    Setting();
    void changed() { generation_.fetch_add(1, std::memory_order_acq_rel); }
    std::atomic<uint32_t> generation_{0};
    std::mutex mutex_;
    std::map<std::string, std::string> fileValues_;
    std::map<std::string, std::string> codeValues_;
    std::string fileError_;
    std::mutex warnMutex_;  // never held with mutex_
    WarningSink warningSink_;
    std::set<std::string> warned_;
};

// A whole-number setting read on every database call: looked up again only
// after the settings changed, so the common case takes no lock and builds no
// key text. Values beyond the int range are clamped.
class CachedSettingInt {
  public:
    CachedSettingInt(const char* key, int def) : key_(key), def_(def) {}
    int get();

  private:
    const char* key_;
    int def_;
    // Generation + 1 in the high half (0: not read yet), the value in the low
    // half: one word, so a reader never pairs a value with the wrong generation.
    std::atomic<uint64_t> packed_{0};
};

}  // namespace TolvSetting

#pragma GCC visibility pop

#endif  // PLATFORM_SETTING_SETTING_H_
