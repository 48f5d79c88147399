// Test support: the engine the tests run on, from ALARMDB_TEST_ENGINE
// ("sqlite", the default, or "postgres"), and a throw-away database on it for
// each database file a test names. PostgreSQL tests reach the private test
// server through the socket folder in ALARMDB_TEST_PGHOST (see
// scripts/pg_test_server.sh); without it they are skipped.
#ifndef TESTS_SUPPORT_TESTENGINE_H_
#define TESTS_SUPPORT_TESTENGINE_H_

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "setting/Setting.h"
#include "sqlaccess/SQLAccess.h"

namespace testsupport {

inline std::string envOr(const char* name, const char* def) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(def);
}

inline bool onPostgres() {
    std::string e = envOr("ALARMDB_TEST_ENGINE", "sqlite");
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == "postgres" || e == "postgresql";
}

// The libpq connection text of a database on the test server.
inline std::string pgConninfo(const std::string& dbname) {
    return "host=" + envOr("ALARMDB_TEST_PGHOST", "/tmp") +
           " port=" + envOr("ALARMDB_TEST_PGPORT", "5432") +
           " user=" + envOr("ALARMDB_TEST_PGUSER", "postgres") + " dbname=" + dbname;
}

// The PostgreSQL database that stands for a test's database file: named after
// the file's (unique, temporary) folder and the file.
inline std::string pgDatabaseFor(const std::string& file) {
    size_t slash = file.rfind('/');
    size_t folder = slash == std::string::npos || slash == 0 ? 0 : file.rfind('/', slash - 1) + 1;
    std::string name;
    for (char c : file.substr(folder))
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name.substr(0, 63);
}

struct PgCreated {
    std::mutex mu;
    std::set<std::string> names;
};
inline PgCreated& pgCreated() {
    static PgCreated* created = new PgCreated();
    return *created;
}

inline void pgAdmin(const std::string& sql) {
    SADataSourceConfig admin;
    admin.engine = "postgres";
    admin.conninfo = pgConninfo("postgres");
    auto conn = SADataSource(admin).Connect();
    SACommand cmd(conn.get(), sql.c_str());
    cmd.Execute();
}

inline std::string quotedName(const std::string& name) {
    return "\"" + name + "\"";
}

// The database is made on first use and stays until dropDatabase.
inline SADataSourceConfig configFor(const std::string& file) {
    SADataSourceConfig cfg;
    cfg.dbName = "alarmdb";
    if (!onPostgres()) {
        cfg.database = file;
        return cfg;
    }
    const std::string name = pgDatabaseFor(file);
    {
        PgCreated& created = pgCreated();
        std::lock_guard<std::mutex> lock(created.mu);
        if (created.names.insert(name).second)
            pgAdmin("create database " + quotedName(name));
    }
    cfg.engine = "postgres";
    cfg.conninfo = pgConninfo(name);
    return cfg;
}

// Points the process's pool (the settings) at the database of file.
inline void useDatabase(const std::string& file) {
    SADataSourceConfig cfg = configFor(file);
    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    s->setParamValue(TolvSetting::keys::DB_ENGINE, cfg.engine);
    s->setParamValue(TolvSetting::keys::DB_FILE, cfg.database.empty() ? file : cfg.database);
    s->setParamValue(TolvSetting::keys::DB_CONNINFO, cfg.conninfo);
}

// Points the pool at the database of file that another process of the test
// made (a child process sharing its parent's database).
inline void useExistingDatabase(const std::string& file) {
    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    if (!onPostgres()) {
        s->setParamValue(TolvSetting::keys::DB_FILE, file);
        return;
    }
    s->setParamValue(TolvSetting::keys::DB_ENGINE, "postgres");
    s->setParamValue(TolvSetting::keys::DB_FILE, file);
    s->setParamValue(TolvSetting::keys::DB_CONNINFO, pgConninfo(pgDatabaseFor(file)));
}

// Drops the PostgreSQL database of file, closing what still uses it; a
// SQLite file goes with its folder.
inline void dropDatabase(const std::string& file) {
    if (!onPostgres())
        return;
    const std::string name = pgDatabaseFor(file);
    PgCreated& created = pgCreated();
    std::lock_guard<std::mutex> lock(created.mu);
    if (created.names.erase(name))
        pgAdmin("drop database if exists " + quotedName(name) + " with (force)");
}

// Skips every test of a PostgreSQL run when no test server was started (ctest
// reports it as skipped by this text). Where a server is expected
// (ALARMDB_TEST_REQUIRE_PG set, as scripts/test.sh does) the program ends at
// once with a failure instead: no test runs, so no engine skip of one can
// make the run look skipped.
class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!onPostgres() || !envOr("ALARMDB_TEST_PGHOST", "").empty())
            return;
        if (!envOr("ALARMDB_TEST_REQUIRE_PG", "").empty()) {
            std::fprintf(stderr,
                         "ALARMDB_TEST_REQUIRE_PG expects a PostgreSQL test server, but "
                         "ALARMDB_TEST_PGHOST is not set\n");
            std::fflush(nullptr);
            std::_Exit(1);
        }
        GTEST_SKIP() << "no PostgreSQL test server (ALARMDB_TEST_PGHOST is not set)";
    }
};
inline const bool kEngineEnvironment =
    (::testing::AddGlobalTestEnvironment(new EngineEnvironment()), true);

}  // namespace testsupport

// Cases about one engine's own behaviour.
#define SQLITE_ONLY()                         \
    if (::testsupport::onPostgres()) {        \
        GTEST_SKIP() << "SQLite engine only"; \
    }
#define POSTGRES_ONLY()                           \
    if (!::testsupport::onPostgres()) {           \
        GTEST_SKIP() << "PostgreSQL engine only"; \
    }

#endif  // TESTS_SUPPORT_TESTENGINE_H_
