// Shared by the PostgreSQL engine's own tests: a database of the test server
// holding the table w (Csn integer primary key, Name varchar(20)) with the
// rows 1 'a' and 2 'b'.
#ifndef TESTS_SQLACCESS_PG_FIXTURE_H_
#define TESTS_SQLACCESS_PG_FIXTURE_H_

#include <string>

#include "sqlaccess_fixture.h"

class PgTest : public SqlTest {
  protected:
    void SetUp() override {
        POSTGRES_ONLY();
        SqlTest::SetUp();
        db_ = testsupport::pgDatabaseFor(dir_ + "/alarm.db");
        exec("create table w (Csn integer primary key, Name varchar(20))");
        exec("insert into w values (1, 'a')");
        exec("insert into w values (2, 'b')");
    }

    static void admin(const std::string& sql) { testsupport::pgAdmin(sql); }

    std::string db_;  // this test's database
};

#endif  // TESTS_SQLACCESS_PG_FIXTURE_H_
