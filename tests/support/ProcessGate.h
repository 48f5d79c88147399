// Two real processes at a chosen interleaving. A child process stops at a
// point (a statement hook, a trace line) until the test lets it go, and tells
// the test what it reached; the test can also wait until a child is waiting
// for a lock another process holds. Nothing here sleeps to synchronise: every
// wait is for something the other side did, bounded by a time-out that fails
// the test instead of hanging it.
//
// A gate is a pair of FIFOs in a folder both processes see, made by the test
// before the child starts (forked children inherit it; re-executed ones open
// it again by folder and name).
#ifndef TESTS_SUPPORT_PROCESSGATE_H_
#define TESTS_SUPPORT_PROCESSGATE_H_

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "sqlaccess/SQLAccess.h"
#include "sqlaccess/TestHooks.h"
#include "support/TestEngine.h"

namespace testsupport {

class ProcessGate {
  public:
    // The test's side: makes the gate's FIFOs (once per folder and name).
    static void make(const std::string& folder, const std::string& name) {
        for (const char* end : {".tell", ".go"}) {
            std::string path = folder + "/" + name + end;
            if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
                throw std::runtime_error("mkfifo " + path);
        }
    }

    // Opens a gate that make() made. Both ends are opened read-write, so that
    // neither side blocks in open() waiting for the other.
    ProcessGate(const std::string& folder, const std::string& name)
        : tell_(open((folder + "/" + name + ".tell").c_str(), O_RDWR)),
          go_(open((folder + "/" + name + ".go").c_str(), O_RDWR)) {
        if (tell_ < 0 || go_ < 0)
            throw std::runtime_error("cannot open the gate " + folder + "/" + name);
    }
    ~ProcessGate() {
        close(tell_);
        close(go_);
    }
    ProcessGate(const ProcessGate&) = delete;
    ProcessGate& operator=(const ProcessGate&) = delete;

    // The child's side. A child held longer than kHoldLimitMs has lost its
    // test (failed or gone): it ends with kAbandoned rather than keep its
    // locks, and the test's output, open for good.
    static const int kHoldLimitMs = 300000;
    static const int kAbandoned = 97;
    void tell(const std::string& what) { writeLine(tell_, what); }
    void waitForGo() {
        if (readLine(go_, kHoldLimitMs).empty())
            _exit(kAbandoned);
    }
    void holdHere(const std::string& what) {
        tell(what);
        waitForGo();
    }
    // Tells the test "blocked" each time this process starts to wait for a
    // lock that another connection holds (seen on SQLite; on PostgreSQL the
    // test reads the wait from the server).
    void tellWhenBlocked() {
        sqlaccess::testhooks::onLockWait([this] { tell("blocked"); });
    }
    // Holds this process just before the nth statement whose text contains
    // pattern, telling the test `what`.
    void holdAtStatement(const std::string& pattern, const std::string& what, int nth = 1) {
        sqlaccess::testhooks::atStatement(pattern, nth, [this, what] { holdHere(what); });
    }

    // The test's side: the child's next line, "" after timeoutMs.
    std::string await(int timeoutMs = 60000) { return readLine(tell_, timeoutMs); }
    void go() { writeLine(go_, "go"); }

    // Waits until the child tells something (its own "done", say) or is
    // waiting for a lock: "blocked". On PostgreSQL the wait is a backend of
    // the database of `file` waiting for a lock (pg_stat_activity); "" after
    // timeoutMs.
    std::string awaitBlockedOrTold(const std::string& file, int timeoutMs = 60000) {
        if (!onPostgres())
            return await(timeoutMs);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        SADataSourceConfig admin;
        admin.engine = "postgres";
        admin.conninfo = pgConninfo("postgres");
        auto conn = SADataSource(admin).Connect();
        const std::string sql =
            "select count(*) from pg_stat_activity where wait_event_type = 'Lock' and datname = '" +
            pgDatabaseFor(file) + "'";
        while (std::chrono::steady_clock::now() < until) {
            std::string line = readLine(tell_, 20);
            if (!line.empty())
                return line;
            SACommand cmd(conn.get(), sql.c_str());
            cmd.Execute();
            if (cmd.FetchNext() && cmd.Field(1).asLong() > 0)
                return "blocked";
        }
        return "";
    }

  private:
    static void writeLine(int fd, const std::string& what) {
        std::string line = what + "\n";
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error("gate: write failed");
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // One line without its newline; "" when nothing came within timeoutMs.
    static std::string readLine(int fd, int timeoutMs) {
        std::string line;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            int wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
            pollfd p{fd, POLLIN, 0};
            int r = poll(&p, 1, wait);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return "";
            char c = 0;
            ssize_t n = read(fd, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return "";
            if (c == '\n')
                return line;
            line.push_back(c);
        }
    }

    int tell_;
    int go_;
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_PROCESSGATE_H_
