// One libpq connection whose every wait has a deadline, and what the process
// knows of each server: a call the server does not answer within the deadline
// drops the connection, and for a while after a failure calls and reconnects
// to that server fail at once instead of each waiting again.
#ifndef PLATFORM_SQLACCESS_POSTGRES_PG_LINK_H_
#define PLATFORM_SQLACCESS_POSTGRES_PG_LINK_H_

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "pg_conninfo.h"

namespace sqlaccess {
namespace pg {

using Clock = std::chrono::steady_clock;

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

class ServerState;

// libpq's text on one line: its lines joined, the trailing blanks dropped.
std::string oneLine(const char* text);

class PgLink {
  public:
    PgLink(const ConnOptions& options, long deadlineMs);
    ~PgLink();
    PgLink(const PgLink&) = delete;
    PgLink& operator=(const PgLink&) = delete;

    // Opens the connection in pipeline mode; throws SAException with libpq's
    // reason. bypassHoldBack: try even while reconnects to the server are held
    // back (to learn a commit's outcome).
    void connect(bool bypassHoldBack = false);
    // Closes the connection; the server never hears of anything not yet sent.
    void drop();
    // Called each time an open connection is closed.
    void setOnDrop(std::function<void()> onDrop) { onDrop_ = std::move(onDrop); }
    bool connected() const { return pg_ != nullptr && PQstatus(pg_) == CONNECTION_OK; }
    PGconn* pg() const { return pg_; }
    const std::string& described() const { return options_.described; }
    long deadlineMs() const { return deadlineMs_; }

    // Fails at once (dropping the connection) while the server is taken to
    // be not answering.
    void checkServer();
    // A queueing call of libpq answered 1; else the connection is lost.
    void queued(int sent, const char* what);
    // Each wait below ends one deadline after it began.
    // Sends what is queued.
    void flush();
    // Ends the round: sends what is queued with a sync.
    void sync();
    // Sends what is queued and asks the server to send what it has so far.
    void flushRequest();
    // The next result of the round; nullptr between two statements' results.
    Result next();
    // Drops the connection and throws the loss (SA_ERR_CONNECTION_LOST).
    [[noreturn]] void lost(const std::string& why, bool noAnswer);

  private:
    Clock::time_point deadline() const {
        return Clock::now() + std::chrono::milliseconds(deadlineMs_);
    }
    // Waits for the socket; false when the deadline passed first.
    bool wait(bool forWrite, Clock::time_point until);

    ConnOptions options_;
    long deadlineMs_;
    ServerState& server_;
    PGconn* pg_ = nullptr;
    std::function<void()> onDrop_;
};

}  // namespace pg
}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_POSTGRES_PG_LINK_H_
