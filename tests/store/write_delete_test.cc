// The deleters: range windows, key chunks, result rules, tries and pauses;
// the delete of a managed object's alarms and the link reset.
#include <climits>
#include <functional>

#include <fmcommon/CFdnManager.h>
#include <trace/TraceCapture.h>

#include "QNFMAlarmLogDeleter.h"
#include "QNFMAlarmLogLinkDeleter.h"
#include "QNFMAlarmLogMODel.h"
#include "store/write_test_support.h"

namespace {

using writetest::TABLE;
using writetest::WriteDbTest;

// Serves both to count the deletes and to pick the ones that shall fail, so it must match the
// deleters' text exactly, leading space included, and name the same table as TABLE.
const char* const DELETE = " delete from tbl_alm_log_1 where ";

std::set<long> keySet(long first, long count) {
    std::set<long> keys;
    for (long i = 0; i < count; ++i) keys.insert(first + i);
    return keys;
}

// Only the serial number is set, as deleteAlarms builds its condition from that alone. Repeated
// numbers stay repeated, which the case of a record given twice relies on.
std::list<Tolvfm::AlmRecord_t> recordsOf(const std::list<long>& csns) {
    std::list<Tolvfm::AlmRecord_t> records;
    for (long csn : csns) {
        records.emplace_back();
        records.back().setLogId(csn);
    }
    return records;
}

struct DeleterCase {
    const char* name;
    // Failures to set up before the call.
    std::function<void()> hooks;
    // The call; its answer (a result code, or rows for the range and condition deletes).
    std::function<long(QNFMAlarmLogDeleter&, long& count)> call;
    // The caller's counter is added to, not set: starting at 7, 202 deleted rows leave 209.
    long countBefore;
    long answer;
    // Rows really gone from the table, checked apart from the answer because a call can delete
    // rows and still answer a failure.
    long deleted;
    // Failed tries count as well: a chunk that fails twice and then goes through gives 3.
    int statements;
    // One pause follows every failed try, the fifth and last included. A try that gets no
    // connection pauses too, though it runs no statement.
    long pauses;
    long countAfter;
};

// The deletes fail this many times in a row with a deadlock; -1 makes every try fail.
void failDeletes(int times) {
    sqlaccess::testhooks::failStatement(DELETE, 1, 1205, "deadlock", times);
}

class DeleterTest : public WriteDbTest {
  protected:
    // What the stored rows offer: 1..500 in list identifiers of two rows each
    // (1001: 1 and 2, 1002: 3 and 4, ...), 600..602 in list identifiers of one
    // row each (7001..7003), and rows at the top of the serial numbers.
    static void storeDeleterRows() {
        std::vector<Row> rows;
        // Integer division pairs the rows: 1 and 2 give 1001, 3 and 4 give 1002, and 500 gives
        // 1250.
        for (long csn = 1; csn <= 500; ++csn) rows.push_back({csn, 1000 + (csn + 1) / 2, 0, 0});
        for (long csn = 600; csn <= 602; ++csn) rows.push_back({csn, 6401 + csn, 0, 0});
        // The lowest of these lies just below the range that starts at LONG_MAX - 250, so it must
        // survive that delete while the other four go.
        for (long csn : {LONG_MAX - 251, LONG_MAX - 250, LONG_MAX - 2, LONG_MAX - 1, LONG_MAX})
            rows.push_back({csn, 0, 0, 0});
        storeRows(rows);
    }
};

TEST_F(DeleterTest, EachWayOfDeletingAsOneTable) {
    // Windows span 200 serial numbers, so 1 to 450 takes three statements. The ranges at both ends
    // of long take two each and must finish without stepping past the limit. The answer is a
    // number of rows, so 0 can mean that nothing matched or that every try failed. The lambdas
    // capture by copy because they outlive the factory's parameters.
    auto range = [](long first, long last) {
        return [=](QNFMAlarmLogDeleter& d, long&) {
            return d.deleteAlarmByCsnRang(first, last, TABLE);
        };
    };
    // A statement takes up to 201 keys: 201 need one, 202 need two. Rows are compared with keys
    // over the whole call: all found is FMDB_SUCCESS, some FMDB_PARTLY_DONE, none FMDB_DB_FAIL. An
    // empty set is a success that runs nothing.
    auto seq = [](std::set<long> keys) {
        return [=](QNFMAlarmLogDeleter& d, long& count) {
            return d.deleteAlarmByCsnSeq(keys, TABLE, count);
        };
    };
    // Rows are compared with identifiers here, although one identifier may match several rows. Two
    // identifiers with two rows each delete 4 rows and answer FMDB_DB_FAIL; an identifier without
    // rows answers FMDB_PARTLY_DONE, unlike a missing serial number.
    auto listIds = [](std::set<long> ids) {
        return [=](QNFMAlarmLogDeleter& d, long&) { return d.deleteAlarmByListIdSeq(ids, TABLE); };
    };
    // Every record given is expected to delete a row, so the same one given twice deletes 1 of 2
    // and answers FMDB_PARTLY_DONE.
    auto records = [](std::list<long> csns) {
        return
            [=](QNFMAlarmLogDeleter& d, long&) { return d.deleteAlarms(recordsOf(csns), TABLE); };
    };
    // An empty or blank condition must run nothing, since it sets no limit on the rows. The lambda
    // is mutable so that its copy of the text is not const in the call.
    auto condition = [](std::string cond) {
        return
            [=](QNFMAlarmLogDeleter& d, long&) mutable { return d.deleteAlarmByCon(cond, TABLE); };
    };
    // 101 stored keys and 101 absent ones. In ascending order the first statement takes 1 to 101
    // with 1001 to 1100, and the second takes 1101 alone and deletes nothing; the call still
    // answers for both together.
    std::set<long> somePresent = keySet(1, 101);
    for (long k = 1001; k <= 1101; ++k) somePresent.insert(k);
    auto none = [] {};
    const DeleterCase cases[] = {
        // name, hooks, call, count before, answer, deleted, statements, pauses, count after
        {"range of 450", none, range(1, 450), 0, 450, 450, 3, 0, 0},
        {"range of one", none, range(5, 5), 0, 1, 1, 1, 0, 0},
        {"range upside down", none, range(10, 1), 0, 0, 0, 0, 0, 0},
        {"range to the largest long", none, range(LONG_MAX - 250, LONG_MAX), 0, 4, 4, 2, 0, 0},
        {"range from the smallest long", none, range(LONG_MIN, LONG_MIN + 250), 0, 0, 0, 2, 0, 0},
        {"no keys", none, seq({}), 0, FMDB_SUCCESS, 0, 0, 0, 0},
        {"201 keys, all present", none, seq(keySet(1, 201)), 0, FMDB_SUCCESS, 201, 1, 0, 201},
        {"202 keys, all present, count at 7", none, seq(keySet(1, 202)), 7, FMDB_SUCCESS, 202, 2, 0,
         209},
        {"202 keys, some present", none, seq(somePresent), 0, FMDB_PARTLY_DONE, 101, 2, 0, 101},
        {"202 keys, none present, count at 7", none, seq(keySet(5001, 202)), 7, FMDB_DB_FAIL, 0, 2,
         0, 7},
        {"list ids matching more rows", none, listIds({1001, 1002}), 0, FMDB_DB_FAIL, 4, 1, 0, 0},
        {"list ids matching none", none, listIds({9001}), 0, FMDB_PARTLY_DONE, 0, 1, 0, 0},
        {"list ids one row each", none, listIds({7001, 7002, 7003}), 0, FMDB_SUCCESS, 3, 1, 0, 0},
        {"202 records", none, records(csnRange(1, 202)), 0, FMDB_SUCCESS, 202, 2, 0, 0},
        {"a record given twice", none, records({600, 600}), 0, FMDB_PARTLY_DONE, 1, 1, 0, 0},
        {"condition", none, condition(" Csn between 10 and 12 "), 0, 3, 3, 1, 0, 0},
        {"empty condition", none, condition(""), 0, 0, 0, 0, 0, 0},
        {"blank condition", none, condition("   "), 0, 0, 0, 0, 0, 0},
        {"statement failing twice", [] { failDeletes(2); }, seq(keySet(1, 201)), 0, FMDB_SUCCESS,
         201, 3, 2, 201},
        {"statement failing five times", [] { failDeletes(5); }, seq(keySet(1, 201)), 0,
         FMDB_DB_FAIL, 0, 5, 5, 0},
        {"range, every try failing", [] { failDeletes(-1); }, range(1, 10), 0, 0, 0, 5, 5, 0},
        {"no connection",
         [] { sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection); },
         seq(keySet(1, 2)), 3, FMDB_DB_FAIL, 0, 0, 5, 3},
        {"no connection for a range",
         [] { sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection); },
         range(1, 10), 0, 0, 0, 0, 5, 0},
    };
    for (const DeleterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same rows, whatever the one before deleted.
        exec(std::string("delete from ") + TABLE);
        storeDeleterRows();
        const long before = rowsWhere();
        // Recording and the failures start only after the rows are stored; earlier, the set-up
        // would be counted or would fail itself.
        recordStatements();
        c.hooks();
        sleeper_.clear();
        // The number of guards taken keeps running over the cases, so only the difference belongs
        // to this call.
        const long guards = guardsTaken();
        QNFMAlarmLogDeleter deleter;
        long count = c.countBefore;
        EXPECT_EQ(c.call(deleter, count), c.answer);
        // Taken before the reset. The reset must in turn come before the rows are counted, because
        // that needs a connection which some cases deny.
        const int run = statements(DELETE);
        sqlaccess::testhooks::reset();
        EXPECT_EQ(before - rowsWhere(), c.deleted);
        EXPECT_EQ(run, c.statements);
        // The table guard is taken anew for every statement, retries included, and not once for
        // the whole call. With no connection it is not taken at all, so the connection comes
        // first.
        EXPECT_EQ(guardsTaken() - guards, c.statements);
        expectPauses(c.pauses);
        EXPECT_EQ(count, c.countAfter);
        // Holds after failures too: a guard left behind would keep other writers off the table.
        EXPECT_FALSE(QNFMTableOperationGuard::isHeld(TABLE));
    }
}

TEST_F(DeleterTest, StatementTextsOfTheWindowsAndChunks) {
    storeDeleterRows();
    recordStatements();
    QNFMAlarmLogDeleter d;
    EXPECT_EQ(d.deleteAlarmByCsnRang(1, 450, TABLE), 450);
    long count = 0;
    EXPECT_EQ(d.deleteAlarmByCsnSeq({600, 601}, TABLE, count), FMDB_SUCCESS);
    EXPECT_EQ(d.deleteAlarmByListIdSeq({7003}, TABLE), FMDB_SUCCESS);
    EXPECT_EQ(d.deleteAlarms(recordsOf({451, 452}), TABLE), FMDB_SUCCESS);
    EXPECT_EQ(d.deleteAlarmByCsnRang(LONG_MAX - 250, LONG_MAX, TABLE), 4);
    const std::string head = DELETE;
    // The whole recording is compared, so order counts and no further statement may run. Windows
    // include both ends, and the next starts one higher: the last range is cut into 200 numbers
    // and the remaining 51. A single list identifier is written with "=" instead of "in".
    const std::vector<std::string> expected = {
        head + " Csn >= 1 and Csn <= 200 ",
        head + " Csn >= 201 and Csn <= 400 ",
        head + " Csn >= 401 and Csn <= 450 ",
        head + " Csn in (600,601)",
        head + " ListID = 7003 ",
        head + " Csn = 451  or  Csn = 452 ",
        head + " Csn >= 9223372036854775557 and Csn <= 9223372036854775756 ",
        head + " Csn >= 9223372036854775757 and Csn <= 9223372036854775807 ",
    };
    EXPECT_EQ(sqlaccess::testhooks::recordedStatements(), expected);
    EXPECT_EQ(rowsWhere(), 49);  // 453..500 and LONG_MAX - 251
    // This is the window size of the range delete; the key chunks hold one more.
    EXPECT_EQ(QNFMAlarmLogDeleter::DEL_DUMPED_ALARM_COUNT_PERTIME, 200);
}

TEST_F(DeleterTest, FailedTriesAreTracedAndCountAsNoRows) {
    storeDeleterRows();
    Tolvcommon::ScopedTraceCapture cap({3, 5});
    failDeletes(1);
    long count = 0;
    EXPECT_EQ(QNFMAlarmLogDeleter().deleteAlarmByCsnSeq({1, 2}, TABLE, count), FMDB_SUCCESS);
    EXPECT_TRUE(cap->hasExact(
        "deleteAlarmByCon_impl failed, sql: delete from tbl_alm_log_1 where  Csn in (1,2)", 5));
    EXPECT_TRUE(cap->hasExact("deleteAlarmByCon_impl: database error 1205: deadlock", 5));
    EXPECT_EQ(cap->count("deleteAlarmByCsnSeq", 3), 1);  // the timer
    // Drops the first call's traces so that the count below belongs to the second call alone.
    cap->clear();
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    // The guard's code is not taken for rows deleted.
    EXPECT_EQ(QNFMAlarmLogDeleter().deleteAlarmByCsnRang(3, 4, TABLE), 0);
    // One trace for each of the five tries. Rows 3 and 4 are stored, so the answer 0 comes from
    // the missing connection.
    EXPECT_EQ(cap->count("Get database connection fail!", 5), 5);
}

class ModelDeleteTest : public WriteDbTest {
  protected:
    // 250 alarms of one element, more than one read block or key chunk holds, and 50 of another:
    // 300 rows in all.
    void SetUp() override {
        WriteDbTest::SetUp();
        Tolvfm::CFdnManager* fdns = Tolvfm::CFdnManager::instance();
        std::vector<Row> rows;
        for (long csn = 1; csn <= 250; ++csn) rows.push_back({csn, 0, fdns->GetIntFdn("NE=1"), 0});
        for (long csn = 301; csn <= 350; ++csn)
            rows.push_back({csn, 0, fdns->GetIntFdn("NE=2"), 0});
        storeRows(rows);
    }
};

TEST_F(ModelDeleteTest, DeletesOnlyTheElementsAlarms) {
    recordStatements();
    QNFMAlarmLogMODel model;
    // Number 305 belongs to the other element but goes as well, because the set is both input and
    // output: the numbers found are added to it. That makes 251 keys, two statements, and 49 of
    // the 300 rows left.
    std::set<long> csns = {305};  // the caller's own, deleted with them
    EXPECT_EQ(model.deleteAlamrByMO("NE=1", csns, TABLE), FMDB_SUCCESS);
    EXPECT_EQ(csns.size(), 251u);
    EXPECT_EQ(model.getBaseTableName(), Tolvfmdb::TBL_ALM_LOG);
    EXPECT_EQ(statements(DELETE), 2);
    EXPECT_EQ(rowsWhere(), 49);
    EXPECT_EQ(rowsWhere("Csn between 301 and 350"), 49);
    EXPECT_EQ(pool()->idle(), pool()->size());
}

// An element without alarms is a success, not a failure: the read runs once and the empty set
// leads to no delete.
TEST_F(ModelDeleteTest, NothingToDeleteRunsNoDelete) {
    recordStatements();
    std::set<long> csns;
    EXPECT_EQ(QNFMAlarmLogMODel().deleteAlamrByMO("NE=9", csns, TABLE), FMDB_SUCCESS);
    EXPECT_TRUE(csns.empty());
    EXPECT_EQ(statements(DELETE), 0);
    EXPECT_EQ(statements("select tbl_alm_log_1.Csn from tbl_alm_log_1 "), 1);
    EXPECT_EQ(rowsWhere(), 300);
}

TEST_F(ModelDeleteTest, FailedReadOrNoConnectionDeletesNothing) {
    // A rotated-log name over the table whose rows fail after serial number
    // 230: the first block of 200 is read, the second fetch fails.
    const std::string failing = "tbl_alm_log_failing";
    // The smallest 64-bit integer has no positive counterpart, so abs() raises an error for such a
    // row instead of just leaving it out.
    exec("create view " + failing + " as select * from " + TABLE +
         " where (case when Csn > 230 then abs(-9223372036854775807 - 1) else 1 end) = 1");
    // The first failure is matched on "Csn from ", which is part of the read and not of a delete.
    // A missing connection has its own result code.
    struct Case {
        const char* name;
        std::function<void()> hooks;
        std::string table;
        long result;
    } cases[] = {
        {"failed read",
         [] { sqlaccess::testhooks::failStatement("Csn from ", 1, 1205, "deadlock"); }, TABLE,
         FMDB_DB_FAIL},
        {"fetch failing mid-walk", [] {}, failing, FMDB_DB_FAIL},
        {"no connection",
         [] { sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection); },
         TABLE, FMDB_NO_CONNECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordStatements();
        c.hooks();
        std::set<long> csns = {1};
        EXPECT_EQ(QNFMAlarmLogMODel().deleteAlamrByMO("NE=1", csns, c.table), c.result);
        // Matched without a table name, since one case works on the view.
        EXPECT_EQ(statements(" delete from "), 0);
        sqlaccess::testhooks::reset();
        // The caller's set must come back as it was: numbers read before the failure would
        // otherwise look like a complete list.
        EXPECT_EQ(csns, std::set<long>{1});
        EXPECT_EQ(rowsWhere(), 300);
    }
}

class ModelDeleteOnPoolOfOneTest : public WriteDbTest {
  protected:
    ModelDeleteOnPoolOfOneTest() : WriteDbTest(1) {}
};

// The element's FDN is numbered while no connection is held, so the only
// connection of the pool is free for that if numbering needs one; the pool
// is opened again so that nothing cached for the old one is reused.
TEST_F(ModelDeleteOnPoolOfOneTest, DeletesWithTheOnlyConnection) {
    const long ne = Tolvfm::CFdnManager::instance()->GetIntFdn("NE=pool of one");
    // The third row has another element's identifier and must be left.
    storeRows({{1, 0, ne, 0}, {2, 0, ne, 0}, {3, 0, ne + 1, 0}});
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    ASSERT_EQ(Tolvfmdb::CDBMaintain::instance()->Init(1), FMDB_SUCCESS);
    // With a second connection the test would pass without showing anything.
    ASSERT_EQ(pool()->size(), 1);
    std::set<long> csns;
    EXPECT_EQ(QNFMAlarmLogMODel().deleteAlamrByMO("NE=pool of one", csns, TABLE), FMDB_SUCCESS);
    EXPECT_EQ(csns, (std::set<long>{1, 2}));
    EXPECT_EQ(rowsWhere(), 1);
    // No pause means no try had to be repeated: the read and the delete each found the only
    // connection free.
    expectPauses(0);
}

class LinkDeleteTest : public WriteDbTest {
  protected:
    void SetUp() override {
        WriteDbTest::SetUp();
        Tolvfm::CFdnManager* fdns = Tolvfm::CFdnManager::instance();
        std::vector<Row> rows;
        for (long csn = 1; csn <= 30; ++csn) {
            // Ten rows for each of the three links.
            rows.push_back({csn, 0, 0, fdns->GetIntFdn("Link=" + std::to_string(csn % 3))});
        }
        storeRows(rows);
    }
    static long linkId(const std::string& fdn) {
        return Tolvfm::CFdnManager::instance()->GetIntFdn(fdn);
    }
};

TEST_F(LinkDeleteTest, ResetsOnlyTheGivenLinks) {
    recordStatements();
    const long guards = guardsTaken();
    EXPECT_EQ(QNFMAlarmLogLinkDeleter("links").deleteLink({"Link=0", "Link=2"}, TABLE),
              FMDB_SUCCESS);
    // Both links are reset under one guard, in one statement.
    EXPECT_EQ(guardsTaken() - guards, 1);
    // The identifiers are listed in ascending order, and which link has the smaller one depends on
    // the order of numbering.
    const long a = std::min(linkId("Link=0"), linkId("Link=2"));
    const long b = std::max(linkId("Link=0"), linkId("Link=2"));
    // Besides the FDN map's own look at its table, one statement.
    std::vector<std::string> onAlarms;
    for (const std::string& sql : sqlaccess::testhooks::recordedStatements()) {
        if (sql.find("tbl_fdn_mgr") == std::string::npos)
            onAlarms.push_back(sql);
    }
    EXPECT_EQ(onAlarms,
              std::vector<std::string>{
                  "update tbl_alm_log_1 set LinkFDNId = :v1, LinkType = :v2 where LinkFDNId in (" +
                  std::to_string(a) + "," + std::to_string(b) + ")"});
    // Two links of ten rows are reset; the third link's rows keep both columns.
    EXPECT_EQ(rowsWhere("LinkFDNId = -1 and LinkType = -1"), 20);
    EXPECT_EQ(rowsWhere("LinkFDNId = " + std::to_string(linkId("Link=1")) + " and LinkType = 5"),
              10);
}

TEST_F(LinkDeleteTest, EmptySetNoConnectionAndFailedStatement) {
    Tolvcommon::ScopedTraceCapture cap({5});
    // Set before the first call, so that the empty set's success shows it never reached the pool.
    sqlaccess::testhooks::setPoolMode(sqlaccess::testhooks::PoolMode::NoConnection);
    QNFMAlarmLogLinkDeleter deleter("links");
    // No connection is asked for an empty set.
    EXPECT_EQ(deleter.deleteLink({}, TABLE), FMDB_SUCCESS);
    EXPECT_TRUE(cap->hasExact("QNFMAlarmLogLinkDeleter::deleteLink:fdnset is empty.", 5));
    EXPECT_FALSE(cap->contains("Get database connection fail!"));
    EXPECT_EQ(deleter.deleteLink({"Link=1"}, TABLE), FMDB_NO_CONNECTION);
    // Gives the connections back; otherwise the next call would fail for want of one and never
    // reach the statement.
    sqlaccess::testhooks::reset();
    sqlaccess::testhooks::failStatement("set LinkFDNId", 1, 1205, "deadlock");
    EXPECT_EQ(deleter.deleteLink({"Link=1"}, TABLE), FMDB_DB_FAIL);
    EXPECT_TRUE(cap->contains("QNFMAlarmLogLinkDeleter::deleteLink: database error 1205"));
    // Neither failed call changed a row.
    EXPECT_EQ(rowsWhere("LinkType = 5"), 30);
}

}  // namespace
