// Shared by the SQL access tests: a database on the engine under test for a
// file in a fresh temporary folder, a connection to it, and statement helpers.
#ifndef TESTS_SQLACCESS_SQLACCESS_FIXTURE_H_
#define TESTS_SQLACCESS_SQLACCESS_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sqlaccess/SQLAccess.h"
#include "sqlaccess/TestHooks.h"
#include "support/SqlQueries.h"
#include "support/TestEngine.h"

class SqlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sqlaccess_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        cfg_ = testsupport::configFor(dir_ + "/alarm.db");
        conn_ = SADataSource(cfg_).Connect();
    }
    void TearDown() override {
        sqlaccess::testhooks::reset();
        conn_.reset();
        testsupport::dropDatabase(dir_ + "/alarm.db");
        std::filesystem::remove_all(dir_);
    }

    void exec(const std::string& sql) { testsupport::execSql(conn_.get(), sql); }
    long queryLong(const std::string& sql) { return testsupport::queryLong(conn_.get(), sql); }
    SAString queryString(const std::string& sql) {
        return testsupport::queryString(conn_.get(), sql);
    }

    std::string dir_;
    SADataSourceConfig cfg_;
    std::unique_ptr<SAConnection> conn_;
};

#endif  // TESTS_SQLACCESS_SQLACCESS_FIXTURE_H_
