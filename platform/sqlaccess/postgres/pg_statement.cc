// A PostgreSQL statement: its values sent as parameters, its rows read one at
// a time in single-row mode, its round (savepoint, prepare, the statement,
// release, sync) sent at once.
#include <strings.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pg_connection.h"

namespace sqlaccess {
namespace pg {
namespace {

// PostgreSQL type identifiers read as numbers.
const Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26,
          kFloat4Oid = 700, kFloat8Oid = 701, kNumericOid = 1700;

// Anything but a plain query may change the database.
bool mayWrite(const std::string& sql) {
    // Opening brackets are skipped so that "(select 1) union (select 2)" counts as a query. A text
    // that opens with "with" or with a comment counts as a write, even if it only reads.
    size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '('))
        ++i;
    return strncasecmp(sql.c_str() + i, "select", 6) != 0;
}

// Pipeline mode takes only the extended query protocol, hence the parameter call with no
// parameters. The text also names the step in the message should queueing fail.
void queuePlain(PgLink& link, const char* sql) {
    link.queued(PQsendQueryParams(link.pg(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0), sql);
}

}  // namespace

// numberEachPlaceholder() fills origin_ while sql_ is being initialised, so origin_ must be
// declared before sql_, and sql_ before writes_. "a = $1 or b = $1" becomes "a = $1 or b = $2"
// with origin_ {0, 0}.
PgStatement::PgStatement(PgConnection* conn, const std::string& sql)
    : conn_(conn), sql_(numberEachPlaceholder(sql, origin_)), writes_(mayWrite(sql_)) {
    conn_->registerStatement(this);
}

PgStatement::~PgStatement() {
    if (!conn_)
        return;
    // Comes before statementGone(), as a round still open has to be read to its end through the
    // connection.
    reset();
    conn_->statementGone(this);
}

// Grows the list on demand, so parameters may be bound in any order. The reference holds only
// until the next growth.
PgStatement::Value& PgStatement::slot(int i) {
    if (static_cast<size_t>(i) >= values_.size())
        values_.resize(static_cast<size_t>(i) + 1);
    return values_[static_cast<size_t>(i)];
}

void PgStatement::setText(int i, const char* p, size_t n) {
    Value& v = slot(i);
    v.text.assign(p, n);
    v.null = false;
}

void PgStatement::bindLong(int i, long v) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room. It writes no closing NUL; the length comes from r.ptr.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    setText(i, buf, static_cast<size_t>(r.ptr - buf));
}

void PgStatement::bindDouble(int i, double v) {
    char buf[32];
    // 17 significant digits bring back the same double when read: 0.1 is sent as
    // 0.10000000000000001.
    int n = std::snprintf(buf, sizeof buf, "%.17g", v);
    setText(i, buf, static_cast<size_t>(n));
}

void PgStatement::bindText(int i, const char* p, size_t n, bool) {
    // A PostgreSQL text ends at a NUL: it would be stored cut.
    if (const void* nul = std::memchr(p, 0, n)) {
        // The parameter is counted from 1 and the byte from 0: "ab\0c" as the first value is
        // reported as parameter 1, byte 2.
        throw SAException(SA_ERR_LIBRARY,
                          SAString("text bound to parameter " + std::to_string(i + 1) +
                                   " holds a NUL byte at byte " +
                                   std::to_string(static_cast<const char*>(nul) - p) +
                                   ", which PostgreSQL cannot store"));
    }
    setText(i, p, n);
}

void PgStatement::start() {
    conn_->settle(this);
    PgLink& link = conn_->link();
    if (!link.connected()) {
        throw SAException(SA_ERR_CONNECTION_LOST, SAString("the connection to PostgreSQL (" +
                                                           link.described() + ") is lost"));
    }
    link.checkServer();
    // Inside an open transaction a savepoint lets a failed statement be undone alone. On an idle
    // connection the statement is a transaction of its own, which lostDuringRun() must know. In a
    // transaction that has already failed, both flags stay false.
    savepoint_ = conn_->txStatus() == PQTRANS_INTRANS;
    autocommit_ = conn_->txStatus() == PQTRANS_IDLE;
    savepointTaken_ = roundSent_ = false;
    const std::string* name = conn_->planFor(sql_, preparing_);
    PGconn* pg = link.pg();
    // Each numbered placeholder takes the value of the parameter it came from: with origin_ {0, 0}
    // and "5" bound first, "5" is sent twice. A parameter never bound goes as NULL.
    std::vector<const char*> ptrs(origin_.size());
    for (size_t p = 0; p < ptrs.size(); ++p) {
        size_t k = static_cast<size_t>(origin_[p]);
        ptrs[p] = k < values_.size() && !values_[k].null ? values_[k].text.c_str() : nullptr;
    }
    const int n = static_cast<int>(ptrs.size());
    // Answers come back in the order of queueing, and the reads below rely on it. After an error
    // the server skips everything up to the sync, so a failed statement's RELEASE is not run and
    // the savepoint is still there to go back to.
    if (savepoint_)
        queuePlain(link, "SAVEPOINT sa_stmt");
    if (preparing_)
        link.queued(PQsendPrepare(pg, name->c_str(), sql_.c_str(), 0, nullptr), "prepare");
    if (name)
        link.queued(PQsendQueryPrepared(pg, name->c_str(), n, ptrs.data(), nullptr, nullptr, 0),
                    "statement");
    else
        link.queued(
            PQsendQueryParams(pg, sql_.c_str(), n, nullptr, ptrs.data(), nullptr, nullptr, 0),
            "statement");
    if (savepoint_)
        queuePlain(link, "RELEASE SAVEPOINT sa_stmt");
    link.sync();
    // Set only once sync() has returned: a loss while sending is then reported as a plain loss,
    // not as an unknown outcome.
    roundSent_ = true;
    onLink_ = true;
    conn_->roundOpened(this);
    // The savepoint's and the prepare's answers come first, each followed by
    // the end of its results.
    if (savepoint_) {
        // The first next() takes the answer, the second the nullptr that ends it. If the savepoint
        // failed, closeRound() throws while savepointTaken_ is still false, so nothing is undone.
        Result r = link.next();
        link.next();
        if (!succeeded(r.get()))
            closeRound(std::move(r));
        savepointTaken_ = true;
    }
    if (preparing_) {
        Result r = link.next();
        link.next();
        if (!succeeded(r.get())) {
            // The connection is told first, because closeRound() throws.
            conn_->preparedFailed(sql_);
            closeRound(std::move(r));
        }
    }
    // Must come after the earlier answers are read and before the statement's first result is
    // fetched. Its answer is not checked, as onResult() also copes with a whole result.
    PQsetSingleRowMode(pg);
}

// Rows read ahead come first, in order, then those still on the link. When neither is left, the
// round was lost during readAhead(), and the loss kept there is raised now.
PGresult* PgStatement::nextOwnResult() {
    if (!ahead_.empty()) {
        current_ = std::move(ahead_.front());
        ahead_.pop_front();
    } else if (onLink_) {
        current_ = conn_->link().next();
    } else {
        throw SAException(SA_ERR_CONNECTION_LOST, SAString(lostAhead_));
    }
    return current_.get();
}

// In single-row mode each row is a result of its own, and a last one without rows ends the set,
// giving false. A whole result of three rows gives true, and step() then walks through it.
bool PgStatement::onResult() {
    row_ = 0;
    if (current_ && PQresultStatus(current_.get()) == PGRES_SINGLE_TUPLE)
        return true;
    ended_ = true;
    if (!succeeded(current_.get())) {
        Result failure = std::move(current_);
        if (onLink_)
            closeRound(std::move(failure));  // raises it
        // A failure that was read ahead has no round left to close, and readAhead() has already
        // gone back to the savepoint, so it is only raised.
        raise(conn_->link().pg(), failure.get());
    }
    changes_ = rowsChanged(current_.get());
    if (onLink_)
        closeRound(nullptr);
    // A whole result, had single-row mode not been taken.
    return PQntuples(current_.get()) > 0;
}

// What is left of the round (the end of the statement's results, the
// release, the sync) carries nothing more to read.
void PgStatement::closeRound(Result failure) {
    // The round is read to its end before anything is raised or undone, which leaves the link free
    // for the next round. With a failure this method does not return.
    conn_->readRound(failure, [](Result) {});
    onLink_ = false;
    conn_->roundClosed(this);
    if (!failure)
        return;
    if (savepointTaken_)
        conn_->undoStatement();
    raise(conn_->link().pg(), failure.get());
}

bool PgStatement::step() {
    if (!conn_)
        throw SAException(SA_ERR_LIBRARY, "the connection of this statement is closed");
    try {
        if (!ran_) {
            // Set before start(), so a run that fails is not sent a second time unless reset() is
            // called.
            ran_ = true;
            ended_ = false;
            start();
        } else if (current_ && row_ + 1 < PQntuples(current_.get())) {
            // Tested before ended_, which onResult() has already set for a whole result: with
            // three rows, row_ goes 0, 1, 2 and only then does the set end. A single-row result
            // never comes here.
            ++row_;
            return true;
        } else if (ended_) {
            return false;
        }
        nextOwnResult();
        return onResult();
    } catch (const SAException& e) {
        if (e.ErrNativeCode() == SA_ERR_CONNECTION_LOST)
            lostDuringRun(e);
        throw;
    }
}

void PgStatement::lostDuringRun(const SAException& e) {
    // With ended_ set and no current result, a further step() returns false instead of reading
    // from the dead link.
    onLink_ = false;
    ended_ = true;
    current_.reset();
    // On its own, a write commits at the round's sync: once that is sent,
    // it may have been done although no answer came.
    if (autocommit_ && writes_ && roundSent_) {
        throw SAException(
            SA_ERR_OUTCOME_UNKNOWN,
            SAString(e.ErrText() + "; whether the statement took effect is not known"));
    }
    throw e;
}

// Takes the rest of the round into memory so that the link is free while this statement can still
// be stepped. All remaining rows are held at once.
void PgStatement::readAhead() {
    bool failed = false;
    try {
        bool last = ended_;
        while (!last) {
            Result r = conn_->link().next();
            last = !r || PQresultStatus(r.get()) != PGRES_SINGLE_TUPLE;
            failed = last && !succeeded(r.get());
            // The ending result is kept too, be it a success or a failure, so onResult() meets it
            // in its place after the rows.
            ahead_.push_back(std::move(r));
        }
        Result rest;
        conn_->readRound(rest, [](Result) {});
    } catch (const SAException& e) {
        // The link is gone; the reader meets that loss after the rows read.
        lostAhead_ = e.ErrText();
    }
    onLink_ = false;
    conn_->roundClosed(this);
    // A failure leaves the open transaction usable for the next statement.
    if (failed && savepointTaken_)
        conn_->undoStatement();
}

// Unread rows are fetched and thrown away, as the link cannot serve another round before this one
// ends; giving up on a large result therefore takes time. Bound values are kept for the next run.
void PgStatement::reset() {
    if (conn_ && onLink_) {
        try {
            Result failure;
            for (bool last = ended_; !last;) {
                Result r = conn_->link().next();
                last = !r || PQresultStatus(r.get()) != PGRES_SINGLE_TUPLE;
                if (last && !succeeded(r.get()))
                    failure = std::move(r);
            }
            closeRound(std::move(failure));
        } catch (const SAException&) {
            // A statement given up on: its failure is no one's to report.
        }
    }
    onLink_ = false;
    ahead_.clear();
    lostAhead_.clear();
    current_.reset();
    ran_ = ended_ = false;
    row_ = 0;
    changes_ = 0;
}

void PgStatement::readColumn(int i, SAField& f) const {
    PGresult* r = current_.get();
    // Tested first, since PQgetvalue gives an empty string for a null, which would look like an
    // empty text.
    if (PQgetisnull(r, row_, i)) {
        f.setValue(SA_dtNull, 0, 0, nullptr, 0);
        return;
    }
    const char* p = PQgetvalue(r, row_, i);
    size_t n = static_cast<size_t>(PQgetlength(r, row_, i));
    Oid type = PQftype(r, i);
    // All values arrive as text. A numeric without a point is read as an integer: "42" becomes a
    // long and "42.50" a double. "NaN" starts with a letter and goes to strtod.
    const bool whole = type == kInt8Oid || type == kInt4Oid || type == kInt2Oid ||
                       type == kOidOid ||
                       (type == kNumericOid && !std::strchr(p, '.') && !std::isalpha(*p));
    if (whole) {
        long v = 0;
        auto res = std::from_chars(p, p + n, v);
        // A numeric may exceed the type: 9223372036854775808 is refused here rather than returned
        // as some other number.
        if (res.ec == std::errc::result_out_of_range) {
            throw SAException(SA_ERR_LIBRARY, SAString("column " + std::string(PQfname(r, i)) +
                                                       " holds " + std::string(p, n) +
                                                       ", beyond the range of a 64-bit integer"));
        }
        f.setValue(SA_dtLong, v, static_cast<double>(v), nullptr, 0);
    } else if (type == kFloat8Oid || type == kFloat4Oid || type == kNumericOid) {
        double d = std::strtod(p, nullptr);
        // Both forms are given: 2.5 is stored as the double 2.5 and the long 2.
        f.setValue(SA_dtDouble, static_cast<long>(d), d, nullptr, 0);
    } else if (type == kBoolOid) {
        // The server writes a boolean as "t" or "f".
        long v = *p == 't' ? 1 : 0;
        f.setValue(SA_dtLong, v, static_cast<double>(v), nullptr, 0);
    } else {
        // Every other type, dates included, is passed on in the server's own text form.
        f.setValue(SA_dtString, 0, 0, p, n);
    }
}

}  // namespace pg
}  // namespace sqlaccess
