// Alarm redefinition rules: 200 rules of 500 elements (100,000 rows) saved
// by the list addAlarmRedefineAttr and read back by getAllAttr, beside
// sqlite3's own prepared inserts (a transaction per 1000 rows) and a select
// building the same rule map; the two take turns; prints the best and median
// of each and the ratios.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dbcommon/DBCommon.h>
#include <setting/Setting.h>

#include "CAlarmRedefineTableOperator.h"
#include "CFMDBInit.h"
#include "FMDBResultCode.h"
#include "bench/BenchSupport.h"

namespace {

typedef Tolvfmdb::CAlarmRedefineTableOperator Redefine;
using Tolvfm::CAlarmRedefineAttr;

// complete() checks a read against this count and the next, so changing either resizes the data
// and the check together.
const long kRules = 200;
const long kElements = 500;
const int kRuns = 3;

// Each rule has its own pair of groupId and alarmId, because alarmId is the rule id; rule 10 gets
// the pair (3, 10). Fields not set here, such as oldType and newType, keep what the constructor
// gives them.
Redefine::RuleList makeRules() {
    Redefine::RuleList rules;
    for (long id = 1; id <= kRules; ++id) {
        CAlarmRedefineAttr r;
        r.ruleId = id;
        r.ruleType = 1;
        r.groupId = id % 7;
        r.alarmId = id;
        r.isActive = true;
        r.oldName = "link down";
        r.newName = "link down on " + std::to_string(id);
        r.oldLevel = 2;
        r.newLevel = 1;
        r.memo = "bench";
        r.timeCond.szWeekDay = "1-5";
        r.timeCond.szTime = "08:00-18:00";
        // The element number keeps the strings of one rule distinct, so its set really reaches 500
        // entries: rule 3 gets NE=0,Shelf=3 up to NE=499,Shelf=3.
        for (long e = 0; e < kElements; ++e)
            r.neSet.insert("NE=" + std::to_string(e) + ",Shelf=" + std::to_string(id));
        rules.push_back(r);
    }
    return rules;
}

// SQLITE_TRANSIENT makes sqlite3 copy the bytes during the call, so a temporary string, such as
// one made from a literal, may be gone by the time the statement is stepped. Parameter numbers
// start at 1.
void bindText(sqlite3_stmt* st, int i, const std::string& s) {
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// The rows and then the relations of the rules by prepared inserts, a
// transaction per 1000.
void sqliteSave(sqlite3* db, const Redefine::RuleList& rules) {
    // One row to insert, held as pointers into the caller's list so that flattening copies no
    // text. The list must stay alive and unchanged until both inserts are done.
    struct Element {
        const CAlarmRedefineAttr* rule;
        const std::string* ne;
    };
    std::vector<Element> elements;
    std::vector<const CAlarmRedefineAttr*> byRule;
    for (const CAlarmRedefineAttr& r : rules) {
        byRule.push_back(&r);
        for (const std::string& ne : r.neSet) elements.push_back({&r, &ne});
    }
    // One text serves every row because makeRules gives all rules the same time condition, here
    // 1-5;08:00-18:00. front() needs at least one rule in the list.
    std::string timeCond = rules.front().timeCond.szWeekDay + ";" + rules.front().timeCond.szTime;
    // The values are bound in the column order that sqliteRead relies on. It finds each one index
    // lower, since result columns count from 0: the element is parameter 7 here and column 6
    // there.
    bench::rawInsert(db, "insert into tbl_alm_redefine values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     static_cast<long>(elements.size()), [&](sqlite3_stmt* st, long i) {
                         const CAlarmRedefineAttr& r = *elements[i].rule;
                         sqlite3_bind_int64(st, 1, r.ruleId);
                         sqlite3_bind_int64(st, 2, r.ruleType);
                         sqlite3_bind_int64(st, 3, r.isActive ? 1 : 0);
                         sqlite3_bind_int64(st, 4, r.groupId);
                         sqlite3_bind_int64(st, 5, r.alarmId);
                         // Read back as isAllNetwork; zero for every row.
                         sqlite3_bind_int64(st, 6, 0);
                         bindText(st, 7, *elements[i].ne);
                         bindText(st, 8, timeCond);
                         sqlite3_bind_int64(st, 9, r.oldLevel);
                         sqlite3_bind_int64(st, 10, r.newLevel);
                         bindText(st, 11, r.oldName);
                         bindText(st, 12, r.newName);
                         sqlite3_bind_int64(st, 13, r.oldType);
                         sqlite3_bind_int64(st, 14, r.newType);
                         bindText(st, 15, r.memo);
                     });
    // A rule has a single relation row however many elements it has, so this adds 200 rows to the
    // 100,000 above.
    bench::rawInsert(db, "insert into tbl_func_rule_relation values(?,?,?)",
                     static_cast<long>(byRule.size()), [&](sqlite3_stmt* st, long i) {
                         bindText(st, 1, "alm_redefine");
                         sqlite3_bind_int64(st, 2, byRule[i]->ruleId);
                         bindText(st, 3, "bench rule");
                     });
}

// A NULL column becomes an empty string, since a std::string can't be built from a null pointer.
// The text is copied because sqlite3's buffer lasts only until the next step or finalize.
std::string columnText(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// The rule map from a select of every row, rows of one rule merged.
Redefine::RuleMap sqliteRead(sqlite3* db) {
    Redefine::RuleMap rules;
    sqlite3_stmt* st = nullptr;
    bench::checkSqlite(sqlite3_prepare_v2(db, "select * from tbl_alm_redefine", -1, &st, nullptr),
                       db);
    while (sqlite3_step(st) == SQLITE_ROW) {
        long id = sqlite3_column_int64(st, 0);
        Tolvfm::AlarmInfo_t key(sqlite3_column_int64(st, 3), sqlite3_column_int64(st, 4));
        // Different rules may share a group and alarm id, so the key only narrows the search and
        // the rule id decides whether this row's rule is already in the map.
        auto range = rules.equal_range(key);
        auto it = std::find_if(
            range.first, range.second,
            [id](const Redefine::RuleMap::value_type& e) { return e.second.ruleId == id; });
        // Later rows of a known rule add just their element; the other columns were taken from its
        // first row. With 500 elements, one row builds the rule and 499 end here.
        if (it != range.second) {
            it->second.neSet.insert(columnText(st, 6));
            continue;
        }
        CAlarmRedefineAttr r;
        r.ruleId = id;
        r.ruleType = sqlite3_column_int64(st, 1);
        r.isActive = sqlite3_column_int64(st, 2) != 0;
        r.groupId = key.groupId;
        r.alarmId = key.alarmId;
        r.isAllNetwork = sqlite3_column_int64(st, 5) != 0;
        r.neSet.insert(columnText(st, 6));
        std::string timeCond = columnText(st, 7);
        // For 1-5;08:00-18:00 the separator is at 3, giving 1-5 and 08:00-18:00. Without a
        // separator the whole text becomes the week days and the time stays empty.
        size_t at = timeCond.find(';');
        r.timeCond.szWeekDay = timeCond.substr(0, at);
        r.timeCond.szTime = at == std::string::npos ? "" : timeCond.substr(at + 1);
        // The cast keeps values from -128 to 127 intact; the levels stored here are 2 and 1.
        r.oldLevel = static_cast<signed char>(sqlite3_column_int64(st, 8));
        r.newLevel = static_cast<signed char>(sqlite3_column_int64(st, 9));
        r.oldName = columnText(st, 10);
        r.newName = columnText(st, 11);
        r.oldType = static_cast<signed char>(sqlite3_column_int64(st, 12));
        r.newType = static_cast<signed char>(sqlite3_column_int64(st, 13));
        r.memo = columnText(st, 14);
        rules.emplace(key, r);
    }
    // The loop also ends on an sqlite3 error, not just after the last row, so the caller runs
    // complete() on the map to notice missing rows.
    sqlite3_finalize(st);
    return rules;
}

// Compares counts only: 200 rules with 500 elements each. The texts and levels aren't compared.
bool complete(const Redefine::RuleMap& rules) {
    if (static_cast<long>(rules.size()) != kRules)
        return false;
    return std::all_of(rules.begin(), rules.end(), [](const Redefine::RuleMap::value_type& e) {
        return static_cast<long>(e.second.neSet.size()) == kElements;
    });
}

// Exits with status 1, so the lambdas in main need no way to pass an error back.
void fail(const char* what) {
    std::fprintf(stderr, "alarm_redefine_bench: %s\n", what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv,
                           "alarm_redefine_bench: redefinition rules saved and read back, against "
                           "plain sqlite3");
    // A writable array, because mkdtemp puts the chosen name in place of the X characters.
    char templ[] = "/tmp/alarmdb_redefine_bench_XXXXXX";
    if (mkdtemp(templ) == nullptr)
        fail("mkdtemp failed");
    std::string dir = templ, file = dir + "/alarmdb.db";
    // The path has to be set before Init, which opens the database.
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, file);
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != FMDB_SUCCESS)
        fail("cannot open the database");
    CFMDBInit::createAlarmRedefineTable();
    CFMDBInit::createFuncRuleRelationTable();

    const Redefine::RuleList rules = makeRules();
    // One description for each rule, with the same text that sqliteSave binds, so both sides store
    // equal relation rows.
    const Redefine::DescriptionList descs(rules.size(), "bench rule");
    Redefine op;
    sqlite3* db = bench::openLikeLibrary(file);
    // Both sides write to the same two tables, so these are emptied to keep the rows of one save
    // from piling up on those of another.
    auto clear = [db] {
        bench::exec(db, "delete from tbl_alm_redefine; delete from tbl_func_rule_relation");
    };
    std::string saveText = "save of " + std::to_string(kRules) + " rules, " +
                           std::to_string(kRules * kElements) + " rows";
    bench::compare(
        saveText, "sqlite3", program.runs(kRuns), clear,
        [&] {
            // The result lists are new for each run, because the check below counts what this one
            // save reported.
            Redefine::RuleList failed, added;
            Redefine::DescriptionList addedDescs;
            op.addAlarmRedefineAttr(rules, descs, failed, added, addedDescs);
            if (!failed.empty() || static_cast<long>(added.size()) != kRules)
                fail("the library save failed");
        },
        [&] { sqliteSave(db, rules); });
    // Nothing is prepared here: both sides read the rows left by the last save. This comparison
    // must therefore follow the save, with no clear in between.
    bench::compare(
        "read into the rule map", "sqlite3", program.runs(kRuns), [] {},
        [&] {
            Redefine::RuleMap read;
            if (op.getAllAttr(read) != FMDB_SUCCESS || !complete(read))
                fail("the library read failed");
        },
        [&] {
            if (!complete(sqliteRead(db)))
                fail("the sqlite3 read is incomplete");
        });
    // Both users of the database file let go of it before its directory is removed.
    sqlite3_close(db);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    std::string cmd = "rm -rf '" + dir + "'";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
