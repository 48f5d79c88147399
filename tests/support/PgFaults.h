// Test support: a PostgreSQL server that stops answering, two ways. A
// stopped server process (SIGSTOP, resumed when the test is done with it, and
// at the latest after a while, so a test can never hang on it). A relay of
// the test's own between its connections and the test server, which passes
// the bytes both ways until told to stop: all of them (a server that does not
// answer at all, new connections included), or those of one connection from
// a chosen byte on (the connection breaks at that moment; once its client
// lets go, the server's side is closed, as when the client's host goes away),
// or only the answers from a chosen request on (they are lost on the way).
// Each stop lasts at most a given time, after which the stalled bytes pass
// again and a stopped connection breaks: a test of code that would wait for
// ever still ends.
#ifndef TESTS_SUPPORT_PGFAULTS_H_
#define TESTS_SUPPORT_PGFAULTS_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEngine.h"

namespace testsupport {

class StoppedBackend {
  public:
    StoppedBackend(pid_t pid, std::chrono::milliseconds most) : pid_(pid) {
        ::kill(pid_, SIGSTOP);
        watchdog_ = std::thread([this, most] {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait_for(lock, most, [this] { return done_; });
            ::kill(pid_, SIGCONT);
        });
    }
    ~StoppedBackend() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        watchdog_.join();
        ::kill(pid_, SIGCONT);
    }
    StoppedBackend(const StoppedBackend&) = delete;
    StoppedBackend& operator=(const StoppedBackend&) = delete;

  private:
    pid_t pid_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watchdog_;
};

class PgRelay {
  public:
    // Listens on a Unix socket in dir (its port 5432), or on TCP at 127.0.0.1
    // when tcp is true.
    explicit PgRelay(const std::string& dir, bool tcp = false) {
        if (tcp) {
            listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t n = sizeof a;
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
            port_ = ntohs(a.sin_port);
            host_ = "127.0.0.1";
        } else {
            listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a = unixAddress(dir + "/.s.PGSQL.5432");
            ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
            port_ = 5432;
            host_ = dir;
        }
        ::listen(listen_, 64);
        if (::pipe(wake_) != 0)
            wake_[0] = wake_[1] = -1;
        acceptor_ = std::thread([this] { acceptLoop(); });
        watcher_ = std::thread([this] { watch(); });
    }

    ~PgRelay() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stopping_ = true;
            stalled_ = false;
            for (auto& l : links_) {
                ::shutdown(l->client, SHUT_RDWR);
                ::shutdown(l->server, SHUT_RDWR);
            }
        }
        cv_.notify_all();
        char c = 0;
        (void)!::write(wake_[1], &c, 1);
        acceptor_.join();
        watcher_.join();
        for (auto& l : links_) {
            l->up.join();
            l->down.join();
            ::close(l->client);
            ::close(l->server);
        }
        ::close(listen_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    PgRelay(const PgRelay&) = delete;
    PgRelay& operator=(const PgRelay&) = delete;

    std::string conninfo(const std::string& dbname) const {
        return "host=" + host_ + " port=" + std::to_string(port_) +
               " user=" + envOr("ALARMDB_TEST_PGUSER", "postgres") + " dbname=" + dbname;
    }
    int port() const { return port_; }

    // For at most `most`: nothing passes on any connection, and new ones are
    // not answered.
    void stall(std::chrono::milliseconds most) {
        std::lock_guard<std::mutex> lock(mu_);
        stalled_ = true;
        stopUntil(most);
    }
    void resume() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stalled_ = false;
        }
        wakeAll();
    }
    // New connections are not answered (the open ones go on) while on.
    void holdNewConnections(bool on) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            holdNew_ = on;
        }
        wakeAll();
    }

    // On the first connection whose requests hold pattern, the requests pass
    // up to bytesPast bytes after the pattern's first byte (bytesPast < 0:
    // up to that many bytes before the end of the read that holds it); from
    // then on nothing passes either way on that connection, for at most
    // `most`.
    void cutAfter(const std::string& pattern, long bytesPast, std::chrono::milliseconds most) {
        arm(pattern, bytesPast, false, most);
    }
    // On the first connection whose requests hold pattern, no answer passes
    // back from then on (for at most `most`); the requests still do.
    void loseAnswersAfter(const std::string& pattern, std::chrono::milliseconds most) {
        arm(pattern, 0, true, most);
    }
    // Whether the armed stop took effect (the connection was cut, or its
    // answers began to be lost).
    bool fired() const {
        std::lock_guard<std::mutex> lock(mu_);
        return fired_;
    }
    // The rounds the server has ended so far (its ReadyForQuery messages),
    // over every connection of a Unix-socket relay: one per round trip.
    long roundsEnded() const {
        std::lock_guard<std::mutex> lock(mu_);
        return rounds_;
    }

  private:
    struct Link {
        int client = -1, server = -1;
        std::string seen;      // the last requests' bytes, to find a pattern across reads
        bool trapped = false;  // the armed pattern was seen on it
        long budget = 0;       // request bytes that still pass once trapped
        bool frozen = false;   // nothing passes either way
        bool answersLost = false;
        std::string header;  // of the server message being read
        long messageLeft = 0;
        std::thread up, down;
    };

    static sockaddr_un unixAddress(const std::string& path) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return a;
    }

    void arm(const std::string& pattern, long bytesPast, bool answersOnly,
             std::chrono::milliseconds most) {
        std::lock_guard<std::mutex> lock(mu_);
        pattern_ = pattern;
        bytesPast_ = bytesPast;
        answersOnly_ = answersOnly;
        fired_ = false;
        armed_ = true;
        for (auto& l : links_) {
            if (!l->frozen && !l->answersLost) {
                l->trapped = false;
                l->seen.clear();
            }
        }
        stopUntil(most);
    }

    // Under mu_.
    void stopUntil(std::chrono::milliseconds most) {
        until_ = std::chrono::steady_clock::now() + most;
        cv_.notify_all();
    }

    void wakeAll() {
        cv_.notify_all();
        char c = 0;
        (void)!::write(wake_[1], &c, 1);
    }

    // Ends each stop once its time is up.
    void watch() {
        std::unique_lock<std::mutex> lock(mu_);
        while (!stopping_) {
            if (until_ == std::chrono::steady_clock::time_point()) {
                cv_.wait(lock);
                continue;
            }
            if (cv_.wait_until(lock, until_) != std::cv_status::timeout)
                continue;
            if (std::chrono::steady_clock::now() < until_)
                continue;
            until_ = std::chrono::steady_clock::time_point();
            stalled_ = false;
            armed_ = false;
            for (auto& l : links_) {
                if (l->trapped) {
                    ::shutdown(l->client, SHUT_RDWR);
                    ::shutdown(l->server, SHUT_RDWR);
                }
            }
            cv_.notify_all();
            char c = 0;
            (void)!::write(wake_[1], &c, 1);
        }
    }

    void acceptLoop() {
        for (;;) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            bool stalled;
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (stopping_)
                    return;
                stalled = stalled_ || holdNew_;
            }
            ::poll(stalled ? p + 1 : p, stalled ? 1 : 2, 1000);
            if (p[1].revents & POLLIN) {
                char buf[16];
                (void)!::read(wake_[0], buf, sizeof buf);
                continue;
            }
            if (stalled || !(p[0].revents & POLLIN))
                continue;
            int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0)
                continue;
            int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a = unixAddress(envOr("ALARMDB_TEST_PGHOST", "/tmp") + "/.s.PGSQL." +
                                        envOr("ALARMDB_TEST_PGPORT", "5432"));
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard<std::mutex> lock(mu_);
            if (stopping_) {
                ::close(client);
                ::close(server);
                return;
            }
            links_.push_back(std::make_unique<Link>());
            Link* l = links_.back().get();
            l->client = client;
            l->server = server;
            l->up = std::thread([this, l] { pass(l, true); });
            l->down = std::thread([this, l] { pass(l, false); });
        }
    }

    // How many of the n request bytes in buf pass; arms the trap when its
    // pattern is seen. Under mu_.
    size_t requestBytesToPass(Link* l, const char* buf, size_t n) {
        if (!l->trapped && armed_) {
            const size_t kept = l->seen.size();
            l->seen.append(buf, n);
            size_t at = l->seen.find(pattern_);
            if (at != std::string::npos) {
                l->trapped = true;
                armed_ = false;
                if (answersOnly_) {
                    fired_ = l->answersLost = true;
                    return n;
                }
                l->budget = bytesPast_ < 0
                                ? static_cast<long>(n) + bytesPast_
                                : static_cast<long>(at) - static_cast<long>(kept) + bytesPast_;
            } else if (l->seen.size() > pattern_.size()) {
                l->seen.erase(0, l->seen.size() - pattern_.size());
            }
        }
        if (!l->trapped || l->answersLost)
            return l->frozen ? 0 : n;
        size_t pass = static_cast<size_t>(std::max(0L, std::min(l->budget, static_cast<long>(n))));
        l->budget -= static_cast<long>(pass);
        if (l->budget <= 0)
            fired_ = l->frozen = true;
        return pass;
    }

    // Follows the server's messages (a type byte, a length) to count the
    // ends of rounds. Under mu_.
    void countRounds(Link* l, const char* buf, size_t n) {
        for (size_t i = 0; i < n;) {
            if (l->messageLeft > 0) {
                size_t k = std::min(static_cast<size_t>(l->messageLeft), n - i);
                i += k;
                l->messageLeft -= static_cast<long>(k);
                continue;
            }
            l->header.push_back(buf[i++]);
            if (l->header.size() < 5)
                continue;
            const unsigned char* h = reinterpret_cast<const unsigned char*>(l->header.data());
            l->messageLeft = static_cast<long>((static_cast<unsigned long>(h[1]) << 24) |
                                               (h[2] << 16) | (h[3] << 8) | h[4]) -
                             4;
            if (h[0] == 'Z')
                ++rounds_;
            l->header.clear();
        }
    }

    void pass(Link* l, bool requests) {
        const int from = requests ? l->client : l->server;
        const int to = requests ? l->server : l->client;
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(from, buf, sizeof buf);
            if (n <= 0)
                break;
            size_t send = 0;
            {
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait(lock, [this] { return !stalled_ || stopping_; });
                if (stopping_)
                    break;
                if (requests) {
                    send = requestBytesToPass(l, buf, static_cast<size_t>(n));
                } else {
                    send = l->frozen || l->answersLost ? 0 : static_cast<size_t>(n);
                    countRounds(l, buf, send);
                }
            }
            for (size_t done = 0; done < send;) {
                ssize_t w = ::send(to, buf + done, send - done, MSG_NOSIGNAL);
                if (w <= 0)
                    break;
                done += static_cast<size_t>(w);
            }
        }
        // One side let go: so does the other.
        ::shutdown(to, SHUT_RDWR);
        ::shutdown(from, SHUT_RDWR);
    }

    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::string host_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool stalled_ = false, stopping_ = false, holdNew_ = false;
    std::chrono::steady_clock::time_point until_;
    std::string pattern_;
    long bytesPast_ = 0;
    bool answersOnly_ = false, armed_ = false, fired_ = false;
    long rounds_ = 0;
    std::vector<std::unique_ptr<Link>> links_;
    std::thread acceptor_, watcher_;
};

// Runs write once for each moment at which the relay breaks its connection:
// from the first byte of pattern on, step bytes apart at first and then ever
// further apart, until a moment falls past the end of what write sends; then
// just before a COMMIT and just after it (the last byte of its round held
// back, so the server has the COMMIT whole). After each write that the break
// reached, check(where) looks at what it left (where names the moment).
// Answers how many moments were reached.
template <class Write, class Check>
int breakAtManyMoments(PgRelay& relay, const char* pattern, long step,
                       std::chrono::milliseconds most, Write&& write, Check&& check) {
    const auto at = [&](const char* p, long k) {
        relay.cutAfter(p, k, most);
        write();
        if (relay.fired())
            check(k < 0 ? std::string(p) + " whole, the round's last byte held back"
                        : std::to_string(k) + " bytes after " + p);
        return relay.fired();
    };
    int moments = 0;
    for (long k = 0; at(pattern, k); k = k < 3 * step ? k + step : k * 3) ++moments;
    for (long k : {0L, -1L}) moments += at("COMMIT", k) ? 1 : 0;
    return moments;
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_PGFAULTS_H_
