// Settings mistakes speak up: unknown keys, inline comments, values that are
// not numbers or out of range, unreadable files; and the pool's settings
// that refuse to open a database that would keep nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FMDBResultCode.h"
#include "common/TempDatabase.h"
#include "trace/TraceCapture.h"
#include "utils/CommonUtils.h"
#include "utils/OSUtils.h"

namespace {

using TolvSetting::Setting;
namespace keys = TolvSetting::keys;

// Collects the warning lines given while it lives.
class WarningCapture {
  public:
    // The sink keeps a pointer to this object, so it may only stay installed while the object
    // lives. The sink found here is kept for the destructor to put back.
    WarningCapture() {
        previous_ = Setting::instance()->setWarningSink(
            [this](const std::string& line) { lines_.push_back(line); });
    }
    ~WarningCapture() { Setting::instance()->setWarningSink(previous_); }
    const std::vector<std::string>& lines() const { return lines_; }
    // One line per warning, so comparing this text checks the number, order and wording of the
    // warnings together; an empty text means there were none.
    std::string all() const {
        std::string text;
        for (const std::string& l : lines_) text += l + "\n";
        return text;
    }

  private:
    Setting::WarningSink previous_;
    std::vector<std::string> lines_;
};

// A settings file in a temporary folder, removed at the end.
class SettingsFile {
  public:
    explicit SettingsFile(const std::string& text) {
        char templ[] = "/tmp/alarmdb_settings_XXXXXX";
        int fd = mkstemp(templ);
        if (fd >= 0)
            close(fd);
        path_ = templ;
        // The stream is a temporary, destroyed at the end of this statement. The text is therefore
        // written and the file closed before a test loads it.
        std::ofstream(path_) << text;
    }
    ~SettingsFile() {
        std::remove(path_.c_str());
        // The settings are shared by the whole process. Reading them anew, once the file is gone,
        // keeps its values out of the next case.
        Setting::instance()->reload();
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Must stay above kLineCases: objects in one source file are initialised in the order they are
// defined, and that table builds its texts from this one.
const std::string kPool = keys::DB_POOL_SIZE;

struct LineCase {
    const char* what;
    std::string line;     // the file's one line
    long poolSize;        // getLong(poolsize, 8) afterwards
    std::string warning;  // part of the one warning line; "" for none
};

class SettingsLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SettingsLineTest, GivesOneWarningNamingTheValueUsed) {
    const LineCase& c = GetParam();
    // Set up before the file is loaded, because some warnings come while loading (those with a
    // line number) and others only when the value is read. Both kinds must add up to one.
    WarningCapture warnings;
    SettingsFile file(c.line + "\n");
    ASSERT_EQ(Setting::instance()->loadFile(file.path()), 0);
    EXPECT_EQ(Setting::instance()->getLong(kPool, 8), c.poolSize);
    EXPECT_EQ(Setting::instance()->getLong(kPool, 8), c.poolSize);  // warned once only
    if (c.warning.empty()) {
        EXPECT_EQ(warnings.all(), "");
    } else {
        // An assertion that ends the test, since the next line reads the first element.
        ASSERT_EQ(warnings.lines().size(), 1u) << warnings.all();
        EXPECT_NE(warnings.lines()[0].find(c.warning), std::string::npos) << warnings.all();
    }
}

// A value that cannot be used gives the default 8, but one above the cap gives the cap: 0 and -3
// end as 8, 100000 as 256. The number of twenty nines does not fit a long and counts as no number.
// Where a comment follows the value, the 4 before it is still used.
const LineCase kLineCases[] = {
    {"good", kPool + "=4", 4, ""},
    {"unknown_key", "/tolv/kelt/databaseparam/poolsze=4", 8,
     ":1: unknown setting /tolv/kelt/databaseparam/poolsze; it is ignored"},
    {"root_typed_wrong", "/tolv/kelf/databaseparam/poolsize=4", 8,
     ":1: /tolv/kelf/databaseparam/poolsize lies outside the known roots (/tolv/kelt/); it is "
     "ignored"},
    {"another_programs_key", "/other/program/key=1", 8,
     ":1: /other/program/key lies outside the known roots (/tolv/kelt/); it is ignored"},
    {"trace_levels_of_a_module", "/tolv/kelt/trace/levels/88=2,3", 8, ""},
    {"service_key", "/tolv/kelt/fm/svrtimezone=3600", 8, ""},
    {"inline_comment", kPool + " = 4   # four connections", 4,
     kPool + ": a comment cannot follow a value on its line; \"4\" is used"},
    {"not_a_number", kPool + "=eight", 8, kPool + " = \"eight\" is not a whole number; 8 is used"},
    {"too_big_for_long", kPool + "=99999999999999999999", 8, "is not a whole number; 8 is used"},
    {"zero", kPool + "=0", 8, kPool + " = 0 is below the least allowed (1); 8 is used"},
    {"negative", kPool + "=-3", 8, kPool + " = -3 is below the least allowed (1); 8 is used"},
    {"beyond_the_cap", kPool + "=100000", 256,
     kPool + " = 100000 is above the most allowed; 256 is used"},
    {"no_equals_sign", "poolsize 4", 8, ":1: \"poolsize 4\" is not key=value; the line is ignored"},
};

INSTANTIATE_TEST_SUITE_P(Lines, SettingsLineTest, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& i) {
                             // The name of the case becomes part of the test's name, so it must be
                             // unique in the table and consist of letters, digits and underscores.
                             return std::string(i.param.what);
                         });

// "normal" and " Full " are accepted without regard to case or outer blanks and answered in the
// listed spelling. Only "OFF" gives the fallback and a warning.
TEST(SettingsTest, ChoiceIgnoresCaseAndFallsBackWithAWarning) {
    WarningCapture warnings;
    Setting* s = Setting::instance();
    const struct {
        const char* value;
        const char* answer;
    } cases[] = {{"normal", "NORMAL"}, {" Full ", "FULL"}, {"OFF", "FULL"}};
    for (const auto& c : cases) {
        s->setParamValue(keys::DB_SYNCHRONOUS, c.value);
        EXPECT_EQ(s->getChoice(keys::DB_SYNCHRONOUS, "FULL"), c.answer) << c.value;
    }
    s->clearCodeValues();
    // The whole text is compared, which also shows that the first two values gave no warning.
    EXPECT_EQ(warnings.all(), std::string(keys::DB_SYNCHRONOUS) +
                                  " = \"OFF\" is not one of FULL|NORMAL; FULL is used\n");
}

// A settings mistake that keeps the database shut: the pool is not opened,
// at once, with no retry pauses.
class RefusedInitTest : public ::testing::Test {
  protected:
    // The members are ready before this body runs, and TempDatabase has opened a pool by then. It
    // is closed here, since Init on an open pool succeeds without opening anything.
    RefusedInitTest() { m->Shutdown(); }

    // Init may try five times here. A database that fails to open would cost a pause between the
    // attempts, so an empty list of pauses shows that the settings were refused before any retry.
    void expectRefusedAtOnce() {
        EXPECT_EQ(m->Init(5), FMDB_DB_FAIL);
        EXPECT_EQ(m->GetDBPool(), nullptr);
        EXPECT_TRUE(sleeper.pauses().empty());
    }

    // Declared first, so it is destroyed last: the sink, the capture and the sleeper are put back
    // before the database is closed and the settings are cleared.
    TempDatabase db{1};
    Tolvfmdb::CDBMaintain* m = Tolvfmdb::CDBMaintain::instance();
    WarningCapture warnings;
    Tolvcommon::ScopedTraceCapture cap{{5}};
    TolvCommonUtils::ScopedRecordingSleeper sleeper;
};

TEST_F(RefusedInitTest, UnreadableSettingsFile) {
    // The variable names the missing file for this one reload only. Emptying it afterwards does
    // not lift the refusal, because the error of the last reload stands until the next one.
    setenv("ALARMDB_SETTINGS", "/nonexistent/alarmdb.conf", 1);
    Setting::instance()->reload();
    setenv("ALARMDB_SETTINGS", "", 1);
    // The warning says what follows: no database, not the defaults.
    EXPECT_EQ(warnings.all(),
              "the settings file /nonexistent/alarmdb.conf named by ALARMDB_SETTINGS cannot be "
              "read (No such file or directory): the database is not opened until it can be "
              "read\n");
    // Going on with the defaults would store the alarms where no one reads them.
    expectRefusedAtOnce();
    EXPECT_EQ(cap->count("ALARMDB_SETTINGS cannot be read", 5), 1);
    // With the variable empty, this reload clears the error, and the same pool can be opened.
    Setting::instance()->reload();
    EXPECT_EQ(Setting::instance()->fileError(), "");
    EXPECT_EQ(m->Init(1), FMDB_SUCCESS);
}

TEST_F(RefusedInitTest, UnknownEngineWarnedOnceNamingTheEngines) {
    // Falling back to a SQLite file would keep the alarms where no one reads them.
    Setting::instance()->setParamValue(keys::DB_ENGINE, "mysql");
    // Called twice on purpose: the warning about the setting comes once, while every refused Init
    // leaves its own trace, hence the count of 2 below.
    expectRefusedAtOnce();
    expectRefusedAtOnce();
    EXPECT_EQ(warnings.all(), std::string(keys::DB_ENGINE) +
                                  " = \"mysql\" is not one of sqlite|postgres|postgresql: the "
                                  "database is not opened\n");
    EXPECT_EQ(cap->count("CDBMaintain::Init, /tolv/kelt/databaseparam/engine names no known "
                         "database engine: the database is not opened",
                         5),
              2);
}

TEST_F(RefusedInitTest, EmptyDatabaseFile) {
    SQLITE_ONLY();
    // An empty name is a value that has been set, so it is refused and not replaced by a default.
    // SQLite would open a temporary database under an empty name and delete it on closing.
    Setting::instance()->setParamValue(keys::DB_FILE, "");
    expectRefusedAtOnce();
    EXPECT_EQ(cap->count("CDBMaintain::Init, /tolv/kelt/databaseparam/dbfile is empty: no "
                         "database file to open",
                         5),
              1);
}

struct LevelCase {
    const char* what;
    std::string value;  // of /tolv/kelt/trace/levels/16
    unsigned mask;      // the levels of module 16 afterwards
    bool warned;
};

class TraceLevelSettingTest : public ::testing::TestWithParam<LevelCase> {
  protected:
    // The order matters: the client reads the settings when it reloads, so the values must be
    // cleared first or it would take up the case's level again.
    void TearDown() override {
        Setting::instance()->clearCodeValues();
        Tolvcommon::TraceClient::Instance()->reloadSettings();
    }
};

TEST_P(TraceLevelSettingTest, UnreadableValueKeepsTheDefaultWithAWarning) {
    const LevelCase& c = GetParam();
    WarningCapture warnings;
    const std::string key = std::string(keys::TRACE_LEVELS_PREFIX) + "16";
    Setting::instance()->setParamValue(key, c.value);
    Tolvcommon::TraceClient::Instance()->reloadSettings();
    EXPECT_EQ(Tolvcommon::TraceClient::Instance()->levelMask(16), c.mask);
    // A value that can be read must give no warning at all; one that cannot must give exactly this
    // text, with the value as it was written.
    EXPECT_EQ(warnings.all(), c.warned ? key + " = \"" + c.value +
                                             "\" is not a list of trace levels 1 to 5, \"all\" "
                                             "or \"none\"; the default \"5\" is used\n"
                                       : "");
}

// Level n is bit n of the mask, so level 5 is 32 and bit 0 belongs to no level.
const unsigned kLevel5 = 1u << 5;

// "2,3,5" gives 4 + 8 + 32 = 44. One unreadable item discards the whole list: "2,x" gives the
// default 32 alone, without the 4 for level 2. "none" is a valid choice and gives 0, whereas an
// empty value is a mistake and gives the default.
const LevelCase kLevelCases[] = {
    {"list", "2,3,5", 1u << 2 | 1u << 3 | kLevel5, false},
    {"blanks_around_items", " 1 , 5 ", 1u << 1 | kLevel5, false},
    {"all_in_any_case", "ALL", ~0u, false},
    {"none_switches_every_trace_off", "none", 0, false},
    {"word", "verbose", kLevel5, true},
    {"unreadable_item", "2,x", kLevel5, true},
    {"number_and_letters", "2x", kLevel5, true},
    {"level_never_traced", "9", kLevel5, true},
    {"empty_item", "2,,3", kLevel5, true},
    {"empty", "", kLevel5, true},
};

INSTANTIATE_TEST_SUITE_P(Values, TraceLevelSettingTest, ::testing::ValuesIn(kLevelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& i) {
                             return std::string(i.param.what);
                         });

TEST(SettingsTest, TraceFileThatCannotBeOpenedIsWarnedAbout) {
    WarningCapture warnings;
    Setting::instance()->setParamValue(keys::TRACE_FILE, "/nonexistent/dir/trace.log");
    Tolvcommon::TraceClient::Instance()->reloadSettings();
    Setting::instance()->clearCodeValues();
    // This second reload returns the client to its default target. It happens before the check, so
    // the comparison also shows that the default gives no warning.
    Tolvcommon::TraceClient::Instance()->reloadSettings();
    EXPECT_EQ(warnings.all(), std::string(keys::TRACE_FILE) +
                                  " = /nonexistent/dir/trace.log cannot be opened (No such file "
                                  "or directory); standard error is used\n");
}

TEST(SettingsTest, PoolTakesEngineInAnyCaseTemporaryDatabaseAndSaneSize) {
    TempDatabase db(1);
    Tolvfmdb::CDBMaintain* m = Tolvfmdb::CDBMaintain::instance();
    // TempDatabase has already opened a pool with its own settings. Without closing it, Init would
    // keep that pool and the settings below would have no effect.
    m->Shutdown();
    WarningCapture warnings;
    Setting* s = Setting::instance();
    s->setParamValue(keys::DB_ENGINE, "SQLite");
    s->setParamValue(keys::TMPDB_NAME, "kelt_tmpdb");
    s->setParamValue(keys::DB_POOL_SIZE, 0L);
    ASSERT_EQ(m->Init(1), FMDB_SUCCESS);
    // The size 0 is replaced by the default 8, not raised to the least allowed value 1.
    EXPECT_EQ(m->GetDBPool()->size(), 8);
    EXPECT_EQ(warnings.all(), kPool + " = 0 is below the least allowed (1); 8 is used\n");
    EXPECT_EQ(db.queryLong("select count(*) from pragma_database_list where name = 'kelt_tmpdb'"),
              1);
    // Its file lies in the same folder as the main file, so TempDatabase removes it together with
    // that folder.
    EXPECT_EQ(access((db.dir() + "/kelt_tmpdb.db").c_str(), F_OK), 0);
}

}  // namespace
