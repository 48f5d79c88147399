// Test support: a fresh database on the engine under test (a SQLite file in a
// temporary folder, or a PostgreSQL database standing for it), opened as the
// process's connection pool, with every hook cleared around it.
#ifndef ALARMDB_TESTS_COMMON_TEMPDATABASE_H_
#define ALARMDB_TESTS_COMMON_TEMPDATABASE_H_

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "dbcommon/DBCommon.h"
#include "dbcommon/TestHooks.h"
#include "setting/Setting.h"
#include "sqlaccess/SQLAccess.h"
#include "sqlaccess/TestHooks.h"
#include "support/TestEngine.h"

class TempDatabase {
  public:
    explicit TempDatabase(long poolSize = 4, long poolTimeoutMs = 2000) {
        char templ[] = "/tmp/alarmdb_test_XXXXXX";
        if (mkdtemp(templ) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = templ;
        file_ = dir_ + "/alarmdb.db";
        resetHooks();
        TolvSetting::Setting* s = TolvSetting::Setting::instance();
        testsupport::useDatabase(file_);
        s->setParamValue(TolvSetting::keys::DB_POOL_SIZE, poolSize);
        s->setParamValue(TolvSetting::keys::DB_POOL_TIMEOUT, poolTimeoutMs);
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        if (Tolvfmdb::CDBMaintain::instance()->Init(1) != 33000) {
            throw std::runtime_error("cannot open " + file_);
        }
    }
    ~TempDatabase() {
        resetHooks();
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        TolvSetting::Setting::instance()->clearCodeValues();
        testsupport::dropDatabase(file_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    const std::string& dir() const { return dir_; }
    const std::string& file() const { return file_; }

    // Runs a statement on a connection of its own; throws SAException.
    void exec(const std::string& sql) { Tolvfmdb::CFMDBTools::ExecuteSQL(sql, 5, true); }
    // The first column of the first row of a query.
    long queryLong(const std::string& sql) {
        SAPooledConnection conn = pool()->getConn(std::chrono::milliseconds(2000));
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        return cmd.FetchNext() ? cmd.Field(1).asLong() : -1;
    }
    SAConnectionPool* pool() { return Tolvfmdb::CDBMaintain::instance()->GetDBPool(); }

    static void resetHooks() {
        sqlaccess::testhooks::reset();
        Tolvfmdb::testhooks::reset();
    }

  private:
    std::string dir_;
    std::string file_;
};

#endif  // ALARMDB_TESTS_COMMON_TEMPDATABASE_H_
