// A PostgreSQL batch: every row one execution of the prepared statement, the
// rows pipelined in rounds of a thousand, inside the batch's own transaction
// (opened and committed in those rounds) or a savepoint of the open one.
// The transaction's id comes back before its COMMIT is sent, so a commit
// whose answer is lost can be settled with the server.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>

#include "pg_connection.h"

namespace sqlaccess {
namespace pg {
namespace {

// Batch rows sent between two syncs: their answers stay well inside the
// socket buffers, so neither side waits on the other.
const long kRowsPerSync = 1000;

const Oid kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23;

// A whole number in the server's binary form of an integer column, when it
// fits: no text to write or parse.
bool appendBinaryInteger(long n, Oid type, std::string& buf) {
    int bytes = type == kInt8Oid ? 8 : type == kInt4Oid ? 4 : type == kInt2Oid ? 2 : 0;
    if (bytes == 0 || (bytes < 8 && (n < -(1L << (bytes * 8 - 1)) || n >= (1L << (bytes * 8 - 1)))))
        return false;
    for (int i = bytes - 1; i >= 0; --i)
        buf.push_back(static_cast<char>((static_cast<unsigned long>(n) >> (i * 8)) & 0xff));
    return true;
}

// One row's values as libpq takes them, placeholder by placeholder, in one
// buffer: integers in binary where the column is one, the rest NUL-ended text.
struct RowValues {
    std::string buf;
    std::vector<long> at;  // -1 for NULL
    std::vector<int> lengths, formats;
    std::vector<const char*> ptrs;

    explicit RowValues(size_t placeholders)
        : at(placeholders), lengths(placeholders), formats(placeholders), ptrs(placeholders) {}

    void fill(const EngineValue* row, size_t columns, const char* arena,
              const std::vector<int>& origin, const std::vector<Oid>& types) {
        buf.clear();
        char number[32];
        for (size_t p = 0; p < at.size(); ++p) {
            const size_t k = static_cast<size_t>(origin[p]);
            const EngineValue* v = k < columns ? row + k : nullptr;
            const size_t start = buf.size();
            at[p] = static_cast<long>(start);
            formats[p] = 0;
            switch (v ? v->type : SA_dtNull) {
                case SA_dtLong:
                case SA_dtShort:
                    if (p < types.size() && appendBinaryInteger(v->l, types[p], buf)) {
                        formats[p] = 1;
                        break;
                    }
                    buf.append(number, std::to_chars(number, number + sizeof number, v->l).ptr);
                    break;
                case SA_dtDouble:
                    buf.append(number, static_cast<size_t>(
                                           std::snprintf(number, sizeof number, "%.17g", v->d)));
                    break;
                case SA_dtString:
                case SA_dtCLob:
                    // An empty text stays a text, never NULL.
                    buf.append(v->len ? arena + v->off : "", v->len);
                    break;
                default:
                    at[p] = -1;
            }
            lengths[p] = static_cast<int>(buf.size() - start);
            buf.push_back('\0');
        }
        for (size_t p = 0; p < at.size(); ++p) ptrs[p] = at[p] < 0 ? nullptr : buf.data() + at[p];
    }
};

// A PostgreSQL text ends at a NUL: a batch holding one is refused whole
// before anything is sent, never stored cut.
void refuseNul(const EngineValue* v, size_t columns, long rows, const char* arena) {
    for (long r = 0; r < rows; ++r) {
        for (size_t k = 0; k < columns; ++k, ++v) {
            if ((v->type != SA_dtString && v->type != SA_dtCLob) || v->len == 0)
                continue;
            if (const void* nul = std::memchr(arena + v->off, 0, v->len)) {
                throw SAException(
                    SA_ERR_LIBRARY,
                    SAString("text of row " + std::to_string(r + 1) + ", parameter " +
                             std::to_string(k + 1) + " holds a NUL byte at byte " +
                             std::to_string(static_cast<const char*>(nul) - (arena + v->off)) +
                             ", which PostgreSQL cannot store"));
            }
        }
    }
}

// What each statement queued in a batch's rounds is.
enum class Part { Head, TransactionId, Row, Tail };

}  // namespace

long PgStatement::runRows(const EngineValue* v, size_t columns, long rows, const char* arena) {
    reset();
    refuseNul(v, columns, rows, arena);
    std::vector<Oid> types;
    const std::string name = conn_->batchStatement(sql_, types);
    PgLink& link = conn_->link();
    link.checkServer();
    PGconn* pg = link.pg();
    const bool own = conn_->batchOwnsTransaction();
    const int pid = PQbackendPID(pg);
    const int n = static_cast<int>(origin_.size());
    RowValues row(origin_.size());
    std::deque<Part> parts;
    long total = 0, xid = 0;
    Result failure;
    const auto take = [&](Result r) {
        if (parts.empty()) {
            return;
        } else if (!r) {
            parts.pop_front();
        } else if (parts.front() == Part::Row) {
            total += rowsChanged(r.get());
        } else if (parts.front() == Part::TransactionId) {
            xid = std::atol(PQgetvalue(r.get(), 0, 0));
        } else if (parts.front() == Part::Head && !own) {
            conn_->batchSavepointTaken();
        }
    };
    const auto plain = [&](const char* sql, Part part) {
        link.queued(PQsendQueryParams(pg, sql, 0, nullptr, nullptr, nullptr, nullptr, 0), sql);
        parts.push_back(part);
    };
    bool commitSent = false;
    try {
        if (own) {
            plain("BEGIN", Part::Head);
            plain("SELECT txid_current()", Part::TransactionId);
            link.queued(PQsendFlushRequest(pg), "a flush request");
        } else {
            plain("SAVEPOINT sa_batch", Part::Head);
        }
        for (long done = 0; done < rows && !failure;) {
            const long chunk = std::min(kRowsPerSync, rows - done);
            for (long r = 0; r < chunk; ++r, v += columns) {
                row.fill(v, columns, arena, origin_, types);
                link.queued(PQsendQueryPrepared(pg, name.c_str(), n, row.ptrs.data(),
                                                row.lengths.data(), row.formats.data(), 0),
                            "a row");
                parts.push_back(Part::Row);
            }
            done += chunk;
            if (done == rows && own) {
                // COMMIT goes only once the transaction's id is in hand.
                link.flush();
                while (!failure && parts.front() != Part::Row) {
                    Result r = link.next();
                    if (r && !succeeded(r.get()))
                        failure = std::move(r);
                    else
                        take(std::move(r));
                }
                if (!failure) {
                    plain("COMMIT", Part::Tail);
                    commitSent = true;
                }
            } else if (done == rows) {
                plain("RELEASE SAVEPOINT sa_batch", Part::Tail);
            }
            link.sync();
            conn_->readRound(failure, take);
        }
    } catch (const SAException& e) {
        if (e.ErrNativeCode() != SA_ERR_CONNECTION_LOST || !commitSent)
            throw;
        // The rows changed are no longer known; committed, all were written.
        conn_->settleLostCommit(xid, pid, e);
        return rows;
    }
    // Its round is read to the sync: what followed the failure was not run.
    if (failure)
        raise(pg, failure.get());
    return total;
}

}  // namespace pg
}  // namespace sqlaccess
