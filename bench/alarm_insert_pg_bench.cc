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
#include "bench/RawPgAlarms.h"
#include "setting/Setting.h"

namespace {

const char* const TABLE = "tbl_alm_log";
const size_t ROWS_PER_TRANSACTION = 1000;  // the library's batch

// The bench database: the library's pool on its public schema, the raw
// programs' tables in the schema raw, made like the library's.
struct Server {
    std::string conninfo;
    PGconn* admin = nullptr;  // on the bench database
    std::string synchronousCommit;

    void emptyTables(const char* schema) const {
        bench::pgRun(admin, std::string("TRUNCATE ") + schema + "." + TABLE + ", " + schema + "." +
                                bench::FDN_TABLE);
    }

    // A raw connection on the schema raw, committing as the library does.
    PGconn* rawConnection() const {
        PGconn* pg = bench::pgConnect(conninfo + " options='-c search_path=raw'");
        bench::pgRun(pg, "SET synchronous_commit = " + synchronousCommit);
        return pg;
    }

    void checkSame(long alarms, long names) const {
        const long differences = std::atol(
            bench::pgValue(admin, bench::countDifferences("public", "raw", TABLE)).c_str());
        const long libraryNames = std::atol(
            bench::pgValue(admin, std::string("select count(*) from public.") + bench::FDN_TABLE)
                .c_str());
        const long rawNames = std::atol(
            bench::pgValue(admin, std::string("select count(*) from raw.") + bench::FDN_TABLE)
                .c_str());
        const long rows = std::atol(
            bench::pgValue(admin, std::string("select count(*) from public.") + TABLE).c_str());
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
    auto raw = [&](bench::RawWay way) {
        return [&, way] {
            server.emptyTables("raw");
            PGconn* pg = server.rawConnection();
            const double seconds = bench::timed(
                [&] { bench::PgAlarmWriter(pg, TABLE, way).write(alarms, ROWS_PER_TRANSACTION); });
            PQfinish(pg);
            return seconds;
        };
    };
    library();
    raw(bench::RawWay::PIPELINED)();
    server.checkSame(static_cast<long>(alarms.size()), names);
    raw(bench::RawWay::COPY)();
    server.checkSame(static_cast<long>(alarms.size()), names);

    const std::string load = bench::oneMinuteLoad();
    std::vector<bench::Side> sides{bench::side("library", library),
                                   bench::side("pipelined", raw(bench::RawWay::PIPELINED)),
                                   bench::side("COPY", raw(bench::RawWay::COPY))};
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
    const std::string serverInfo = bench::pgServerText();
    if (serverInfo.empty()) {
        std::printf(
            "no PostgreSQL server: set ALARMDB_BENCH_CONNINFO (a libpq connection text) or\n"
            "ALARMDB_TEST_PGHOST (eval \"$(scripts/pg_test_server.sh start)\")\n");
        return 0;
    }
    const std::string dbname = "alarmdb_bench_" + std::to_string(getpid());
    PGconn* postgres = bench::pgConnect(serverInfo + " dbname=postgres");
    bench::pgRun(postgres, "CREATE DATABASE " + dbname);
    Server server;
    server.conninfo = serverInfo + " dbname=" + dbname;
    server.admin = bench::pgConnect(server.conninfo);

    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    s->setParamValue(TolvSetting::keys::DB_ENGINE, "postgres");
    s->setParamValue(TolvSetting::keys::DB_CONNINFO, server.conninfo);
    bench::openFreshPool();
    bench::createAlarmTable(TABLE);
    bench::registerAlarmTable(TABLE, true);
    server.synchronousCommit = librarySynchronousCommit();
    bench::pgRun(server.admin, "CREATE SCHEMA raw");
    for (const char* t : {TABLE, bench::FDN_TABLE})
        bench::pgRun(server.admin, std::string("CREATE TABLE raw.") + t + " (LIKE public." + t +
                                       " INCLUDING ALL)");
    std::printf("server %s, synchronous_commit: server default %s, library and raw %s\n",
                bench::pgValue(server.admin, "show server_version").c_str(),
                bench::pgValue(postgres, "show synchronous_commit").c_str(),
                server.synchronousCommit.c_str());

    std::vector<long> sizes{10000};
    if (!program.isShort())
        sizes.push_back(100000);
    for (long size : sizes)
        compareBatches(server, bench::makeAlarms(size), program.runs(size > 10000 ? 3 : 5));

    bench::closeLibrary();
    PQfinish(server.admin);
    bench::pgRun(postgres, "DROP DATABASE " + dbname + " WITH (FORCE)");
    PQfinish(postgres);
    return 0;
}
