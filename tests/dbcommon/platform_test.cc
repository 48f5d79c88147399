// Settings, trace client, pauses and clock, text utilities, pool initialisation,
// thread limits, table guards and the identifier seed rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"
#include "utils/CommonUtils.h"
#include "utils/OSUtils.h"

namespace {

using TolvSetting::Setting;

// A value set from code covers the file's value of the same key, and removing it uncovers the
// file's value again. The test walks through both layers and then through the default, which
// answers when neither layer holds a usable value.
TEST(SettingTest, FileValuesCodeValuesAndDefaults) {
    namespace keys = TolvSetting::keys;
    char path[] = "/tmp/alarmdb_settings_XXXXXX";
    // mkstemp creates the file and leaves it open. The descriptor is closed at once, because the
    // stream below opens the file again by its path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path);
        // The first key has a blank before it and its value a blank at the end. Both are trimmed,
        // while the blanks inside the value stay. The line without an equals sign does not make
        // loadFile fail.
        out << "# comment\n " << keys::DB_NAME << " = text with blanks \n"
            << keys::DB_POOL_TIMEOUT << "=4294967296\n"
            << keys::DB_THREAD_LIMIT << "=12x\nnoequals\n";
    }
    Setting* s = Setting::instance();
    ASSERT_EQ(s->loadFile(path), 0);
    std::string text = "untouched";
    EXPECT_EQ(s->getParamValue(keys::DB_NAME, text), 0);
    EXPECT_EQ(text, "text with blanks");
    long n = 0;
    EXPECT_EQ(s->getParamValue(keys::DB_POOL_TIMEOUT, n), 0);
    // 4294967296 is 2 to the power 32, so a value cut to 32 bits on its way would arrive as 0.
    EXPECT_EQ(n, 4294967296L);
    // "12x" begins with digits but is refused as a whole, not read as 12. getParamValue reports
    // this with -1, and getLong answers the fallback it is given.
    EXPECT_EQ(s->getParamValue(keys::DB_THREAD_LIMIT, n), -1);
    EXPECT_EQ(s->getLong(keys::DB_THREAD_LIMIT, 3), 3);
    // Set again before the failing read, so that the check after it shows a missing key leaves the
    // caller's variable as it was.
    text = "untouched";
    EXPECT_EQ(s->getParamValue(keys::TMPDB_NAME, text), -1);
    EXPECT_EQ(text, "untouched");
    s->setParamValue(keys::DB_NAME, "from code");
    EXPECT_EQ(s->getString(keys::DB_NAME, ""), "from code");
    s->removeParamValue(keys::DB_NAME);
    EXPECT_EQ(s->getString(keys::DB_NAME, ""), "text with blanks");
    s->reload();  // ALARMDB_SETTINGS is empty under ctest: no file values
    EXPECT_EQ(s->getParamValue(keys::DB_NAME, text), -1);
    EXPECT_EQ(s->loadFile("/nonexistent/settings"), -1);
    std::remove(path);
}

// The cached object lives through the whole test, so each kind of change (set, overwrite, remove,
// clear all) has to reach a value that has already been read. 7 is its default and comes back
// whenever no value is set.
TEST(SettingTest, CachedValueFollowsEveryKindOfChange) {
    Setting* s = Setting::instance();
    TolvSetting::CachedSettingInt cached("/tolv/cached", 7);
    EXPECT_EQ(cached.get(), 7);
    s->setParamValue("/tolv/cached", 3L);
    EXPECT_EQ(cached.get(), 3);
    EXPECT_EQ(cached.get(), 3);
    s->setParamValue("/tolv/cached", 1L << 40);  // clamped to the int range
    EXPECT_EQ(cached.get(), 2147483647);
    s->setParamValue("/tolv/cached", -5L);
    EXPECT_EQ(cached.get(), -5);
    s->removeParamValue("/tolv/cached");
    EXPECT_EQ(cached.get(), 7);
    s->setParamValue("/tolv/cached", 9L);
    s->clearCodeValues();
    EXPECT_EQ(cached.get(), 7);
}

// Module 16 gets a list, module 17 every level and module 18 no setting, so the three differ only
// by their settings. A new setting is put to use by reloadSettings.
TEST(TraceClientTest, LevelsPerModuleFromSettings) {
    Setting* s = Setting::instance();
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    s->setParamValue(std::string(TolvSetting::keys::TRACE_LEVELS_PREFIX) + "16", "2,3");
    s->setParamValue(std::string(TolvSetting::keys::TRACE_LEVELS_PREFIX) + "17", "all");
    tc->reloadSettings();
    EXPECT_TRUE(tc->checkValid(2, 16));
    EXPECT_TRUE(tc->checkValid(3, 16));
    EXPECT_FALSE(tc->checkValid(5, 16));
    EXPECT_TRUE(tc->checkValid(1, 17));
    EXPECT_TRUE(tc->checkValid(5, 18));  // default: failures only
    EXPECT_FALSE(tc->checkValid(2, 18));
    // A level below the valid range is answered with false.
    EXPECT_FALSE(tc->checkValid(-1, 16));
    // The trace client is shared by the whole process, so the levels are taken back here. The two
    // checks that follow show module 16 at its default again: level 5 on, level 2 off.
    s->clearCodeValues();
    tc->reloadSettings();
    EXPECT_TRUE(tc->checkValid(5, 16));
    EXPECT_FALSE(tc->checkValid(2, 16));
}

TEST(TraceClientTest, WritesToTheFileFromSettingsAndLongBodiesWhole) {
    char path[] = "/tmp/alarmdb_trace_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Setting::instance()->setParamValue(TolvSetting::keys::TRACE_FILE, path);
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    tc->reloadSettings();
    // 3000 characters make a body cut at a fixed buffer size visible, since the text after them
    // would be missing. The number at the end, 2 to the power 40, shows that a full long is
    // printed.
    std::string longText(3000, 'x');
    tc->trace(5, 16, tc->setBody("long %s end %ld", longText.c_str(), 1L << 40));
    // The client is moved off the file before the file is read and removed.
    Setting::instance()->clearCodeValues();
    tc->reloadSettings();
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // The text is searched for within the line, so whatever precedes the level and module is left
    // open. L5 and M16 are the two numbers passed to trace.
    EXPECT_NE(line.find(" L5 M16 long " + longText + " end 1099511627776"), std::string::npos);
    std::remove(path);
}

// Four threads write 250 lines each, so one lost line gives fewer than 1000. Level 3 is off by
// default, so the full count also shows that the capture switches on the level it is given.
TEST(TraceClientTest, ConcurrentTracesAreAllCaptured) {
    Tolvcommon::ScopedTraceCapture cap({3});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
            for (int i = 0; i < 250; ++i) {
                if (tc->checkValid(3, 16))
                    tc->trace(3, 16, tc->setBody("t%d i%d", t, i));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(cap->lines().size(), 1000u);
}

TEST(UtilsTest, RecordingSleeperDoesNotWait) {
    // While this object lives, Sleep notes the requested time and returns at once.
    TolvCommonUtils::ScopedRecordingSleeper sleeper;
    FILETIME before, after;
    GetSystemTimeAsFileTime(&before);
    Sleep(1000);
    Sleep(1000);
    Sleep(5);
    GetSystemTimeAsFileTime(&after);
    EXPECT_EQ(sleeper.pauses(), (std::vector<unsigned long>{1000, 1000, 5}));
    long elapsed = TolvCommonUtils::fileTimeDiffMs(before, after);
    EXPECT_GE(elapsed, 0);
    // The limit lies below the shortest long pause: had even one of the 1000 ms pauses been real,
    // the test would fail.
    EXPECT_LT(elapsed, 900);
}

// A FILETIME counts steps of 100 nanoseconds, 10000000 to the second. The two seconds of tolerance
// cover the time between the two clock readings and the whole seconds they are cut to.
TEST(UtilsTest, FileTimeCountsFromSixteenHundredOne) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // Seconds since 1601 minus the seconds from 1601 to 1970 is the Unix time.
    long unixSeconds =
        static_cast<long>(TolvCommonUtils::fileTimeTicks(ft) / 10000000 - 11644473600L);
    EXPECT_NEAR(static_cast<double>(unixSeconds), static_cast<double>(std::time(nullptr)), 2.0);
    // The first member is the low word. From a to the next full low word there are 16 ticks, and b
    // lies 0x2700 = 9984 ticks beyond it: together 10000 ticks, which is 1 ms. Comparing the low
    // words alone would give a wrong difference.
    FILETIME a{0xfffffff0u, 1}, b{0x00002700u, 2};  // across the low-word carry
    EXPECT_EQ(TolvCommonUtils::fileTimeDiffMs(a, b), 1);
    EXPECT_EQ(TolvCommonUtils::fileTimeDiffMs(b, a), -1);
}

TEST(UtilsTest, EscapeAndTrim) {
    EXPECT_EQ(TolvCommonUtils::getEscapeString(), " escape '\\'");
    // The backslash is doubled as well, because it is the escape character itself; left single, it
    // would act on the character after it.
    EXPECT_EQ(TolvCommonUtils::escapeLikePattern("a%b_c\\d"), "a\\%b\\_c\\\\d");
    EXPECT_EQ(TolvCommonUtils::escapeQuotes("it's"), "it''s");
    // Characters are taken from both ends only, so the blank inside "a b" stays. A text made up of
    // nothing but such characters becomes empty, and an empty character set removes nothing.
    const struct {
        const char* in;
        const char* chars;
        const char* out;
    } cases[] = {{"  a b  ", " ", "a b"}, {"   ", " ", ""},         {"", " ", ""},
                 {"xxaxx", "x", "a"},     {"\t a\n", " \t\n", "a"}, {"abc", "", "abc"}};
    for (const auto& c : cases) EXPECT_EQ(Tolvfm::FMTrim(c.in, c.chars), c.out) << c.in;
}

TEST(DBMaintainTest, InitIsIdempotentAndSafeOnManyThreads) {
    TempDatabase db(3);
    Tolvfmdb::CDBMaintain* m = Tolvfmdb::CDBMaintain::instance();
    // The pool opened by TempDatabase is closed first, so that the eight threads compete for a
    // real first opening.
    m->Shutdown();
    std::vector<std::thread> threads;
    std::vector<long> results(8, 0);
    std::vector<SAConnectionPool*> pools(8, nullptr);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread writes only its own element of vectors that already have their full
            // size, so the results need no lock.
            results[t] = m->Init(5);
            pools[t] = m->GetDBPool();
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(results[t], FMDB_SUCCESS);
        EXPECT_EQ(pools[t], pools[0]);
    }
    ASSERT_NE(pools[0], nullptr);
    // 3 is the pool size passed to TempDatabase above; the 2000 checked below is its default
    // time-out.
    EXPECT_EQ(pools[0]->size(), 3);
    EXPECT_EQ(m->Init(1), FMDB_SUCCESS);
    EXPECT_EQ(m->GetDBPool(), pools[0]);
    ASSERT_NE(m->GetDatabaseRef(), nullptr);
    EXPECT_EQ(m->GetDatabaseRef()->GetDBName(), "alarmdb");
    EXPECT_EQ(m->getConnPoolTimeOut(), 2000);
    EXPECT_EQ(m->getDBType(), 1);
}

// Three attempts give two pauses of 1000 ms, one between each pair and none after the last. Each
// attempt leaves its own trace, hence the counts of 3.
TEST(DBMaintainTest, FailedInitRetriesWithPausesAndLeavesNoPool) {
    TempDatabase db(1);
    Tolvfmdb::CDBMaintain* m = Tolvfmdb::CDBMaintain::instance();
    m->Shutdown();
    // The target of the trace and the engine's own reason.
    std::string target = "/nonexistent/dir/x.db", reason = "unable to open";
    if (testsupport::onPostgres()) {
        target = testsupport::pgConninfo("missing_database");
        reason = "database \"missing_database\" does not exist";
        Setting::instance()->setParamValue(TolvSetting::keys::DB_CONNINFO, target);
    }
    Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, "/nonexistent/dir/x.db");
    Tolvcommon::ScopedTraceCapture cap({5});
    TolvCommonUtils::ScopedRecordingSleeper sleeper;
    EXPECT_EQ(m->Init(3), FMDB_DB_FAIL);
    EXPECT_EQ(m->GetDBPool(), nullptr);
    EXPECT_EQ(m->GetDatabaseRef(), nullptr);
    EXPECT_EQ(sleeper.pauses(), (std::vector<unsigned long>{1000, 1000}));
    EXPECT_EQ(cap->count("CDBMaintain::Init, open ", 5), 3);
    EXPECT_EQ(cap->count(reason, 5), 3);
    if (!testsupport::onPostgres()) {
        EXPECT_EQ(cap->count("CDBMaintain::Init, open " + target + " fail", 5), 3);
    }
    // The settings name a usable database again, so the failure that follows comes from the hook
    // alone. Once the hook is reset, the same call succeeds.
    Tolvfmdb::testhooks::setInitResult(FMDB_DB_FAIL);
    testsupport::useDatabase(db.file());
    EXPECT_EQ(m->Init(1), FMDB_DB_FAIL);
    Tolvfmdb::testhooks::reset();
    EXPECT_EQ(m->Init(1), FMDB_SUCCESS);
}

// Runs `threads` calls through one site at once; answers the most that were
// inside together.
int mostInsideAtOnce(const char* file, int line, int threads) {
    std::atomic<int> inside{0}, most{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&] {
            // Declared first in the thread, so it is destroyed last, after the count has gone
            // down. A thread let in next therefore cannot be counted together with one that is
            // leaving.
            Tolvfmdb::CFMThreadLimitSingle limit(file, line);
            int now = ++inside;
            int prev = most.load();
            // Raises the maximum without a lock. A failed exchange loads the current maximum into
            // prev: with now = 3, if another thread has just stored 4, prev becomes 4 and the loop
            // ends.
            while (now > prev && !most.compare_exchange_weak(prev, now)) {
            }
            // Keeps each thread inside long enough for the others to overlap with it.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            --inside;
        });
    }
    for (auto& th : running) th.join();
    return most.load();
}

TEST(GuardsTest, ThreadLimitCapsConcurrentCallsPerSite) {
    Setting::instance()->setParamValue(TolvSetting::keys::DB_THREAD_LIMIT, 2L);
    int most = mostInsideAtOnce("site.cc", 42, 6);
    Setting::instance()->clearCodeValues();
    // The upper bound is the rule under test. The lower one asks only for 1, since the scheduler
    // need not let two threads overlap.
    EXPECT_LE(most, 2);
    EXPECT_GE(most, 1);
    EXPECT_EQ(Tolvfmdb::CFMThreadLimitSingle::activeCount("site.cc", 42), 0);
    {
        Tolvfmdb::CFMThreadLimitSingle a("site.cc", 43);
        Tolvfmdb::CFMThreadLimitSingle b("site.cc", 43);
        EXPECT_EQ(Tolvfmdb::CFMThreadLimitSingle::activeCount("site.cc", 43), 2);
    }
}

// The array and the string hold equal text at different addresses. Were sites told apart by
// pointer, each would count 1 and a cap would apply to each copy separately.
TEST(GuardsTest, ThreadLimitSiteIsItsTextNotTheAddressOfTheText) {
    // Two copies of one file name (as two translation units may hold).
    const char one[] = "copied.cc";
    const std::string two = "copied.cc";
    Tolvfmdb::CFMThreadLimitSingle a(one, 9);
    Tolvfmdb::CFMThreadLimitSingle b(two.c_str(), 9);
    // The same file with another line is a site of its own.
    Tolvfmdb::CFMThreadLimitSingle other(one, 10);
    EXPECT_EQ(Tolvfmdb::CFMThreadLimitSingle::activeCount("copied.cc", 9), 2);
    EXPECT_EQ(Tolvfmdb::CFMThreadLimitSingle::activeCount(one, 10), 1);
    EXPECT_EQ(Tolvfmdb::CFMThreadLimitSingle::activeCount("never.cc", 1), 0);
}

// The first call runs without a cap. A limit remembered from that call would let several of the
// four later threads in together, and the maximum would exceed 1.
TEST(GuardsTest, ThreadLimitSeesACapSetAfterItsSiteWasUsed) {
    mostInsideAtOnce("capped.cc", 5, 1);  // the site and the uncapped setting are known now
    Setting::instance()->setParamValue(TolvSetting::keys::DB_THREAD_LIMIT, 1L);
    int most = mostInsideAtOnce("capped.cc", 5, 4);
    Setting::instance()->clearCodeValues();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(Tolvfmdb::CFMThreadLimitSingle::activeCount("capped.cc", 5), 0);
}

// The counter is a plain long, so increments could be lost if two threads were inside at once.
// Half of the threads spell the table in capitals; were that a different guard, the halves would
// not exclude each other.
TEST(GuardsTest, TableGuardSerialisesOneTableWhateverTheCase) {
    long counter = 0;  // unguarded except by the table guard
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                QNFMTableOperationGuard g(t % 2 ? "TBL_CUR_ALM_G" : "tbl_cur_alm_g");
                ++counter;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 4000);
    EXPECT_EQ(QNFMTableOperationGuard::takenCount("tbl_cur_alm_g"), 4000);
    EXPECT_FALSE(QNFMTableOperationGuard::isHeld("tbl_cur_alm_g"));
    QNFMTableOperationGuard other("tbl_other_g");  // another table is not blocked
    QNFMTableOperationGuard g("tbl_cur_alm_g");
    // A third spelling, used by none of the threads, finds the guard held by the line above.
    EXPECT_TRUE(QNFMTableOperationGuard::isHeld("Tbl_Cur_Alm_G"));
}

TEST(ServiceFlagTest, StoppingIsOne) {
    Tolvfmdb::testhooks::setServiceStopping(true);
    EXPECT_EQ(Tolvfm::CFMServiceFlag::instance()->getServiceStatus(), 1);
    Tolvfmdb::testhooks::reset();
    EXPECT_EQ(Tolvfm::CFMServiceFlag::instance()->getServiceStatus(), 0);
}

// The map is sorted by its key, so its first entry is the kind with the lowest value. Each row
// must also carry the kind it is filed under, and start at 1.
TEST(FMId2DButilTest, OneSeedRowPerKindInKindOrder) {
    std::map<Tolvfm::FMIDTYPE, Tolvfm::SFMID> cfg;
    Tolvfmdb::CFMId2DButil::GetInitCfg(cfg);
    ASSERT_EQ(cfg.size(), 5u);
    for (const auto& kv : cfg) {
        EXPECT_EQ(kv.first, kv.second.type);
        EXPECT_EQ(kv.second.id, 1);
        EXPECT_FALSE(kv.second.name.empty());
    }
    EXPECT_EQ(cfg.begin()->first, Tolvfm::FMID_ALARM_CSN);
}

}  // namespace
