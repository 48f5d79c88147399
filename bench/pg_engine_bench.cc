// The PostgreSQL engine's own costs, each side against what raw libpq (or the
// SQLite engine) does for the same work:
//  - 5,000 inserts inside one transaction, a new command for each as the
//    library's callers make them, against raw libpq sending each insert with
//    its savepoint and release in one pipelined round trip;
//  - 2,000 deletes whose texts carry their key (each text run once), against
//    raw libpq running each text unnamed with PQexecParams;
//  - the peak memory of reading 200,000 rows of 20 columns through the
//    library on PostgreSQL and on SQLite, each read in a process of its own.
// The two sides of a timing take turns; each prints its best and median run.
// The server: the libpq connection text in ALARMDB_BENCH_CONNINFO, or the
// test server whose socket folder is in ALARMDB_TEST_PGHOST; the benchmark
// makes a database of its own there and drops it at the end.
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sqlaccess/SQLAccess.h"

namespace {

const int kRuns = 7;
const long kTransactionRows = 5000;
const long kLiteralDeletes = 2000;
const long kReadRows = 200000;
const int kNumbers = 10, kTexts = 10;

double seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double best(std::vector<double> v) {
    return *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// ---- the raw side: libpq only ----

void rawRun(PGconn* pg, const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        die(sql + ": " + PQerrorMessage(pg));
}

PGconn* rawConnect(const std::string& conninfo) {
    PGconn* pg = PQconnectdb(conninfo.c_str());
    if (PQstatus(pg) != CONNECTION_OK)
        die(std::string("connect: ") + PQerrorMessage(pg));
    return pg;
}

// Each insert with its savepoint and release, one round trip each.
void rawTransaction(PGconn* pg) {
    rawRun(pg, "BEGIN");
    if (PQenterPipelineMode(pg) != 1)
        die("pipeline");
    char key[24];
    const char* text = "a text of some length";
    for (long i = 0; i < kTransactionRows; ++i) {
        std::snprintf(key, sizeof key, "%ld", i);
        const char* values[2] = {key, text};
        PQsendQueryParams(pg, "SAVEPOINT s", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQsendQueryPrepared(pg, "ins", 2, values, nullptr, nullptr, 0);
        PQsendQueryParams(pg, "RELEASE SAVEPOINT s", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQpipelineSync(pg);
        for (;;) {
            PGresult* r = PQgetResult(pg);
            if (!r)
                continue;
            ExecStatusType st = PQresultStatus(r);
            PQclear(r);
            if (st == PGRES_PIPELINE_SYNC)
                break;
            if (st != PGRES_COMMAND_OK)
                die(std::string("raw insert: ") + PQerrorMessage(pg));
        }
    }
    PQexitPipelineMode(pg);
    rawRun(pg, "COMMIT");
}

// Each run deletes keys of its own: every text is new, as serial numbers are.
void rawLiteralDeletes(PGconn* pg, long first) {
    for (long i = first; i < first + kLiteralDeletes; ++i) {
        const std::string sql = "delete from lit where Csn = " + std::to_string(i);
        PGresult* r = PQexecParams(pg, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            die(std::string("raw delete: ") + PQerrorMessage(pg));
        PQclear(r);
    }
}

// ---- the library's side ----

void exec(SAConnection* c, const std::string& sql) {
    SACommand cmd(c, sql);
    cmd.Execute();
}

void libraryTransaction(SAConnection* c) {
    c->BeginTransaction();
    for (long i = 0; i < kTransactionRows; ++i) {
        SACommand cmd(c, "insert into tx_lib values (:1, :2)");
        cmd << i << "a text of some length";
        cmd.Execute();
    }
    c->Commit();
}

void libraryLiteralDeletes(SAConnection* c, long first) {
    for (long i = first; i < first + kLiteralDeletes; ++i)
        exec(c, "delete from lit where Csn = " + std::to_string(i));
}

SADataSourceConfig serverConfig(const std::string& conninfo) {
    SADataSourceConfig cfg;
    cfg.engine = "postgres";
    cfg.conninfo = conninfo;
    return cfg;
}

SADataSourceConfig fileConfig(const std::string& file) {
    SADataSourceConfig cfg;
    cfg.database = file;
    return cfg;
}

void makeReadTable(SAConnection* c) {
    std::string sql = "create table rd (";
    for (int k = 0; k < kNumbers; ++k) sql += "n" + std::to_string(k) + " integer, ";
    for (int k = 0; k < kTexts; ++k)
        sql += "t" + std::to_string(k) + " varchar(40)" + (k + 1 < kTexts ? ", " : ")");
    exec(c, sql);
    const long perBatch = 1000;
    SACommand ins(c);
    ins.SetExecBatch(true);
    ins.SetTable("rd");
    for (long done = 0; done < kReadRows; done += perBatch) {
        ins.SetBatchMaxRowCount(perBatch);
        for (long r = done; r < done + perBatch; ++r) {
            for (int k = 0; k < kNumbers; ++k) ins.ParamByIndex(k).setAsLong(r * 10 + k);
            for (int k = 0; k < kTexts; ++k)
                ins.ParamByIndex(kNumbers + k).setAsString() =
                    "text " + std::to_string(k) + " of row " + std::to_string(r);
            ins.EndRow();
        }
        ins.Execute(perBatch);
    }
}

long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// In a process of its own: reads every row, prints its peak memory in kB.
int readAll(const SADataSourceConfig& cfg) {
    auto conn = SADataSource(cfg).Connect();
    SACommand q(conn.get(), "select * from rd");
    q.setOption("PreFetchRows", 200L);
    q.Execute();
    long rows = 0, sum = 0;
    while (q.FetchNext()) {
        for (int k = 1; k <= kNumbers; ++k) sum += q.Field(k).asLong();
        for (int k = kNumbers + 1; k <= kNumbers + kTexts; ++k)
            sum += static_cast<long>(q.Field(k).asString().size());
        ++rows;
    }
    if (rows != kReadRows)
        die("read " + std::to_string(rows) + " rows");
    std::printf("%ld\n", peakKb());
    return 0;
}

// The peak memory in kB of this program reading the table of cfg.
long readPeak(const char* self, const std::string& engine, const std::string& where) {
    int out[2];
    if (pipe(out) != 0)
        die("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execl(self, self, "--read", engine.c_str(), where.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char buf[64] = {0};
    ssize_t n = read(out[0], buf, sizeof buf - 1);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die("the reading process failed");
    return std::atol(buf);
}

std::string serverText() {
    if (const char* c = std::getenv("ALARMDB_BENCH_CONNINFO"); c && *c)
        return c;
    if (const char* h = std::getenv("ALARMDB_TEST_PGHOST"); h && *h)
        return std::string("host=") + h + " user=postgres";
    return "";
}

void report(const char* what, const std::vector<double>& lib, const std::vector<double>& raw,
            const char* rawName) {
    std::printf("%s (best / median of %d)\n", what, kRuns);
    std::printf("  library   %8.1f / %8.1f ms\n", best(lib) * 1000, median(lib) * 1000);
    std::printf("  %-9s %8.1f / %8.1f ms\n", rawName, best(raw) * 1000, median(raw) * 1000);
    std::printf("  ratio     %8.3f / %8.3f\n", best(lib) / best(raw), median(lib) / median(raw));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0)
        return readAll(std::strcmp(argv[2], "postgres") == 0 ? serverConfig(argv[3])
                                                             : fileConfig(argv[3]));
    const std::string server = serverText();
    if (server.empty()) {
        std::printf(
            "no PostgreSQL server: set ALARMDB_BENCH_CONNINFO (a libpq connection text) or\n"
            "ALARMDB_TEST_PGHOST (eval \"$(scripts/pg_test_server.sh start)\")\n");
        return 0;
    }
    const std::string dbname = "alarmdb_engine_bench_" + std::to_string(getpid());
    PGconn* admin = rawConnect(server + " dbname=postgres");
    rawRun(admin, "CREATE DATABASE " + dbname);
    const std::string conninfo = server + " dbname=" + dbname;
    try {
        auto lib = SADataSource(serverConfig(conninfo)).Connect();
        PGconn* raw = rawConnect(conninfo);
        // Both sides commit with the durability the library's connection has.
        SACommand show(lib.get(), "show synchronous_commit");
        show.Execute();
        show.FetchNext();
        rawRun(raw, "SET synchronous_commit = " + std::string(show.Field(1).asString()));
        exec(lib.get(), "create table tx_lib (Csn integer primary key, Name varchar(40))");
        rawRun(raw, "create table tx_raw (Csn bigint primary key, Name varchar(40))");
        PGresult* p = PQprepare(raw, "ins", "insert into tx_raw values ($1, $2)", 0, nullptr);
        PQclear(p);
        exec(lib.get(), "create table lit (Csn integer primary key, Name varchar(40))");

        std::vector<double> libTx, rawTx, libLit, rawLit;
        for (int run = 0; run < kRuns; ++run) {
            exec(lib.get(), "truncate table tx_lib");
            libTx.push_back(seconds([&] { libraryTransaction(lib.get()); }));
            rawRun(raw, "truncate table tx_raw");
            rawTx.push_back(seconds([&] { rawTransaction(raw); }));
            const long first = 2 * run * kLiteralDeletes;
            libLit.push_back(seconds([&] { libraryLiteralDeletes(lib.get(), first); }));
            rawLit.push_back(seconds([&] { rawLiteralDeletes(raw, first + kLiteralDeletes); }));
        }
        report("5000 inserts in one transaction, each with its savepoint", libTx, rawTx,
               "raw libpq");
        report("2000 deletes by a key written in the text", libLit, rawLit, "raw libpq");
        PQfinish(raw);

        // The same table on each engine, each read by a process of its own.
        char dir[] = "/tmp/pg_engine_bench_XXXXXX";
        if (!mkdtemp(dir))
            die("mkdtemp");
        const std::string file = std::string(dir) + "/read.db";
        makeReadTable(lib.get());
        makeReadTable(SADataSource(fileConfig(file)).Connect().get());
        lib.reset();
        long pgPeak = 0, sqlitePeak = 0;
        for (int run = 0; run < 3; ++run) {
            pgPeak = std::max(pgPeak, readPeak(argv[0], "postgres", conninfo));
            sqlitePeak = std::max(sqlitePeak, readPeak(argv[0], "sqlite", file));
        }
        std::printf("peak memory reading %ld rows of %d columns\n", kReadRows, kNumbers + kTexts);
        std::printf("  PostgreSQL %8ld kB\n  SQLite     %8ld kB\n  ratio      %8.3f\n", pgPeak,
                    sqlitePeak, static_cast<double>(pgPeak) / static_cast<double>(sqlitePeak));
        std::remove(file.c_str());
        std::remove((file + "-wal").c_str());
        std::remove((file + "-shm").c_str());
        rmdir(dir);
    } catch (const SAException& e) {
        die(std::string("library: ") + e.ErrText());
    }
    rawRun(admin, "DROP DATABASE " + dbname + " WITH (FORCE)");
    PQfinish(admin);
    return 0;
}
