// Reads of realistic alarms, each against a careful raw program doing the
// same work, over one alarm table of 1,000,000 alarms (100,000 with --short)
// whose FDNs are numbered in tbl_fdn_mgr, so every FDN text a read gives back
// comes from its identifier:
// - getAlmsByCsns of 1,000 and of 10,000 serial numbers in random order, in a
//   fresh process (the program run again: a new pool, an empty FDN cache) and
//   warm (the same process again); the raw program reads 200 serial numbers a
//   statement and the FDN texts its own cache lacks (200 identifiers a
//   statement on SQLite, one = any($1) on PostgreSQL), and keeps them;
// - queryIndex of the alarms with IsConfirmed = 1 (half of them) sorted by two
//   numeric keys (level, then type descending), against a select sorted by the
//   engine (read row by row on PostgreSQL); its time warm, and its peak memory
//   in a process of its own (VmHWM above the resident size before the call).
// SQLite by default; engine=postgres runs on the server of
// ALARMDB_BENCH_CONNINFO or ALARMDB_TEST_PGHOST in a database of its own.
// Options: --short, --runs=N, engine=postgres.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QNFMAlarmLogQuery.h"
#include "bench/AlarmData.h"
#include "bench/BenchSupport.h"
#include "bench/LibraryAlarms.h"
#include "bench/RawPgAlarms.h"
#include "bench/RawSqliteAlarms.h"
#include "fmcommon/QNFMSortHelper.h"
#include "fmcommon/TargetConditionCode.h"
#include "setting/Setting.h"

namespace {

const char* const TABLE = "tbl_cur_alm";
// Serial numbers read at once: a page of a client's view, and many.
const long READ_SIZES[] = {1000, 10000};
const size_t POPULATE_BATCH = 10000;
const char* const INDEX_CONDITION = "IsConfirmed = 1";

// count serial numbers to read: distinct, random, of a table of rows alarms.
std::list<long> csnsToRead(long rows, long count) {
    std::vector<long> all(rows);
    for (long i = 0; i < rows; ++i) all[i] = i + 1;
    std::mt19937_64 rng(7);
    std::shuffle(all.begin(), all.end(), rng);
    return std::list<long>(all.begin(), all.begin() + std::min(rows, count));
}

// Where the alarms are: the engine, and the database file or connection text.
struct Where {
    std::string engine;
    std::string database;
    bool postgres() const { return engine == "postgres"; }
};

// ---------------------------------------------------------------- the library

void openLibrary(const Where& where) {
    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    s->setParamValue(TolvSetting::keys::DB_ENGINE, where.engine);
    s->setParamValue(where.postgres() ? TolvSetting::keys::DB_CONNINFO : TolvSetting::keys::DB_FILE,
                     where.database);
    bench::require(Tolvfmdb::CDBMaintain::instance()->Init(1), "Init");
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

// ---------------------------------------------------------------- the raw programs

std::string indexSelect() {
    return std::string("select Csn from ") + TABLE + " where " + INDEX_CONDITION +
           " order by AlmLevel, Type desc";
}

// Alarms by serial number as the library's read gives them: every column,
// the FDN texts from their identifiers, one alarm per serial number asked for
// (a default one with that serial number when it is not stored). The engine
// reads the rows and the FDN texts; the FDN texts read are kept.
class RawReader {
  public:
    virtual ~RawReader() = default;

    std::vector<bench::Alarm> read(const std::list<long>& csns) {
        std::unordered_map<long, bench::Alarm> found;
        readRows(csns, found);
        std::unordered_set<long> unknown;
        for (const auto& entry : found) {
            for (const bench::FdnColumn& f : bench::FDN_COLUMNS) {
                const long id = entry.second.numbers[f.id];
                if (id != bench::NO_FDN && texts_.count(id) == 0)
                    unknown.insert(id);
            }
        }
        if (!unknown.empty())
            readNames(unknown, texts_);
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

    // The serial numbers of the index query, sorted by the engine.
    virtual size_t index() = 0;

  protected:
    virtual void readRows(const std::list<long>& csns,
                          std::unordered_map<long, bench::Alarm>& found) = 0;
    virtual void readNames(const std::unordered_set<long>& ids,
                           std::unordered_map<long, std::string>& texts) = 0;

  private:
    std::unordered_map<long, std::string> texts_;  // the FDN texts read so far
};

class SqliteReader : public RawReader {
  public:
    explicit SqliteReader(const std::string& file)
        : db_(bench::openLikeLibrary(file)),
          rows_(db_, "select " + bench::columnList() + " from " + TABLE + " where Csn in (" +
                         bench::placeholders(bench::KEYS_PER_STATEMENT) + ")"),
          names_(db_, std::string("select fdnid, fdnname from ") + bench::FDN_TABLE +
                          " where fdnid in (" + bench::placeholders(bench::KEYS_PER_STATEMENT) +
                          ")") {}
    ~SqliteReader() override { sqlite3_close_v2(db_); }

    size_t index() override {
        bench::Statement st(db_, indexSelect());
        std::deque<long> index;
        while (st.step()) index.push_back(sqlite3_column_int64(st.get(), 0));
        return index.size();
    }

  protected:
    void readRows(const std::list<long>& csns,
                  std::unordered_map<long, bench::Alarm>& found) override {
        for (auto next = csns.begin(); next != csns.end();) {
            bench::bindKeys(rows_.get(), next, csns.end(),
                            [this](int k, long csn) { sqlite3_bind_int64(rows_.get(), k, csn); });
            while (rows_.step()) {
                bench::Alarm a;
                for (int c = 0; c < bench::NUMBER_COUNT; ++c)
                    a.numbers[c] = sqlite3_column_int64(rows_.get(), c);
                for (int t = 0; t < bench::TEXT_COUNT; ++t)
                    a.texts[t] = rows_.text(bench::NUMBER_COUNT + t);
                found.emplace(a.numbers[bench::CSN], std::move(a));
            }
            rows_.reset();
        }
    }
    void readNames(const std::unordered_set<long>& ids,
                   std::unordered_map<long, std::string>& texts) override {
        for (auto next = ids.begin(); next != ids.end();) {
            bench::bindKeys(names_.get(), next, ids.end(),
                            [this](int k, long id) { sqlite3_bind_int64(names_.get(), k, id); });
            while (names_.step()) texts[sqlite3_column_int64(names_.get(), 0)] = names_.text(1);
            names_.reset();
        }
    }

  private:
    sqlite3* db_;
    bench::Statement rows_, names_;
};

class PgReader : public RawReader {
  public:
    explicit PgReader(const std::string& conninfo) : pg_(bench::pgConnect(conninfo)) {
        bench::pgPrepare(
            pg_, "rows",
            "select " + bench::columnList() + " from " + TABLE + " where Csn = any($1::bigint[])");
        bench::pgPrepare(pg_, "names",
                         std::string("select fdnid, fdnname from ") + bench::FDN_TABLE +
                             " where fdnid = any($1::bigint[])");
    }
    ~PgReader() override { PQfinish(pg_); }

    // Row by row, so that only the serial numbers are held.
    size_t index() override {
        if (PQsendQuery(pg_, indexSelect().c_str()) != 1 || PQsetSingleRowMode(pg_) != 1)
            bench::pgDie(pg_, "index query");
        std::deque<long> index;
        for (PGresult* r; (r = PQgetResult(pg_)) != nullptr; PQclear(r)) {
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_SINGLE_TUPLE)
                index.push_back(std::atol(PQgetvalue(r, 0, 0)));
            else if (st != PGRES_TUPLES_OK)
                bench::pgDie(pg_, "index query");
        }
        return index.size();
    }

  protected:
    void readRows(const std::list<long>& csns,
                  std::unordered_map<long, bench::Alarm>& found) override {
        for (auto next = csns.begin(); next != csns.end();) {
            std::vector<std::string> chunk;
            for (; next != csns.end() && chunk.size() < size_t(bench::KEYS_PER_STATEMENT); ++next)
                chunk.push_back(std::to_string(*next));
            PGresult* r = execute("rows", bench::pgArray(chunk));
            for (int row = 0; row < PQntuples(r); ++row) {
                bench::Alarm a;
                for (int c = 0; c < bench::NUMBER_COUNT; ++c)
                    a.numbers[c] = std::atol(PQgetvalue(r, row, c));
                for (int t = 0; t < bench::TEXT_COUNT; ++t)
                    a.texts[t] = PQgetvalue(r, row, bench::NUMBER_COUNT + t);
                found.emplace(a.numbers[bench::CSN], std::move(a));
            }
            PQclear(r);
        }
    }
    void readNames(const std::unordered_set<long>& ids,
                   std::unordered_map<long, std::string>& texts) override {
        std::vector<std::string> list;
        for (long id : ids) list.push_back(std::to_string(id));
        PGresult* r = execute("names", bench::pgArray(list));
        for (int row = 0; row < PQntuples(r); ++row)
            texts[std::atol(PQgetvalue(r, row, 0))] = PQgetvalue(r, row, 1);
        PQclear(r);
    }

  private:
    PGresult* execute(const char* statement, const std::string& array) {
        const char* values[] = {array.c_str()};
        PGresult* r = PQexecPrepared(pg_, statement, 1, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            bench::pgDie(pg_, statement);
        return r;
    }

    PGconn* pg_;
};

std::unique_ptr<RawReader> rawReader(const Where& where) {
    if (where.postgres())
        return std::make_unique<PgReader>(where.database);
    return std::make_unique<SqliteReader>(where.database);
}

// ---------------------------------------------------------------- child runs

// A child's role: a fresh process that opens the database and runs one
// piece of work, printing its seconds or its peak memory above its base.
// Arguments: the engine, the database, the table's rows and the serial
// numbers to read (the index query's children read none).
int child(const bench::Program& program) {
    const std::string& role = program.child();
    const std::vector<std::string>& args = program.args();
    const Where where{args.at(0), args.at(1)};
    const std::list<long> csns =
        csnsToRead(std::atol(args.at(2).c_str()), std::atol(args.at(3).c_str()));
    if (role == "read-library" || role == "index-library") {
        openLibrary(where);
        bench::registerAlarmTable(TABLE, false);
        bench::printFigure(role == "read-library" ? bench::timed([&] { libraryRead(csns); })
                                                  : bench::peakAboveBase([] { libraryIndex(); }));
        bench::closeLibrary();
    } else if (role == "read-raw") {
        std::unique_ptr<RawReader> reader = rawReader(where);
        bench::printFigure(bench::timed([&] { reader->read(csns); }));
    } else if (role == "index-raw") {
        std::unique_ptr<RawReader> reader = rawReader(where);
        bench::printFigure(bench::peakAboveBase([&] { reader->index(); }));
    } else {
        bench::fail("unknown role " + role);
    }
    return 0;
}

// ---------------------------------------------------------------- the set-up

// The database: a file in a folder of its own, or a database of its own on
// the server; removed at the end.
class Database {
  public:
    explicit Database(bool postgres) {
        if (postgres) {
            const std::string server = bench::pgServerText();
            if (server.empty())
                bench::fail("engine=postgres needs ALARMDB_BENCH_CONNINFO or ALARMDB_TEST_PGHOST");
            admin_ = bench::pgConnect(server + " dbname=postgres");
            name_ = "alarmdb_query_bench_" + std::to_string(getpid());
            bench::pgRun(admin_, "CREATE DATABASE " + name_);
            where_ = Where{"postgres", server + " dbname=" + name_};
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/alarm_query_bench_XXXXXX";
        if (mkdtemp(&dir_[0]) == nullptr)
            bench::fail("mkdtemp");
        where_ = Where{"sqlite", dir_ + "/alarms.db"};
    }
    ~Database() {
        if (admin_ != nullptr) {
            bench::pgRun(admin_, "DROP DATABASE " + name_ + " WITH (FORCE)");
            PQfinish(admin_);
        } else {
            std::filesystem::remove_all(dir_);
        }
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const Where& where() const { return where_; }

    // The table made by the library and filled by the raw writer (numbering
    // the FDNs in tbl_fdn_mgr as it goes); answers the alarms.
    std::vector<bench::Alarm> populate(long rows) const {
        openLibrary(where_);
        bench::openFreshPool();  // makes tbl_fdn_mgr
        bench::createAlarmTable(TABLE);
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        std::vector<bench::Alarm> alarms = bench::makeAlarms(rows);
        if (where_.postgres()) {
            PGconn* pg = bench::pgConnect(where_.database);
            bench::pgRun(pg, "SET synchronous_commit = off");
            bench::PgAlarmWriter(pg, TABLE, bench::RawWay::COPY).write(alarms, POPULATE_BATCH);
            bench::pgRun(pg, "VACUUM ANALYZE");
            PQfinish(pg);
        } else {
            sqlite3* db = bench::openLikeLibrary(where_.database, "OFF");
            bench::SqliteAlarmWriter(db, TABLE).write(alarms, POPULATE_BATCH);
            bench::exec(db, "analyze; pragma wal_checkpoint(truncate)");
            sqlite3_close_v2(db);
        }
        return alarms;
    }

  private:
    Where where_;
    std::string dir_, name_;
    PGconn* admin_ = nullptr;
};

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

// The child runs' arguments.
std::vector<std::string> childArgs(const Where& where, long rows, long count) {
    return {where.engine, where.database, std::to_string(rows), std::to_string(count)};
}

// getAlmsByCsns of count serial numbers against the raw reader, in a fresh
// process and warm; the four take turns, library before raw.
void compareReads(const std::vector<bench::Alarm>& alarms, const Where& where,
                  RawReader& warmReader, const std::string& rawName, long count, int runs) {
    const long rows = static_cast<long>(alarms.size());
    const std::list<long> csns = csnsToRead(rows, count);
    const std::vector<std::string> args = childArgs(where, rows, count);
    // The first reads fill both caches; they also show both read the same.
    checkReads(alarms, csns, libraryRead(csns), warmReader.read(csns));
    const std::string load = bench::oneMinuteLoad();
    std::vector<bench::Side> sides{
        bench::side("library",
                    [&] { return bench::figureFrom(bench::runSelf("read-library", args)); }),
        bench::side(rawName, [&] { return bench::figureFrom(bench::runSelf("read-raw", args)); }),
        bench::side("library", [&] { libraryRead(csns); }),
        bench::side(rawName, [&] { warmReader.read(csns); })};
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

// queryIndex against the raw select: time warm, then peak memory each in a
// process of its own.
void compareIndex(const Where& where, long rows, RawReader& raw, const std::string& rawName,
                  int runs) {
    const std::vector<std::string> args = childArgs(where, rows, 0);
    size_t matched = 0;
    bench::compare(
        bench::format("queryIndex %s, sorted by level and type, over %ld alarms", INDEX_CONDITION,
                      rows),
        rawName, runs, [] {}, [&] { matched = libraryIndex(); },
        [&] {
            if (raw.index() != matched)
                bench::fail("the raw index query matched another number of alarms");
        });
    bench::compare(
        bench::format("queryIndex peak memory above the base, %zu matched rows, each in a "
                      "process of its own",
                      matched),
        rawName, std::min(runs, 3), [] {},
        [&] { return bench::figureFrom(bench::runSelf("index-library", args)); },
        [&] { return bench::figureFrom(bench::runSelf("index-raw", args)); }, bench::MB,
        bench::Per{static_cast<double>(matched), bench::BYTES, "matched row"});
}

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv,
                           "alarm_query_bench: getAlmsByCsns (fresh process and warm) and "
                           "queryIndex (time and peak memory) against a raw program");
    if (!program.child().empty())
        return child(program);
    const std::vector<std::string>& args = program.args();
    const bool postgres = std::find(args.begin(), args.end(), "engine=postgres") != args.end();
    if (postgres && bench::pgServerText().empty()) {
        std::printf("no PostgreSQL server: set ALARMDB_BENCH_CONNINFO or ALARMDB_TEST_PGHOST\n");
        return 0;
    }
    const std::string rawName = postgres ? "libpq" : "sqlite3";

    const long rows = program.isShort() ? 100000 : 1000000;
    const Database database(postgres);
    const Where& where = database.where();
    const std::vector<bench::Alarm> alarms = database.populate(rows);
    std::printf("%s: %ld alarms stored, %ld FDN names\n", where.engine.c_str(), rows,
                bench::distinctFdnNames(alarms));
    openLibrary(where);
    bench::registerAlarmTable(TABLE, false);
    {
        std::unique_ptr<RawReader> raw = rawReader(where);
        for (long count : READ_SIZES)
            compareReads(alarms, where, *raw, rawName, count, program.runs(7));
        compareIndex(where, rows, *raw, rawName, program.runs(5));
    }
    bench::closeLibrary();
    return 0;
}
