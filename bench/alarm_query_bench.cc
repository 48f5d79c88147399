// Reads of realistic alarms on SQLite, each against a careful plain sqlite3
// program doing the same work, over one alarm table of 1,000,000 alarms
// (100,000 with --short) whose FDNs are numbered in tbl_fdn_mgr, so every
// FDN text a read gives back comes from its identifier:
// - getAlmsByCsns of 10,000 serial numbers in random order, in a fresh
//   process (the program run again: an empty FDN cache, a new pool) and warm
//   (the same process again); the raw program reads 200 serial numbers a
//   statement and the FDN texts its own cache lacks 200 identifiers a
//   statement, and keeps them;
// - queryIndex of the alarms matching IsConfirmed = 1 (half of them) sorted
//   by two numeric keys (level, then type descending), against a select
//   sorted by sqlite3; its time warm, and its peak memory in a process of its
//   own (VmHWM above the resident size before the call).
// Options: --short, --runs=N.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <list>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QNFMAlarmLogQuery.h"
#include "bench/AlarmData.h"
#include "bench/BenchSupport.h"
#include "bench/LibraryAlarms.h"
#include "bench/RawSqliteAlarms.h"
#include "fmcommon/QNFMSortHelper.h"
#include "fmcommon/TargetConditionCode.h"
#include "setting/Setting.h"

namespace {

const char* const TABLE = "tbl_cur_alm";
// Serial numbers read at once: a page of a client's view, and many.
const long READ_SIZES[] = {1000, 10000};
const size_t POPULATE_BATCH = 10000;

// count serial numbers to read: distinct, random, of a table of rows alarms.
std::list<long> csnsToRead(long rows, long count) {
    std::vector<long> all(rows);
    for (long i = 0; i < rows; ++i) all[i] = i + 1;
    std::mt19937_64 rng(7);
    std::shuffle(all.begin(), all.end(), rng);
    return std::list<long>(all.begin(), all.begin() + std::min(rows, count));
}

// ---------------------------------------------------------------- the library

void openLibrary(const std::string& file) {
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, file);
    bench::require(Tolvfmdb::CDBMaintain::instance()->Init(1), "Init");
    bench::registerAlarmTable(TABLE, false);
}

std::list<Tolvfm::AlmRecord_t> libraryRead(const std::list<long>& csns) {
    std::list<Tolvfm::AlmRecord_t> records;
    bench::require(QNFMAlarmLogQuery(TABLE).getAlmsByCsns(csns, records, TABLE), "getAlmsByCsns");
    if (records.size() != csns.size())
        bench::fail("getAlmsByCsns gave a wrong number of records");
    return records;
}

const std::list<Tolvfm::FieldSortItem_t> SORT_ITEMS{
    Tolvfm::FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL),
    Tolvfm::FieldSortItem_t(Tolvfm::SORT_ITEM_TYPE, true)};

size_t libraryIndex() {
    Tolvfm::TargetConditionCode condition;
    condition.addCondition("IsConfirmed", Tolvfm::TargetConditionCode::OP_EQ, 1);
    std::deque<long> index;
    bench::require(
        QNFMAlarmLogQuery(TABLE).queryIndex(SORT_ITEMS, condition, 0, {TABLE}, index, nullptr),
        "queryIndex");
    return index.size();
}

// ---------------------------------------------------------------- the raw program

// Alarms by serial number as the library's read gives them: every column,
// the FDN texts from their identifiers, one alarm per serial number asked for
// (a default one with that serial number when it is not stored).
class SqliteAlarmReader {
  public:
    SqliteAlarmReader(sqlite3* db)
        : rows_(db, "select " + bench::columnList() + " from " + TABLE + " where Csn in (" +
                        bench::placeholders(bench::KEYS_PER_STATEMENT) + ")"),
          names_(db, std::string("select fdnid, fdnname from ") + bench::FDN_TABLE +
                         " where fdnid in (" + bench::placeholders(bench::KEYS_PER_STATEMENT) +
                         ")") {}

    std::vector<bench::Alarm> read(const std::list<long>& csns) {
        std::unordered_map<long, bench::Alarm> found;
        std::unordered_set<long> unknown;
        for (auto next = csns.begin(); next != csns.end();) {
            bench::bindKeys(rows_.get(), next, csns.end(),
                            [this](int k, long csn) { sqlite3_bind_int64(rows_.get(), k, csn); });
            while (rows_.step()) {
                bench::Alarm a;
                for (int c = 0; c < bench::NUMBER_COUNT; ++c)
                    a.numbers[c] = sqlite3_column_int64(rows_.get(), c);
                for (int t = 0; t < bench::TEXT_COUNT; ++t)
                    a.texts[t] = rows_.text(bench::NUMBER_COUNT + t);
                for (const bench::FdnColumn& f : bench::FDN_COLUMNS) {
                    const long id = a.numbers[f.id];
                    if (id != bench::NO_FDN && texts_.count(id) == 0)
                        unknown.insert(id);
                }
                found.emplace(a.numbers[bench::CSN], std::move(a));
            }
            rows_.reset();
        }
        readNames(unknown);
        std::vector<bench::Alarm> records;
        records.reserve(csns.size());
        for (long csn : csns) {
            auto it = found.find(csn);
            if (it == found.end()) {
                records.emplace_back();
                records.back().numbers[bench::CSN] = csn;
                continue;
            }
            bench::Alarm& a = it->second;
            for (const bench::FdnColumn& f : bench::FDN_COLUMNS) {
                auto text = texts_.find(a.numbers[f.id]);
                if (text != texts_.end())
                    a.texts[f.text] = text->second;
            }
            records.push_back(std::move(a));
        }
        return records;
    }

  private:
    void readNames(const std::unordered_set<long>& ids) {
        for (auto next = ids.begin(); next != ids.end();) {
            bench::bindKeys(names_.get(), next, ids.end(),
                            [this](int k, long id) { sqlite3_bind_int64(names_.get(), k, id); });
            while (names_.step()) texts_[sqlite3_column_int64(names_.get(), 0)] = names_.text(1);
            names_.reset();
        }
    }

    bench::Statement rows_, names_;
    std::unordered_map<long, std::string> texts_;  // the FDN texts read so far
};

size_t rawIndex(sqlite3* db) {
    bench::Statement st(db, std::string("select Csn from ") + TABLE + " where " + TABLE +
                                ".IsConfirmed = 1 order by AlmLevel, Type desc");
    std::deque<long> index;
    while (st.step()) index.push_back(sqlite3_column_int64(st.get(), 0));
    return index.size();
}

// ---------------------------------------------------------------- child runs

// A child's role: a fresh process that opens the database and runs one
// piece of work, printing its seconds or its peak memory above its base.
// Arguments: the database file, the table's rows and the serial numbers to
// read (the index query's children read none).
int child(const bench::Program& program) {
    const std::string& role = program.child();
    const std::string file = program.args().at(0);
    const std::list<long> csns = csnsToRead(std::atol(program.args().at(1).c_str()),
                                            std::atol(program.args().at(2).c_str()));
    if (role == "read-library" || role == "index-library") {
        openLibrary(file);
        bench::printFigure(role == "read-library" ? bench::timed([&] { libraryRead(csns); })
                                                  : bench::peakAboveBase([] { libraryIndex(); }));
        bench::closeLibrary();
        return 0;
    }
    sqlite3* db = bench::openLikeLibrary(file);
    if (role == "read-raw") {
        SqliteAlarmReader reader(db);
        bench::printFigure(bench::timed([&] { reader.read(csns); }));
    } else if (role == "index-raw") {
        bench::printFigure(bench::peakAboveBase([&] { rawIndex(db); }));
    } else {
        bench::fail("unknown role " + role);
    }
    sqlite3_close_v2(db);
    return 0;
}

// ---------------------------------------------------------------- the set-up

// The table made by the library and filled by the raw writer (numbering the
// FDNs in tbl_fdn_mgr as it goes); answers the alarms.
std::vector<bench::Alarm> populate(const std::string& file, long rows) {
    TolvSetting::Setting::instance()->setParamValue(TolvSetting::keys::DB_FILE, file);
    bench::openFreshPool();  // makes tbl_fdn_mgr
    bench::createAlarmTable(TABLE);
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    std::vector<bench::Alarm> alarms = bench::makeAlarms(rows);
    sqlite3* db = bench::openLikeLibrary(file, "OFF");
    bench::SqliteAlarmWriter(db, TABLE).write(alarms, POPULATE_BATCH);
    bench::exec(db, std::string("analyze; pragma wal_checkpoint(truncate)"));
    sqlite3_close_v2(db);
    return alarms;
}

// The library's and the raw program's records hold the texts of the alarms
// stored, the FDN texts included; ends the program otherwise.
void checkReads(const std::vector<bench::Alarm>& alarms, const std::list<long>& csns,
                const std::list<Tolvfm::AlmRecord_t>& records,
                const std::vector<bench::Alarm>& raw) {
    std::unordered_map<long, const bench::Alarm*> byCsn;
    for (const bench::Alarm& a : alarms) byCsn[a.numbers[bench::CSN]] = &a;
    auto r = records.begin();
    auto w = raw.begin();
    for (long csn : csns) {
        const bench::Alarm& a = *byCsn.at(csn);
        if (r->getLogId() != csn || r->getFDN() != a.texts[bench::FDN] ||
            r->getNEFDN() != a.texts[bench::NEFDN] || r->getLinkFDN() != a.texts[bench::LINKFDN] ||
            r->getIntExtParam(0, Tolvfm::ALM_SLOT_FDN_ID) <= 0)
            bench::fail("getAlmsByCsns gave other FDNs than stored for " + std::to_string(csn));
        for (int t = 0; t < bench::TEXT_COUNT; ++t) {
            if (w->texts[t] != a.texts[t])
                bench::fail("the raw read gave other texts than stored for " + std::to_string(csn));
        }
        ++r;
        ++w;
    }
}

// getAlmsByCsns of count serial numbers against the raw reader, in a fresh
// process and warm; the four take turns, library before raw.
void compareReads(const std::vector<bench::Alarm>& alarms, sqlite3* db,
                  std::vector<std::string> childArgs, long count, int runs) {
    const long rows = static_cast<long>(alarms.size());
    const std::list<long> csns = csnsToRead(rows, count);
    childArgs.push_back(std::to_string(count));
    SqliteAlarmReader warmReader(db);
    // The first reads fill both caches; they also show both read the same.
    checkReads(alarms, csns, libraryRead(csns), warmReader.read(csns));
    const std::string load = bench::oneMinuteLoad();
    std::vector<bench::Side> sides{
        bench::side("library",
                    [&] { return bench::figureFrom(bench::runSelf("read-library", childArgs)); }),
        bench::side("sqlite3",
                    [&] { return bench::figureFrom(bench::runSelf("read-raw", childArgs)); }),
        bench::side("library", [&] { libraryRead(csns); }),
        bench::side("sqlite3", [&] { warmReader.read(csns); })};
    const std::vector<bench::Figures> reads = bench::inTurns(
        runs, [] {}, sides);
    const bench::Per perRecord{static_cast<double>(csns.size()), bench::US, "record"};
    const std::string what = bench::format("getAlmsByCsns %zu of %ld alarms", csns.size(), rows);
    bench::report(what + " in a fresh process", {sides[0], sides[1]}, {reads[0], reads[1]},
                  bench::MS, perRecord, load);
    bench::report(what + " warm", {sides[2], sides[3]}, {reads[2], reads[3]}, bench::MS, perRecord,
                  load);
    bench::report(what + ", library fresh against library warm",
                  {bench::Side{"fresh", {}}, bench::Side{"warm", {}}}, {reads[0], reads[2]},
                  bench::MS, perRecord, load);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv,
                           "alarm_query_bench: getAlmsByCsns (fresh process and warm) and "
                           "queryIndex (time and peak memory) on SQLite against plain sqlite3");
    if (!program.child().empty())
        return child(program);

    const long rows = program.isShort() ? 100000 : 1000000;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/alarm_query_bench_XXXXXX";
    if (mkdtemp(&dir[0]) == nullptr)
        bench::fail("mkdtemp");
    const std::string file = dir + "/alarms.db";
    const std::vector<bench::Alarm> alarms = populate(file, rows);
    std::printf("%ld alarms stored, %ld FDN names\n", rows, bench::distinctFdnNames(alarms));

    const std::vector<std::string> childArgs{file, std::to_string(rows)};
    openLibrary(file);
    sqlite3* db = bench::openLikeLibrary(file);
    for (long count : READ_SIZES) compareReads(alarms, db, childArgs, count, program.runs(7));

    const std::vector<std::string> indexArgs{file, std::to_string(rows), "0"};
    size_t matched = 0;
    bench::compare(
        bench::format("queryIndex IsConfirmed = 1, sorted by level and type, over %ld alarms",
                      rows),
        "sqlite3", program.runs(5), [] {}, [&] { matched = libraryIndex(); },
        [&] {
            if (rawIndex(db) != matched)
                bench::fail("the raw index query matched another number of alarms");
        });
    bench::compare(
        bench::format("queryIndex peak memory above the base, %zu matched rows, each in a "
                      "process of its own",
                      matched),
        "sqlite3", program.runs(3), [] {},
        [&] { return bench::figureFrom(bench::runSelf("index-library", indexArgs)); },
        [&] { return bench::figureFrom(bench::runSelf("index-raw", indexArgs)); }, bench::MB,
        bench::Per{static_cast<double>(matched), bench::BYTES, "matched row"});

    sqlite3_close_v2(db);
    bench::closeLibrary();
    std::filesystem::remove_all(dir);
    return 0;
}
