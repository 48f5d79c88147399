// Alarms written and FDNs numbered by raw libpq, as a careful hand-written
// program would, a transaction per batch:
// - a first round trip (only when the batch has FDN names that its cache
//   lacks) begins, locks tbl_fdn_mgr against other numbering writers, reads
//   those names (= any($1)) and the largest identifier;
// - then the missing names are numbered by one insert from two arrays and the
//   rows follow as pipelined prepared inserts and the commit (one more round
//   trip), or as one COPY.
// Names read or numbered are cached once committed. Also the small libpq
// helpers the PostgreSQL benchmarks share.
#ifndef BENCH_RAWPGALARMS_H_
#define BENCH_RAWPGALARMS_H_

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/AlarmData.h"
#include "bench/BenchSupport.h"

namespace bench {

[[noreturn]] inline void pgDie(PGconn* pg, const std::string& what) {
    fail(what + ": " + PQerrorMessage(pg));
}

inline void pgRun(PGconn* pg, const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        pgDie(pg, sql);
}

inline std::string pgValue(PGconn* pg, const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
        pgDie(pg, sql);
    std::string v = PQgetvalue(r, 0, 0);
    PQclear(r);
    return v;
}

inline PGconn* pgConnect(const std::string& conninfo) {
    PGconn* pg = PQconnectdb(conninfo.c_str());
    if (PQstatus(pg) != CONNECTION_OK)
        pgDie(pg, "connect");
    return pg;
}

inline void pgPrepare(PGconn* pg, const char* name, const std::string& sql) {
    PGresult* r = PQprepare(pg, name, sql.c_str(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        pgDie(pg, sql);
    PQclear(r);
}

// The answers up to the next sync, which must all succeed; answers the
// results that hold rows, in order (the caller clears them).
inline std::vector<PGresult*> pgCollect(PGconn* pg) {
    std::vector<PGresult*> rows;
    for (;;) {
        PGresult* r = PQgetResult(pg);
        if (!r) {
            if (PQstatus(pg) != CONNECTION_OK)
                pgDie(pg, "pipeline");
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
            pgDie(pg, "pipelined statement");
    }
}

inline void pgSend(PGconn* pg, const char* sql) {
    if (PQsendQueryParams(pg, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
        pgDie(pg, sql);
}

inline void pgSendPrepared(PGconn* pg, const char* name, int n, const char* const* values) {
    if (PQsendQueryPrepared(pg, name, n, values, nullptr, nullptr, 0) != 1)
        pgDie(pg, name);
}

// A text array literal: every element quoted, backslash and quote escaped.
template <class Item>
std::string pgArray(const std::vector<Item>& items) {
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
inline void appendCopyText(std::string& out, const std::string& text) {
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
    PgAlarmWriter(PGconn* pg, const std::string& table, RawWay way)
        : pg_(pg), table_(table), way_(way) {
        pgPrepare(pg, "insert_alarm",
                  "insert into " + table + " (" + columnList() + ") values (" +
                      dollarPlaceholders(COLUMN_COUNT) + ")");
        pgPrepare(pg, "read_names",
                  std::string("select fdnid, fdnname from ") + FDN_TABLE +
                      " where fdnname = any($1::text[])");
        pgPrepare(pg, "max_id", std::string("select coalesce(max(fdnid), 0) from ") + FDN_TABLE);
        pgPrepare(pg, "number_names",
                  std::string("insert into ") + FDN_TABLE +
                      " (fdnid, fdnname) select * from unnest($1::bigint[], $2::text[])");
    }

    // alarms in transactions of batch rows each.
    void write(const std::vector<Alarm>& alarms, size_t batch) {
        for (size_t from = 0; from < alarms.size(); from += batch)
            writeBatch(alarms, from, std::min(alarms.size(), from + batch));
    }

  private:
    static std::string dollarPlaceholders(int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += (i > 1 ? ", $" : "$") + std::to_string(i);
        return s;
    }

    void writeBatch(const std::vector<Alarm>& alarms, size_t from, size_t to) {
        if (PQenterPipelineMode(pg_) != 1)
            pgDie(pg_, "pipeline mode");
        batchIds_.clear();
        newIds_.clear();
        newNames_.clear();
        if (!readNames(alarms, from, to))
            pgSend(pg_, "BEGIN");
        if (way_ == RawWay::PIPELINED) {
            if (!newNames_.empty())
                sendNumbering();
            for (size_t i = from; i < to; ++i) sendRow(alarms[i]);
            pgSend(pg_, "COMMIT");
            PQpipelineSync(pg_);
            pgCollect(pg_);
            PQexitPipelineMode(pg_);
        } else {
            if (!newNames_.empty())
                sendNumbering();
            PQpipelineSync(pg_);
            pgCollect(pg_);
            PQexitPipelineMode(pg_);
            copyRows(alarms, from, to);
            pgRun(pg_, "COMMIT");
        }
        ids_.insert(batchIds_.begin(), batchIds_.end());
    }

    // The first round trip when the batch has names the cache lacks: begin,
    // lock the table against other numbering writers, read those names and
    // the largest identifier, and give the names the table lacks the next
    // identifiers. False when there was nothing to read.
    bool readNames(const std::vector<Alarm>& alarms, size_t from, size_t to) {
        std::vector<std::string> wanted;
        for (size_t i = from; i < to; ++i) {
            for (const FdnColumn& f : FDN_COLUMNS) {
                const std::string& name = alarms[i].texts[f.text];
                if (!name.empty() && ids_.count(name) == 0 && batchIds_.emplace(name, 0).second)
                    wanted.push_back(name);
            }
        }
        if (wanted.empty())
            return false;
        pgSend(pg_, "BEGIN");
        pgSend(pg_,
               (std::string("LOCK TABLE ") + FDN_TABLE + " IN SHARE ROW EXCLUSIVE MODE").c_str());
        const std::string names = pgArray(wanted);
        const char* values[] = {names.c_str()};
        pgSendPrepared(pg_, "read_names", 1, values);
        pgSendPrepared(pg_, "max_id", 0, nullptr);
        PQpipelineSync(pg_);
        std::vector<PGresult*> rows = pgCollect(pg_);
        if (rows.size() != 2)
            fail("the reads of the FDN names");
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
        const std::string ids = pgArray(newIds_), names = pgArray(newNames_);
        const char* values[] = {ids.c_str(), names.c_str()};
        pgSendPrepared(pg_, "number_names", 2, values);
    }

    long idOf(const std::string& name) const {
        if (name.empty())
            return NO_FDN;
        auto it = batchIds_.find(name);
        return it != batchIds_.end() ? it->second : ids_.at(name);
    }

    // The row's values as texts, numbers first; an empty text is NULL.
    void rowTexts(const Alarm& a) {
        long numbers[NUMBER_COUNT];
        std::copy(a.numbers, a.numbers + NUMBER_COUNT, numbers);
        for (const FdnColumn& f : FDN_COLUMNS) numbers[f.id] = idOf(a.texts[f.text]);
        char buf[24];
        for (int c = 0; c < NUMBER_COUNT; ++c) {
            values_[c].assign(buf, std::to_chars(buf, buf + sizeof buf, numbers[c]).ptr);
            pointers_[c] = values_[c].c_str();
        }
        for (int t = 0; t < TEXT_COUNT; ++t)
            pointers_[NUMBER_COUNT + t] = a.texts[t].empty() ? nullptr : a.texts[t].c_str();
    }

    void sendRow(const Alarm& a) {
        rowTexts(a);
        pgSendPrepared(pg_, "insert_alarm", COLUMN_COUNT, pointers_);
    }

    void copyRows(const std::vector<Alarm>& alarms, size_t from, size_t to) {
        PGresult* r =
            PQexec(pg_, ("COPY " + table_ + " (" + columnList() + ") FROM STDIN").c_str());
        if (PQresultStatus(r) != PGRES_COPY_IN)
            pgDie(pg_, "copy");
        PQclear(r);
        std::string buf;
        for (size_t i = from; i < to; ++i) {
            rowTexts(alarms[i]);
            for (int c = 0; c < COLUMN_COUNT; ++c) {
                if (pointers_[c] == nullptr)
                    buf += "\\N";
                else
                    appendCopyText(buf, pointers_[c]);
                buf.push_back(c + 1 < COLUMN_COUNT ? '\t' : '\n');
            }
        }
        if (PQputCopyData(pg_, buf.data(), static_cast<int>(buf.size())) != 1 ||
            PQputCopyEnd(pg_, nullptr) != 1)
            pgDie(pg_, "copy data");
        r = PQgetResult(pg_);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            pgDie(pg_, "copy result");
        PQclear(r);
        while ((r = PQgetResult(pg_)) != nullptr) PQclear(r);
    }

    PGconn* pg_;
    std::string table_;
    RawWay way_;
    std::unordered_map<std::string, long> ids_;       // committed names
    std::unordered_map<std::string, long> batchIds_;  // the batch's names
    std::vector<std::string> newIds_, newNames_;      // numbered in this batch
    std::string values_[NUMBER_COUNT];
    const char* pointers_[COLUMN_COUNT] = {};
};

inline std::string pgServerText() {
    if (const char* c = std::getenv("ALARMDB_BENCH_CONNINFO"); c && *c)
        return c;
    if (const char* h = std::getenv("ALARMDB_TEST_PGHOST"); h && *h)
        return std::string("host=") + h + " user=postgres";
    return "";
}

}  // namespace bench

#endif  // BENCH_RAWPGALARMS_H_
