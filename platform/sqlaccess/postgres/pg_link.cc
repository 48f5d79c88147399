// Connecting and waiting on libpq without ever blocking past a deadline: the
// socket is non-blocking and every wait is a poll() that ends with the
// deadline. A server that stops answering cannot be cancelled (a cancel
// request needs the server too), so its connection is dropped; calls to it
// fail at once for one deadline, and reconnects back off.
#include "pg_link.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "sqlaccess/SQLAccess.h"

namespace sqlaccess {
namespace pg {

namespace {

// Reconnects after a prompt refusal: the first again after 250 ms, doubling
// up to 4 s; a server that did not answer at all is left for one deadline.
const long kFirstRetryMs = 250;
// At least the doubling's fifth step: 250, 500, 1000, 2000 and 4000 ms, after which every wait
// stays at 4000.
const long kLongestRetryMs = 4000;

// Whole milliseconds left until t, cut down and never negative. With 0.9 ms left the answer is 0,
// so callers treat the last fraction of a millisecond as already passed.
long msUntil(Clock::time_point t) {
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return d < 0 ? 0 : static_cast<long>(d);
}

// Takes the place of libpq's default notice processor, which prints the server's notices to
// stderr.
void silentNotice(void*, const char*) {}

}  // namespace

// "FATAL: a\nDETAIL: b\n" becomes "FATAL: a; DETAIL: b". The blank check keeps empty lines from
// doubling the separator, and the separator left by the final newline is trimmed at the end. Null
// gives an empty string.
std::string oneLine(const char* text) {
    std::string s = text ? text : "";
    std::string out;
    for (char c : s) {
        if (c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += "; ";
        } else if (c != '\r') {
            out.push_back(c);
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
    return out;
}

// One per server (by its connection text), never destroyed: connections of
// every thread share it.
class ServerState {
  public:
    // The mutex guards only the map. The reference stays valid after it is released because each
    // state is held by pointer and no entry is ever erased.
    static ServerState& of(const std::string& key) {
        static std::mutex* mu = new std::mutex();
        static auto* all = new std::map<std::string, std::unique_ptr<ServerState>>();
        std::lock_guard<std::mutex> lock(*mu);
        std::unique_ptr<ServerState>& s = (*all)[key];
        if (!s)
            s = std::make_unique<ServerState>();
        return *s;
    }

    // Before any failure connectAfter_ is the clock's epoch, so the wait comes out as 0 and the
    // attempt goes ahead.
    void mayConnect(const std::string& described) {
        std::lock_guard<std::mutex> lock(mu_);
        long wait = msUntil(connectAfter_);
        if (wait > 0) {
            throw SAException(
                SA_ERR_CONNECTION_LOST,
                SAString("PostgreSQL (" + described + "): no new connection is tried for " +
                         std::to_string(wait) + " ms more; the last attempt failed: " + reason_));
        }
    }

    // A lock-free look on every call.
    void mayCall(const std::string& described) {
        // Relaxed order is enough: the number is used by itself, and reason_ is read only under
        // the mutex below. The value 0 means that no hold is set.
        Clock::rep until = callAfter_.load(std::memory_order_relaxed);
        if (until == 0 || Clock::now().time_since_epoch().count() >= until)
            return;
        std::lock_guard<std::mutex> lock(mu_);
        // The time is measured again because the hold may have run out while this thread waited
        // for the mutex; then the call is let through.
        long wait = msUntil(Clock::time_point(Clock::duration(until)));
        if (wait > 0) {
            throw SAException(SA_ERR_CONNECTION_LOST,
                              SAString("PostgreSQL (" + described + ") is not called for " +
                                       std::to_string(wait) + " ms more: " + reason_));
        }
    }

    // Holds back reconnects only: callAfter_ is left alone, so connections already open to the
    // same server go on working.
    void connectFailed(const std::string& reason, bool noAnswer, long deadlineMs) {
        std::lock_guard<std::mutex> lock(mu_);
        reason_ = reason;
        ++failures_;
        // The third prompt failure in a row gives 250 << 2 = 1000 ms. The shift stops at 5, which
        // already exceeds the 4000 ms limit, so a long run of failures cannot overflow it.
        long wait = noAnswer
                        ? deadlineMs
                        : std::min(kLongestRetryMs, kFirstRetryMs << std::min(failures_ - 1, 5));
        connectAfter_ = Clock::now() + std::chrono::milliseconds(wait);
    }

    // Sets one instant for both holds, so calls on other open links and new connections fail
    // together until it passes.
    void noAnswer(const std::string& reason, long deadlineMs) {
        std::lock_guard<std::mutex> lock(mu_);
        reason_ = reason;
        connectAfter_ = Clock::now() + std::chrono::milliseconds(deadlineMs);
        callAfter_.store(connectAfter_.time_since_epoch().count(), std::memory_order_relaxed);
    }

    // One success lifts both holds for every link to this server, also when it came from an
    // attempt that bypassed the hold.
    void connected() {
        std::lock_guard<std::mutex> lock(mu_);
        failures_ = 0;
        connectAfter_ = Clock::time_point();
        callAfter_.store(0, std::memory_order_relaxed);
    }

  private:
    std::mutex mu_;
    Clock::time_point connectAfter_;
    std::atomic<Clock::rep> callAfter_{0};
    int failures_ = 0;
    std::string reason_;
};

PgLink::PgLink(const ConnOptions& options, long deadlineMs)
    : options_(options), deadlineMs_(deadlineMs), server_(ServerState::of(options.described)) {}

// An open connection still runs the onDrop_ callback here, so whatever the callback uses must
// outlive the link.
PgLink::~PgLink() {
    drop();
}

void PgLink::drop() {
    if (!pg_)
        return;
    PQfinish(pg_);
    // Cleared before the callback runs, so the callback sees connected() as false and a nested
    // drop() returns at once.
    pg_ = nullptr;
    if (onDrop_)
        onDrop_();
}

void PgLink::connect(bool bypassHoldBack) {
    // Comes before the hold-back test: even when that test throws, the old connection is gone.
    drop();
    if (!bypassHoldBack)
        server_.mayConnect(options_.described);
    // These point into the strings of options_, which must stay unchanged until
    // PQconnectStartParams returns. A null pointer ends each list.
    std::vector<const char*> kw, val;
    for (size_t i = 0; i < options_.keywords.size(); ++i) {
        kw.push_back(options_.keywords[i].c_str());
        val.push_back(options_.values[i].c_str());
    }
    kw.push_back(nullptr);
    val.push_back(nullptr);
    // libpq leaves connect_timeout to the caller when a connection is polled, so it is applied
    // here. A deadline of 30000 ms with connect_timeout=10 gives 10000 ms for the whole attempt.
    long budget = deadlineMs_;
    if (options_.connectTimeoutMs > 0)
        budget = std::min(budget, options_.connectTimeoutMs);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(budget);
    // Always throws. The callers build the reason as a string of its own first, since drop() frees
    // the connection that holds libpq's message.
    const auto fail = [&](const std::string& why, bool noAnswer) {
        drop();
        server_.connectFailed(why, noAnswer, deadlineMs_);
        throw SAException(SA_ERR_CONNECTION_LOST, SAString("cannot connect to PostgreSQL (" +
                                                           options_.described + "): " + why));
    };
    // The 0 tells libpq not to expand a dbname that is itself a connection text.
    pg_ = PQconnectStartParams(kw.data(), val.data(), 0);
    if (!pg_)
        fail("out of memory", false);
    // libpq asks that a fresh attempt be treated as if the last poll had answered "writing".
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (PQstatus(pg_) != CONNECTION_BAD && st != PGRES_POLLING_OK &&
           st != PGRES_POLLING_FAILED) {
        if (!wait(st == PGRES_POLLING_WRITING, until))
            fail("no answer within " + std::to_string(budget) + " ms", true);
        st = PQconnectPoll(pg_);
    }
    if (PQstatus(pg_) != CONNECTION_OK)
        fail(oneLine(PQerrorMessage(pg_)), false);
    PQsetNoticeProcessor(pg_, silentNotice, nullptr);
    // Pipeline mode lets several statements be queued before any answer is read; non-blocking mode
    // makes PQflush return when the socket is full, so that flush() keeps its deadline.
    if (PQsetnonblocking(pg_, 1) != 0 || PQenterPipelineMode(pg_) != 1)
        fail(oneLine(PQerrorMessage(pg_)), false);
    server_.connected();
}

// True means "let libpq look", not "ready": a missing socket or a poll error also gives true, and
// the caller's next libpq call reports it. The socket is asked for on every turn, as libpq may
// change it while connecting.
bool PgLink::wait(bool forWrite, Clock::time_point until) {
    for (;;) {
        pollfd p{PQsocket(pg_), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        if (p.fd < 0)
            return true;  // libpq reports the failure itself
        long ms = msUntil(until);
        // poll takes an int, so one turn lasts an hour at most; a longer wait goes round again
        // with the time left.
        int n = poll(&p, 1, static_cast<int>(std::min(ms, 3600000L)));
        if (n > 0)
            return true;
        if (n == 0 && ms <= 0)
            return false;
        if (n < 0 && errno != EINTR)
            return true;
    }
}

void PgLink::checkServer() {
    try {
        server_.mayCall(options_.described);
    } catch (const SAException&) {
        drop();
        throw;
    }
}

// The message is put together before drop(). With noAnswer the whole server is held back for one
// deadline; a connection that merely broke leaves the other links alone.
void PgLink::lost(const std::string& why, bool noAnswer) {
    const std::string text = "PostgreSQL (" + options_.described + ") " + why;
    drop();
    if (noAnswer)
        server_.noAnswer(why, deadlineMs_);
    throw SAException(SA_ERR_CONNECTION_LOST, SAString(text));
}

void PgLink::queued(int sent, const char* what) {
    if (sent != 1)
        lost(std::string("cannot take ") + what + ": " + oneLine(PQerrorMessage(pg_)), false);
}

// PQflush answers 0 when all is sent, 1 when some is left and -1 on failure. The deadline covers
// the whole loop, not each turn.
void PgLink::flush() {
    const Clock::time_point until = deadline();
    for (;;) {
        int r = PQflush(pg_);
        if (r == 0)
            return;
        if (r < 0)
            lost("broke while sending: " + oneLine(PQerrorMessage(pg_)), false);
        // The server may be waiting for us to read before it reads more.
        pollfd p{PQsocket(pg_), POLLIN | POLLOUT, 0};
        long ms = msUntil(until);
        int n = poll(&p, 1, static_cast<int>(std::min(ms, 3600000L)));
        if (n == 0 && ms <= 0)
            lost("did not take what was sent within " + std::to_string(deadlineMs_) +
                     " ms; the connection is dropped",
                 true);
        // Input is only moved into libpq's buffer here, and next() hands it out later. Without
        // this, a server blocked on sending its results would never read the rest of ours.
        if (n > 0 && (p.revents & POLLIN) && PQconsumeInput(pg_) != 1)
            lost("broke: " + oneLine(PQerrorMessage(pg_)), false);
    }
}

void PgLink::sync() {
    queued(PQpipelineSync(pg_), "a sync");
    flush();
}

void PgLink::flushRequest() {
    queued(PQsendFlushRequest(pg_), "a flush request");
    flush();
}

// PQgetResult is called only once libpq is no longer busy, as it would otherwise block with no
// deadline. Each result gets a full deadline, so a long round may last longer than one. A
// statement's own failure is returned, not thrown: the caller must check the result.
Result PgLink::next() {
    const Clock::time_point until = deadline();
    while (PQisBusy(pg_)) {
        if (!wait(false, until))
            lost("did not answer within " + std::to_string(deadlineMs_) +
                     " ms; the connection is dropped",
                 true);
        if (PQconsumeInput(pg_) != 1)
            lost("broke: " + oneLine(PQerrorMessage(pg_)), false);
    }
    Result r(PQgetResult(pg_));
    if (PQstatus(pg_) != CONNECTION_OK) {
        // The result's text is preferred, since it may carry the server's own reason for ending
        // the connection.
        std::string why = r ? oneLine(PQresultErrorMessage(r.get())) : std::string();
        lost("broke: " + (why.empty() ? oneLine(PQerrorMessage(pg_)) : why), false);
    }
    return r;
}

}  // namespace pg
}  // namespace sqlaccess
