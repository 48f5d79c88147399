// Shared by the SQL access tests: a database file in a fresh temporary folder,
// a connection to it, and statement helpers.
#ifndef TESTS_SQLACCESS_SQLACCESS_FIXTURE_H_
#define TESTS_SQLACCESS_SQLACCESS_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sqlaccess/SQLAccess.h"
#include "sqlaccess/TestHooks.h"

class SqlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sqlaccess_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        cfg_.database = dir_ + "/alarm.db";
        cfg_.dbName = "alarmdb";
        conn_ = SADataSource(cfg_).Connect();
    }
    void TearDown() override {
        sqlaccess::testhooks::reset();
        conn_.reset();
        std::filesystem::remove_all(dir_);
    }

    void exec(const std::string& sql) {
        SACommand cmd(conn_.get(), sql.c_str());
        cmd.Execute();
    }
    long queryLong(const std::string& sql) {
        SACommand cmd(conn_.get(), sql.c_str());
        cmd.Execute();
        EXPECT_TRUE(cmd.FetchNext()) << sql;
        return cmd.Field(1).asLong();
    }
    SAString queryString(const std::string& sql) {
        SACommand cmd(conn_.get(), sql.c_str());
        cmd.Execute();
        EXPECT_TRUE(cmd.FetchNext()) << sql;
        return cmd.Field(1).asString();
    }

    std::string dir_;
    SADataSourceConfig cfg_;
    std::unique_ptr<SAConnection> conn_;
};

#endif  // TESTS_SQLACCESS_SQLACCESS_FIXTURE_H_
