// Shut-down closes every connection of the pool, so that the database file
// alone holds what was committed: a copy of it without its log is whole.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "fmcommon/CFdnManager.h"
#include "support/SqlQueries.h"

namespace {

// Copies the database file alone (no -wal, no -shm) and counts the rows of
// the table in the copy; -1 when the copy has no such table.
long rowsInCopyOfTheFileAlone(const std::string& file, const std::string& table) {
    const std::string copy = file + ".copy";
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    long rows = -1;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        std::string sql = "select count(*) from " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            rows = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    std::filesystem::remove(copy);
    return rows;
}

// What is kept beside a SQLite database file.
class ShutdownTest : public ::testing::Test {
  protected:
    void SetUp() override { SQLITE_ONLY(); }
    void store(long rows) {
        db_.exec("create table tbl_kept (Csn INTEGER primary key, Memo VARCHAR(20))");
        for (long i = 1; i <= rows; ++i)
            db_.exec("insert into tbl_kept values (" + std::to_string(i) + ", 'x')");
    }
    TempDatabase db_{3};
};

TEST_F(ShutdownTest, DatabaseFileAloneHoldsTheDataAfterShutdown) {
    store(20);
    EXPECT_EQ(rowsInCopyOfTheFileAlone(db_.file(), "tbl_kept"), -1);  // still in the log
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    EXPECT_EQ(rowsInCopyOfTheFileAlone(db_.file(), "tbl_kept"), 20);
    EXPECT_NE(access((db_.file() + "-wal").c_str(), F_OK), 0);
    // The next call opens the pool again and finds everything.
    EXPECT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), FMDB_SUCCESS);
    EXPECT_EQ(db_.queryLong("select count(*) from tbl_kept"), 20);
}

TEST_F(ShutdownTest, FdnMapsOwnConnectionIsClosedFirst) {
    store(3);
    // Numbered on the map's connection outside the pool, after the rows above.
    const long id = Tolvfm::CFdnManager::instance()->GetIntFdn("NE=kept");
    ASSERT_GT(id, 0);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    EXPECT_EQ(rowsInCopyOfTheFileAlone(db_.file(), "tbl_fdn_mgr"), 1);
    EXPECT_EQ(rowsInCopyOfTheFileAlone(db_.file(), "tbl_kept"), 3);
    // The log goes only with the file's last connection.
    EXPECT_NE(access((db_.file() + "-wal").c_str(), F_OK), 0);
    // The next pool's map opens a connection of its own again.
    EXPECT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), FMDB_SUCCESS);
    EXPECT_EQ(Tolvfm::CFdnManager::instance()->GetStrFdn(id), "NE=kept");
}

TEST_F(ShutdownTest, ConnectionLentAtShutdownIsClosedWhenItComesBack) {
    store(5);
    SAPooledConnection lent = db_.pool()->getConn(std::chrono::milliseconds(1000));
    ASSERT_NE(lent.ptr(), nullptr);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    // Its holder may still finish its work.
    testsupport::execSql(lent.ptr(), "insert into tbl_kept values (6, 'late')");
    lent.release();
    EXPECT_EQ(rowsInCopyOfTheFileAlone(db_.file(), "tbl_kept"), 6);
}

TEST_F(ShutdownTest, LogIsWrittenBackWhileAnotherProgramHasTheFileOpen) {
    store(10);
    // Another process (here: another connection) keeps the database open, so
    // closing the pool's connections is not the last close of the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db_.file().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "select count(*) from tbl_kept", nullptr, nullptr, nullptr),
              SQLITE_OK);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    EXPECT_EQ(rowsInCopyOfTheFileAlone(db_.file(), "tbl_kept"), 10);
    sqlite3_close(other);
}

TEST_F(ShutdownTest, ReaderStatementLeftOpenDoesNotKeepTheLog) {
    store(7);
    {
        // A command whose statement outlives the pool (a reader not yet deleted).
        SAPooledConnection lent = db_.pool()->getConn(std::chrono::milliseconds(1000));
        auto cmd = std::make_unique<SACommand>(lent.ptr(), "select Csn from tbl_kept");
        cmd->Execute();
        lent.release();
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        EXPECT_EQ(rowsInCopyOfTheFileAlone(db_.file(), "tbl_kept"), 7);
    }
}

}  // namespace
