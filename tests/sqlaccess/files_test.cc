// Which files a SQLite connection opens: the database file, the temporary
// database it is told about and the databases its statements name, never a
// file that merely lies beside them; and how durable its commits are.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "sqlaccess_fixture.h"

namespace {

// Creates a SQLite file in the default rollback-journal mode, with one table.
void makeForeignDatabase(const std::string& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table kept (a integer); insert into kept values (1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// The journal mode the file is in, as any program opening it would find it.
std::string journalMode(const std::string& file) {
    sqlite3* db = nullptr;
    std::string mode;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
        if (st && sqlite3_step(st) == SQLITE_ROW)
            mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return mode;
}

class FilesTest : public SqlTest {
  protected:
    void SetUp() override {
        SQLITE_ONLY();
        SqlTest::SetUp();
    }
    // The schema names the connection has open, in order, space-separated.
    std::string databases(SAConnection* conn) {
        SACommand cmd(conn, "select name from pragma_database_list order by seq");
        cmd.Execute();
        std::string names;
        while (cmd.FetchNext()) names += cmd.Field(1).asString() + " ";
        return names;
    }
    bool exists(const std::string& name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }
};

TEST_F(FilesTest, FilesBesideTheDatabaseAreNeitherOpenedNorChanged) {
    makeForeignDatabase(dir_ + "/backup-2026.db");
    makeForeignDatabase(dir_ + "/other.db");
    std::ofstream(dir_ + "/notes.db") << "not a database\n";
    auto conn = SADataSource(cfg_).Connect();
    EXPECT_EQ(databases(conn.get()), "main temp ");
    EXPECT_EQ(journalMode(dir_ + "/backup-2026.db"), "delete");
    EXPECT_EQ(journalMode(dir_ + "/other.db"), "delete");
    EXPECT_FALSE(exists("other.db-wal"));
    // A name that a statement uses is opened, as the statement asks.
    EXPECT_EQ(queryLong("select count(*) from other..kept"), 1);
    EXPECT_EQ(databases(conn_.get()), "main temp other ");
}

TEST_F(FilesTest, TemporaryDatabaseOfTheSettingsIsThereFromTheStart) {
    cfg_.tempDbName = "kelt_tmpdb";
    auto conn = SADataSource(cfg_).Connect();
    EXPECT_EQ(databases(conn.get()), "main temp kelt_tmpdb ");
    EXPECT_TRUE(exists("kelt_tmpdb.db"));
    // Its first use may be inside a transaction, where SQLite cannot attach.
    conn->BeginTransaction();
    testsupport::execSql(conn.get(), "create table kelt_tmpdb..w (a integer)");
    testsupport::execSql(conn.get(), "insert into kelt_tmpdb..w values (4)");
    conn->Commit();
    EXPECT_EQ(testsupport::queryLong(conn.get(), "select a from kelt_tmpdb..w"), 4);

    cfg_.tempDbName = "bad name";
    try {
        SADataSource(cfg_).Connect();
        FAIL() << "a temporary database name that is no identifier was accepted";
    } catch (SAException& e) {
        EXPECT_NE(e.ErrText().find("bad database name: bad name"), std::string::npos);
    }
}

TEST_F(FilesTest, NameThatKeepsNothingOnDiskIsRefused) {
    for (const char* name : {"", ":memory:"}) {
        cfg_.database = name;
        try {
            SADataSource(cfg_).Connect();
            FAIL() << "opened \"" << name << "\"";
        } catch (SAException& e) {
            EXPECT_NE(e.ErrText().find("no database file"), std::string::npos) << e.ErrText();
        }
    }
}

TEST_F(FilesTest, CommitsAreFullySyncedUnlessNormalIsAsked) {
    const struct {
        const char* setting;
        long pragma;  // what PRAGMA synchronous answers
    } cases[] = {{"", 2}, {"FULL", 2}, {"full", 2}, {"NORMAL", 1}, {"Normal", 1}};
    cfg_.tempDbName = "kelt_tmpdb";
    for (const auto& c : cases) {
        cfg_.synchronous = c.setting;
        auto conn = SADataSource(cfg_).Connect();
        EXPECT_EQ(testsupport::queryLong(conn.get(), "PRAGMA synchronous"), c.pragma) << c.setting;
        EXPECT_EQ(testsupport::queryLong(conn.get(), "PRAGMA kelt_tmpdb.synchronous"), c.pragma)
            << c.setting;
    }
    cfg_.synchronous = "OFF";  // would lose committed alarms on a crash
    EXPECT_THROW(SADataSource(cfg_).Connect(), SAException);
}

}  // namespace
