// Alarm insert speed on PostgreSQL with realistic FDNs: QNFMAlarmLogInputer::addRecords
// against raw libpq doing the same work, numbering the new FDNs in tbl_fdn_mgr
// included, at 10,000 and 100,000 alarms. Two raw programs, each a
// transaction per 1000 alarms:
// - pipelined: a first round trip begins, locks tbl_fdn_mgr against other
//   numbering writers, reads the batch's names that its cache lacks
//   (= any($1)) and the largest identifier; a second numbers the missing names
//   (one insert from two arrays), sends the 1000 prepared inserts and commits;
// - COPY: the same numbering, then the rows as one COPY.
// The three take turns; every run starts from emptied tables and, on the
// library's side, a pool opened anew (so the FDN map's cache is empty); the
// raw connections run with the library's synchronous_commit.
// The server: the libpq connection text in ALARMDB_BENCH_CONNINFO, or the
// test server whose socket folder is in ALARMDB_TEST_PGHOST; the benchmark
// makes a database of its own there (the library's tables in its public
// schema, the raw programs' in a schema "raw") and drops it at the end.
// Options: --short (10,000 alarms only), --runs=N.
#include <libpq-fe.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "QNFMAlarmLogInputer.h"
#include "bench/AlarmData.h"
#include "bench/BenchSupport.h"
#include "bench/LibraryAlarms.h"
#include "setting/Setting.h"

namespace {

const char* const TABLE = "tbl_alm_log";
const size_t ROWS_PER_TRANSACTION = 1000;  // the library's batch

[[noreturn]] void die(PGconn* pg, const std::string& what) {
    bench::fail(what + ": " + PQerrorMessage(pg));
}

void run(PGconn* pg, const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        die(pg, sql);
}

std::string valueOf(PGconn* pg, const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
        die(pg, sql);
    std::string v = PQgetvalue(r, 0, 0);
    PQclear(r);
    return v;
}

PGconn* connect(const std::string& conninfo) {
    PGconn* pg = PQconnectdb(conninfo.c_str());
    if (PQstatus(pg) != CONNECTION_OK)
        die(pg, "connect");
    return pg;
}

void prepare(PGconn* pg, const char* name, const std::string& sql) {
    PGresult* r = PQprepare(pg, name, sql.c_str(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        die(pg, sql);
    PQclear(r);
}

// The answers up to the next sync, which must all succeed; answers the
// results that hold rows, in order (the caller clears them).
std::vector<PGresult*> collect(PGconn* pg) {
    std::vector<PGresult*> rows;
    for (;;) {
        PGresult* r = PQgetResult(pg);
        if (!r) {
            if (PQstatus(pg) != CONNECTION_OK)
                die(pg, "pipeline");
            continue;
        }
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            return rows;
        }
        if (st == PGRES_TUPLES_OK) {
            rows.push_back(r);
            continue;
        }
        PQclear(r);
        if (st != PGRES_COMMAND_OK)
            die(pg, "pipelined statement");
    }
}

void send(PGconn* pg, const char* sql) {
    if (PQsendQueryParams(pg, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
        die(pg, sql);
}

void sendPrepared(PGconn* pg, const char* name, int n, const char* const* values) {
    if (PQsendQueryPrepared(pg, name, n, values, nullptr, nullptr, 0) != 1)
        die(pg, name);
}

// A text array literal: every element quoted, backslash and quote escaped.
template <class Item>
std::string arrayOf(const std::vector<Item>& items) {
    std::string s = "{";
    for (const Item& item : items) {
        if (s.size() > 1)
            s += ',';
        s += '"';
        for (char c : item) {
            if (c == '"' || c == '\\')
                s += '\\';
            s += c;
        }
        s += '"';
    }
    return s + "}";
}

// COPY's text form: backslash escapes.
void appendCopyText(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
}

// What a raw program writes: every row in prepared inserts, or by COPY.
enum class RawWay { PIPELINED, COPY };

// The raw program: its own FDN cache (names committed), its statements, and
// the writing of batches.
class PgAlarmWriter {
  public:
    PgAlarmWriter(PGconn* pg, RawWay way) : pg_(pg), way_(way) {
        prepare(pg, "insert_alarm",
                std::string("insert into ") + TABLE + " (" + bench::columnList() + ") values (" +
                    placeholders(bench::COLUMN_COUNT) + ")");
        prepare(pg, "read_names",
                std::string("select fdnid, fdnname from ") + bench::FDN_TABLE +
                    " where fdnname = any($1::text[])");
        prepare(pg, "max_id",
                std::string("select coalesce(max(fdnid), 0) from ") + bench::FDN_TABLE);
        prepare(pg, "number_names",
                std::string("insert into ") + bench::FDN_TABLE +
                    " (fdnid, fdnname) select * from unnest($1::bigint[], $2::text[])");
    }

    void write(const std::vector<bench::Alarm>& alarms) {
        for (size_t from = 0; from < alarms.size(); from += ROWS_PER_TRANSACTION)
            writeBatch(alarms, from, std::min(alarms.size(), from + ROWS_PER_TRANSACTION));
    }

  private:
    static std::string placeholders(int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += (i > 1 ? ", $" : "$") + std::to_string(i);
        return s;
    }

    void writeBatch(const std::vector<bench::Alarm>& alarms, size_t from, size_t to) {
        if (PQenterPipelineMode(pg_) != 1)
            die(pg_, "pipeline mode");
        batchIds_.clear();
        newIds_.clear();
        newNames_.clear();
        if (!readNames(alarms, from, to))
            send(pg_, "BEGIN");
        if (way_ == RawWay::PIPELINED) {
            if (!newNames_.empty())
                sendNumbering();
            for (size_t i = from; i < to; ++i) sendRow(alarms[i]);
            send(pg_, "COMMIT");
            PQpipelineSync(pg_);
            collect(pg_);
            PQexitPipelineMode(pg_);
        } else {
            if (!newNames_.empty())
                sendNumbering();
            PQpipelineSync(pg_);
            collect(pg_);
            PQexitPipelineMode(pg_);
            copyRows(alarms, from, to);
            run(pg_, "COMMIT");
        }
        ids_.insert(batchIds_.begin(), batchIds_.end());
    }

    // The first round trip when the batch has names the cache lacks: begin,
    // lock the table against other numbering writers, read those names and
    // the largest identifier, and give the names the table lacks the next
    // identifiers. False when there was nothing to read.
    bool readNames(const std::vector<bench::Alarm>& alarms, size_t from, size_t to) {
        std::vector<std::string> wanted;
        for (size_t i = from; i < to; ++i) {
            for (const bench::FdnColumn& f : bench::FDN_COLUMNS) {
                const std::string& name = alarms[i].texts[f.text];
                if (!name.empty() && ids_.count(name) == 0 && batchIds_.emplace(name, 0).second)
                    wanted.push_back(name);
            }
        }
        if (wanted.empty())
            return false;
        send(pg_, "BEGIN");
        send(pg_, (std::string("LOCK TABLE ") + bench::FDN_TABLE + " IN SHARE ROW EXCLUSIVE MODE")
                      .c_str());
        const std::string names = arrayOf(wanted);
        const char* values[] = {names.c_str()};
        sendPrepared(pg_, "read_names", 1, values);
        sendPrepared(pg_, "max_id", 0, nullptr);
        PQpipelineSync(pg_);
        std::vector<PGresult*> rows = collect(pg_);
        if (rows.size() != 2)
            bench::fail("the reads of the FDN names");
        for (int r = 0; r < PQntuples(rows[0]); ++r)
            batchIds_[PQgetvalue(rows[0], r, 1)] = std::atol(PQgetvalue(rows[0], r, 0));
        long next = std::atol(PQgetvalue(rows[1], 0, 0)) + 1;
        for (PGresult* r : rows) PQclear(r);
        for (const std::string& name : wanted) {
            long& id = batchIds_[name];
            if (id != 0)
                continue;
            id = next++;
            newIds_.push_back(std::to_string(id));
            newNames_.push_back(name);
        }
        return true;
    }

    void sendNumbering() {
        const std::string ids = arrayOf(newIds_), names = arrayOf(newNames_);
        const char* values[] = {ids.c_str(), names.c_str()};
        sendPrepared(pg_, "number_names", 2, values);
    }

    long idOf(const std::string& name) const {
        if (name.empty())
            return bench::NO_FDN;
        auto it = batchIds_.find(name);
        return it != batchIds_.end() ? it->second : ids_.at(name);
    }

    // The row's values as texts, numbers first; an empty text is NULL.
    void rowTexts(const bench::Alarm& a) {
        long numbers[bench::NUMBER_COUNT];
        std::copy(a.numbers, a.numbers + bench::NUMBER_COUNT, numbers);
        for (const bench::FdnColumn& f : bench::FDN_COLUMNS) numbers[f.id] = idOf(a.texts[f.text]);
        char buf[24];
        for (int c = 0; c < bench::NUMBER_COUNT; ++c) {
            values_[c].assign(buf, std::to_chars(buf, buf + sizeof buf, numbers[c]).ptr);
            pointers_[c] = values_[c].c_str();
        }
        for (int t = 0; t < bench::TEXT_COUNT; ++t)
            pointers_[bench::NUMBER_COUNT + t] = a.texts[t].empty() ? nullptr : a.texts[t].c_str();
    }

    void sendRow(const bench::Alarm& a) {
        rowTexts(a);
        sendPrepared(pg_, "insert_alarm", bench::COLUMN_COUNT, pointers_);
    }

    void copyRows(const std::vector<bench::Alarm>& alarms, size_t from, size_t to) {
        PGresult* r = PQexec(
            pg_,
            (std::string("COPY ") + TABLE + " (" + bench::columnList() + ") FROM STDIN").c_str());
        if (PQresultStatus(r) != PGRES_COPY_IN)
            die(pg_, "copy");
        PQclear(r);
        std::string buf;
        for (size_t i = from; i < to; ++i) {
            rowTexts(alarms[i]);
            for (int c = 0; c < bench::COLUMN_COUNT; ++c) {
                if (pointers_[c] == nullptr)
                    buf += "\\N";
                else
                    appendCopyText(buf, pointers_[c]);
                buf.push_back(c + 1 < bench::COLUMN_COUNT ? '\t' : '\n');
            }
        }
        if (PQputCopyData(pg_, buf.data(), static_cast<int>(buf.size())) != 1 ||
            PQputCopyEnd(pg_, nullptr) != 1)
            die(pg_, "copy data");
        r = PQgetResult(pg_);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            die(pg_, "copy result");
        PQclear(r);
        while ((r = PQgetResult(pg_)) != nullptr) PQclear(r);
    }

    PGconn* pg_;
    RawWay way_;
    std::unordered_map<std::string, long> ids_;       // committed names
    std::unordered_map<std::string, long> batchIds_;  // the batch's names
    std::vector<std::string> newIds_, newNames_;      // numbered in this batch
    std::string values_[bench::NUMBER_COUNT];
    const char* pointers_[bench::COLUMN_COUNT] = {};
};

std::string serverText() {
    if (const char* c = std::getenv("ALARMDB_BENCH_CONNINFO"); c && *c)
        return c;
    if (const char* h = std::getenv("ALARMDB_TEST_PGHOST"); h && *h)
        return std::string("host=") + h + " user=postgres";
    return "";
}

// The bench database: the library's pool on its public schema, the raw
// programs' tables in the schema raw, made like the library's.
struct Server {
    std::string conninfo;
    PGconn* admin = nullptr;  // on the bench database
    std::string synchronousCommit;

    void emptyTables(const char* schema) const {
        run(admin, std::string("TRUNCATE ") + schema + "." + TABLE + ", " + schema + "." +
                       bench::FDN_TABLE);
    }

    // A raw connection on the schema raw, committing as the library does.
    PGconn* rawConnection() const {
        PGconn* pg = connect(conninfo + " options='-c search_path=raw'");
        run(pg, "SET synchronous_commit = " + synchronousCommit);
        return pg;
    }

    void checkSame(long alarms, long names) const {
        const long differences =
            std::atol(valueOf(admin, bench::countDifferences("public", "raw", TABLE)).c_str());
        const long libraryNames = std::atol(
            valueOf(admin, std::string("select count(*) from public.") + bench::FDN_TABLE).c_str());
        const long rawNames = std::atol(
            valueOf(admin, std::string("select count(*) from raw.") + bench::FDN_TABLE).c_str());
        const long rows =
            std::atol(valueOf(admin, std::string("select count(*) from public.") + TABLE).c_str());
        if (differences != 0 || rows != alarms || libraryNames != names || rawNames != names)
            bench::fail(
                bench::format("the sides stored different data: %ld rows differ, %ld "
                              "alarms, %ld and %ld FDN names (expected %ld and %ld)",
                              differences, rows, libraryNames, rawNames, alarms, names));
    }
};

// The synchronous_commit of the library's connections.
std::string librarySynchronousCommit() {
    std::unique_ptr<SAConnection> conn =
        Tolvfmdb::CDBMaintain::instance()->GetDatabaseRef()->Connect();
    SACommand cmd(conn.get(), "show synchronous_commit");
    cmd.Execute();
    if (!cmd.FetchNext())
        bench::fail("show synchronous_commit");
    std::string value = cmd.Field(1).asString();
    cmd.Close();
    conn->close();
    return value;
}

void compareBatches(const Server& server, const std::vector<bench::Alarm>& alarms, int runs) {
    const Tolvfm::AlmRecordPtrList records = bench::toRecords(alarms);
    const long names = bench::distinctFdnNames(alarms);
    QNFMAlarmLogInputer inputer(TABLE);
    auto library = [&] {
        Tolvfmdb::CDBMaintain::instance()->Shutdown();
        server.emptyTables("public");
        bench::openFreshPool();
        return bench::timed([&] {
            Tolvfm::AlmRecordPtrList failed;
            if (inputer.addRecords(records, TABLE, failed) != 33000 || !failed.empty())
                bench::fail("addRecords");
        });
    };
    auto raw = [&](RawWay way) {
        return [&, way] {
            server.emptyTables("raw");
            PGconn* pg = server.rawConnection();
            const double seconds = bench::timed([&] { PgAlarmWriter(pg, way).write(alarms); });
            PQfinish(pg);
            return seconds;
        };
    };
    library();
    raw(RawWay::PIPELINED)();
    server.checkSame(static_cast<long>(alarms.size()), names);
    raw(RawWay::COPY)();
    server.checkSame(static_cast<long>(alarms.size()), names);

    const std::string load = bench::oneMinuteLoad();
    std::vector<bench::Side> sides{bench::side("library", library),
                                   bench::side("pipelined", raw(RawWay::PIPELINED)),
                                   bench::side("COPY", raw(RawWay::COPY))};
    const std::vector<bench::Figures> figures = bench::inTurns(
        runs, [] {}, sides);
    bench::report(bench::format("addRecords %zu alarms (%ld FDN names), synchronous_commit=%s",
                                alarms.size(), names, server.synchronousCommit.c_str()),
                  sides, figures, bench::MS,
                  bench::Per{static_cast<double>(alarms.size()), bench::US, "alarm"}, load);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Program program(
        argc, argv,
        "alarm_insert_pg_bench: addRecords on PostgreSQL against raw libpq doing the same work "
        "(a transaction per 1000 alarms, in it the batch's new FDNs read and numbered in "
        "tbl_fdn_mgr under a table lock; then the rows as pipelined prepared inserts, or as "
        "COPY)");
    const std::string serverInfo = serverText();
    if (serverInfo.empty()) {
        std::printf(
            "no PostgreSQL server: set ALARMDB_BENCH_CONNINFO (a libpq connection text) or\n"
            "ALARMDB_TEST_PGHOST (eval \"$(scripts/pg_test_server.sh start)\")\n");
        return 0;
    }
    const std::string dbname = "alarmdb_bench_" + std::to_string(getpid());
    PGconn* postgres = connect(serverInfo + " dbname=postgres");
    run(postgres, "CREATE DATABASE " + dbname);
    Server server;
    server.conninfo = serverInfo + " dbname=" + dbname;
    server.admin = connect(server.conninfo);

    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    s->setParamValue(TolvSetting::keys::DB_ENGINE, "postgres");
    s->setParamValue(TolvSetting::keys::DB_CONNINFO, server.conninfo);
    bench::openFreshPool();
    bench::createAlarmTable(TABLE);
    bench::registerAlarmTable(TABLE, true);
    server.synchronousCommit = librarySynchronousCommit();
    run(server.admin, "CREATE SCHEMA raw");
    for (const char* t : {TABLE, bench::FDN_TABLE})
        run(server.admin,
            std::string("CREATE TABLE raw.") + t + " (LIKE public." + t + " INCLUDING ALL)");
    std::printf("server %s, synchronous_commit: server default %s, library and raw %s\n",
                valueOf(server.admin, "show server_version").c_str(),
                valueOf(postgres, "show synchronous_commit").c_str(),
                server.synchronousCommit.c_str());

    std::vector<long> sizes{10000};
    if (!program.isShort())
        sizes.push_back(100000);
    for (long size : sizes)
        compareBatches(server, bench::makeAlarms(size), program.runs(size > 10000 ? 3 : 5));

    bench::closeLibrary();
    PQfinish(server.admin);
    run(postgres, "DROP DATABASE " + dbname + " WITH (FORCE)");
    PQfinish(postgres);
    return 0;
}
