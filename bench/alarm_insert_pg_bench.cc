// Alarm insert speed on PostgreSQL: 100,000 alarms with every catalogue
// column through QNFMAlarmLogInputer::addRecords, against raw libpq writing
// the same rows as prepared inserts in pipeline mode (a transaction per 1000
// rows), and against one COPY. They take turns five times; the best of each
// is kept.
// The server: the libpq connection text in ALARMDB_BENCH_CONNINFO, or the
// test server whose socket folder is in ALARMDB_TEST_PGHOST; the benchmark
// makes a database of its own there and drops it at the end.
// What separates addRecords from COPY is the extended protocol's Bind and
// Execute per row and the executor started for each; a batch sent as COPY
// (with a fall-back to the row-by-row road when a key is already stored) or as
// one insert of many rows would close most of it.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CAlmDBProviderMgr.h"
#include "FMSmartPoint.h"
#include "QNFMAlarmExtFieldResource.h"
#include "QNFMAlarmLogFieldManager.h"
#include "QNFMAlarmLogInputer.h"
#include "bench/AlarmRow.h"
#include "bench/BenchSupport.h"
#include "dbcommon/DBCommon.h"
#include "fieldprop/QNFMAlarmFieldDBInterface.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"
#include "setting/Setting.h"
#include "tests/support/SampleAlarm.h"

namespace {

const long kRows = 100000;
const long kRowsPerTransaction = 1000;
const int kRuns = 5;
const char* const kTable = "tbl_alm_log";
const char* const kRawTable = "tbl_alm_log_raw";

[[noreturn]] void die(PGconn* pg, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(pg));
    std::exit(1);
}

void run(PGconn* pg, const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        die(pg, sql.c_str());
}

PGconn* connect(const std::string& conninfo) {
    PGconn* pg = PQconnectdb(conninfo.c_str());
    if (PQstatus(pg) != CONNECTION_OK)
        die(pg, "connect");
    return pg;
}

void recreate(const std::string& table) {
    Tolvfmdb::CFMDBTools::DropTable(table);
    QNFMAlarmFieldPropManagerFactory factory;
    std::unique_ptr<QNFMAlarmFieldLog> log(factory.getConcreteAlarmFieldLog(table, false, true));
    QNFMAlarmFieldDBInterface().createTable(log.get(), false);
}

// The text form of one row's values; an empty text is NULL, as the library
// writes it in the second dialect.
struct RowTexts {
    std::vector<std::string> values;
    std::vector<const char*> ptrs;

    void fill(const Tolvfm::AlmRecord_t& r) {
        const bench::AlarmRow row(r);
        values.resize(bench::AlarmRow::kNumbers + bench::AlarmRow::kTexts);
        ptrs.resize(values.size());
        size_t i = 0;
        char buf[24];
        for (long v : row.numbers) {
            values[i].assign(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
            ptrs[i] = values[i].c_str();
            ++i;
        }
        for (const std::string* t : row.texts) {
            values[i] = *t;
            ptrs[i] = t->empty() ? nullptr : values[i].c_str();
            ++i;
        }
    }
};

// Every answer up to the next sync must be a success.
void drainToSync(PGconn* pg) {
    for (;;) {
        PGresult* r = PQgetResult(pg);
        if (!r) {
            if (PQstatus(pg) != CONNECTION_OK)
                die(pg, "pipeline");
            continue;
        }
        ExecStatusType st = PQresultStatus(r);
        PQclear(r);
        if (st == PGRES_PIPELINE_SYNC)
            return;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            die(pg, "pipelined insert");
    }
}

void rawPipelined(PGconn* pg, const Tolvfm::AlmRecordPtrList& records) {
    const int columns = bench::AlarmRow::kNumbers + bench::AlarmRow::kTexts;
    std::string insert = std::string("insert into ") + kRawTable + " values ($1";
    for (int c = 2; c <= columns; ++c) insert += ", $" + std::to_string(c);
    insert += ")";
    PGresult* prep = PQprepare(pg, "raw_insert", insert.c_str(), 0, nullptr);
    if (PQresultStatus(prep) != PGRES_COMMAND_OK)
        die(pg, "prepare");
    PQclear(prep);
    if (PQenterPipelineMode(pg) != 1)
        die(pg, "pipeline mode");
    RowTexts row;
    long n = 0;
    for (const Tolvfm::AlmRecordSmartPtr& p : records) {
        if (n % kRowsPerTransaction == 0)
            PQsendQueryParams(pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        row.fill(*p);
        if (PQsendQueryPrepared(pg, "raw_insert", columns, row.ptrs.data(), nullptr, nullptr, 0) !=
            1)
            die(pg, "send");
        if (++n % kRowsPerTransaction == 0 || n == static_cast<long>(records.size())) {
            PQsendQueryParams(pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
            PQpipelineSync(pg);
            drainToSync(pg);
        }
    }
    PQexitPipelineMode(pg);
    run(pg, "DEALLOCATE raw_insert");
}

// COPY's text form: tab between values, \N for NULL, backslash escapes.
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

void rawCopy(PGconn* pg, const Tolvfm::AlmRecordPtrList& records) {
    run(pg, "BEGIN");
    PGresult* r = PQexec(pg, (std::string("COPY ") + kRawTable + " FROM STDIN").c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN)
        die(pg, "copy");
    PQclear(r);
    std::string buf;
    char num[24];
    for (const Tolvfm::AlmRecordSmartPtr& p : records) {
        const bench::AlarmRow row(*p);
        for (long v : row.numbers) {
            buf.append(num, std::to_chars(num, num + sizeof num, v).ptr);
            buf.push_back('\t');
        }
        for (int k = 0; k < bench::AlarmRow::kTexts; ++k) {
            if (row.texts[k]->empty())
                buf += "\\N";
            else
                appendCopyText(buf, *row.texts[k]);
            buf.push_back(k + 1 < bench::AlarmRow::kTexts ? '\t' : '\n');
        }
        if (buf.size() > (1 << 16)) {
            if (PQputCopyData(pg, buf.data(), static_cast<int>(buf.size())) != 1)
                die(pg, "copy data");
            buf.clear();
        }
    }
    if (PQputCopyData(pg, buf.data(), static_cast<int>(buf.size())) != 1 ||
        PQputCopyEnd(pg, nullptr) != 1)
        die(pg, "copy end");
    r = PQgetResult(pg);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        die(pg, "copy result");
    PQclear(r);
    while ((r = PQgetResult(pg)) != nullptr) PQclear(r);
    run(pg, "COMMIT");
}

// One timed write into table made anew (not timed); best keeps the fastest.
template <class Write>
void timeInto(const char* table, double& best, Write&& write) {
    recreate(table);
    best = std::min(best, bench::timed(write));
}

std::string serverText() {
    if (const char* c = std::getenv("ALARMDB_BENCH_CONNINFO"); c && *c)
        return c;
    if (const char* h = std::getenv("ALARMDB_TEST_PGHOST"); h && *h)
        return std::string("host=") + h + " user=postgres";
    return "";
}

}  // namespace

int main() {
    const std::string server = serverText();
    if (server.empty()) {
        std::printf(
            "no PostgreSQL server: set ALARMDB_BENCH_CONNINFO (a libpq connection text) or\n"
            "ALARMDB_TEST_PGHOST (eval \"$(scripts/pg_test_server.sh start)\")\n");
        return 0;
    }
    const std::string dbname = "alarmdb_bench_" + std::to_string(getpid());
    PGconn* admin = connect(server + " dbname=postgres");
    run(admin, "CREATE DATABASE " + dbname);
    const std::string conninfo = server + " dbname=" + dbname;

    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    s->setParamValue(TolvSetting::keys::DB_ENGINE, "postgres");
    s->setParamValue(TolvSetting::keys::DB_CONNINFO, conninfo);
    if (Tolvfmdb::CDBMaintain::instance()->Init(1) != 33000) {
        std::fprintf(stderr, "cannot open the pool on %s\n", conninfo.c_str());
        return 1;
    }
    recreate(kTable);
    auto* manager = new QNFMAlarmLogFieldManager();
    manager->initialize(kTable);
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager(kTable, manager);
    CAlmDBProviderMgr::instance()->Initialize({kTable});
    Tolvfm::AlmRecordPtrList records;
    for (long i = 1; i <= kRows; ++i) {
        Tolvfm::AlmRecord_t r = makeSampleAlarm(i, 977);
        r.setAlmLevel(static_cast<char>(i % 4));
        r.setIsConfirmed(static_cast<char>(i % 2));
        records.emplace_back(new Tolvfm::AlmRecord_t(r));
    }

    QNFMAlarmLogInputer inputer(kTable);
    PGconn* raw = connect(conninfo);
    // The three take turns, so a change in the machine's load reaches them alike.
    double library = 1e30, pipelined = 1e30, copy = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        timeInto(kTable, library, [&] {
            Tolvfm::AlmRecordPtrList failed;
            if (inputer.addRecords(records, kTable, failed) != 33000 || !failed.empty()) {
                std::fprintf(stderr, "addRecords failed\n");
                std::exit(1);
            }
        });
        timeInto(kRawTable, pipelined, [&] { rawPipelined(raw, records); });
        timeInto(kRawTable, copy, [&] { rawCopy(raw, records); });
    }
    PQfinish(raw);

    CAlmDBProviderMgr::Destroy();
    QNFMAlarmExtFieldResource::cleanup();
    Tolvfmdb::CDBMaintain::instance()->Shutdown();
    run(admin, "DROP DATABASE " + dbname + " WITH (FORCE)");
    PQfinish(admin);

    const auto rate = [](double seconds) { return static_cast<double>(kRows) / seconds; };
    std::printf("%ld alarms x %d columns on PostgreSQL (best of %d):\n", kRows,
                bench::AlarmRow::kNumbers + bench::AlarmRow::kTexts, kRuns);
    std::printf("  addRecords                         %8.1f ms  %8.0f rows/s\n", library * 1000,
                rate(library));
    std::printf("  raw libpq, pipelined prepared      %8.1f ms  %8.0f rows/s\n", pipelined * 1000,
                rate(pipelined));
    std::printf("  raw libpq, COPY                    %8.1f ms  %8.0f rows/s\n", copy * 1000,
                rate(copy));
    std::printf("  ratio addRecords / pipelined %.3f, addRecords / COPY %.3f\n",
                library / pipelined, library / copy);
    return 0;
}
