// The frame every benchmark program runs in: its options (--short, --runs=N),
// the machine's load at its start and end, the library and a raw program
// doing the same work run in turns (library, raw, library, raw, ...) with the
// best and the median of each side and their ratio, child runs of the same
// program in a fresh process, the peak memory of a piece of work, and the
// plain sqlite3 connection the raw sides use.
#ifndef BENCH_BENCHSUPPORT_H_
#define BENCH_BENCHSUPPORT_H_

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace bench {

// ---------------------------------------------------------------- figures

// Seconds that fn takes.
template <class Fn>
double timed(Fn&& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The figures of one side's runs (seconds, or bytes).
struct Figures {
    std::vector<double> values;

    double best() const { return *std::min_element(values.begin(), values.end()); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
};

// How a figure is printed: figure * scale, then the name.
struct Unit {
    const char* name;
    double scale;
};
const Unit MS{"ms", 1e3};
const Unit MB{"MB", 1.0 / (1024 * 1024)};
const Unit US{"us", 1e6};
const Unit NS{"ns", 1e9};
const Unit BYTES{"bytes", 1};

// A figure also printed per item (per alarm, per call, per matched row).
struct Per {
    double items = 0;  // 0: not printed
    Unit unit = US;
    const char* item = "";
};

// The machine's load averages over 1, 5 and 15 minutes.
inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

inline std::string oneMinuteLoad() {
    std::string load = loadAverage();
    return load.substr(0, load.find(' '));
}

// ---------------------------------------------------------------- the program

// Options every program takes:
//   --short    the small sizes only (e.g. 10,000 alarms), for a quick look
//   --runs=N   runs of each side (each program has its own default)
// A child run of the program (runSelf) gets --child=<role> and its own
// arguments, and prints only what its parent reads.
class Program {
  public:
    Program(int argc, char** argv, const char* title) {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--short") {
                short_ = true;
            } else if (a.compare(0, 7, "--runs=") == 0) {
                runs_ = std::atoi(a.c_str() + 7);
            } else if (a.compare(0, 8, "--child=") == 0) {
                child_ = a.substr(8);
            } else if (a == "--help" || a == "-h") {
                std::printf(
                    "%s\noptions: --short (the small sizes only), --runs=N (runs of each "
                    "side)\n",
                    title);
                std::exit(0);
            } else {
                args_.push_back(a);
            }
        }
        current() = this;
        if (!child_.empty())
            return;
        std::printf("%s\n%s mode; load average at start: %s (1, 5, 15 min; %ld processors)\n",
                    title, short_ ? "short" : "full", loadAverage().c_str(),
                    sysconf(_SC_NPROCESSORS_ONLN));
        std::fflush(stdout);
    }
    ~Program() {
        current() = nullptr;
        if (!child_.empty())
            return;
        if (!summary_.empty()) {
            std::printf("\nsummary (a ratio is the first side's median over the other's):\n");
            for (const std::string& line : summary_) std::printf("  %s\n", line.c_str());
        }
        std::printf("load average at end: %s\n", loadAverage().c_str());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool isShort() const { return short_; }
    // Runs of each side: --runs=N, else fallback.
    int runs(int fallback) const { return runs_ > 0 ? runs_ : fallback; }
    // The role of a child run, "" in the parent.
    const std::string& child() const { return child_; }
    // The arguments that are not options.
    const std::vector<std::string>& args() const { return args_; }

    void addToSummary(const std::string& line) { summary_.push_back(line); }

    static Program*& current() {
        static Program* program = nullptr;
        return program;
    }

  private:
    bool short_ = false;
    int runs_ = 0;
    std::string child_;
    std::vector<std::string> args_;
    std::vector<std::string> summary_;
};

// ---------------------------------------------------------------- runs in turns

// One side of a comparison: a name and one run, which answers its figure
// (a callable answering nothing is timed, in seconds).
struct Side {
    std::string name;
    std::function<double()> run;
};

template <class Fn>
std::function<double()> figureOf(Fn fn) {
    if constexpr (std::is_same_v<decltype(fn()), double>) {
        return fn;
    } else {
        return [fn]() mutable { return timed(fn); };
    }
}

template <class Fn>
Side side(std::string name, Fn fn) {
    return Side{std::move(name), figureOf(std::move(fn))};
}

// runs rounds; each round runs every side once, in the order given, with
// prepare (not counted) before each side's run. Answers the figures per side.
inline std::vector<Figures> inTurns(int runs, const std::function<void()>& prepare,
                                    const std::vector<Side>& sides) {
    std::vector<Figures> figures(sides.size());
    for (int r = 0; r < runs; ++r) {
        for (size_t s = 0; s < sides.size(); ++s) {
            prepare();
            figures[s].values.push_back(sides[s].run());
        }
    }
    return figures;
}

inline std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

inline std::string describe(const std::string& name, const Figures& f, Unit unit, const Per& per) {
    std::string s = format("%s best %.1f %s median %.1f %s", name.c_str(), f.best() * unit.scale,
                           unit.name, f.median() * unit.scale, unit.name);
    if (per.items > 0)
        s += format(" (%.1f %s per %s)", f.median() / per.items * per.unit.scale, per.unit.name,
                    per.item);
    return s;
}

// Prints one line for what was measured: each side's best and median and
// the ratio of the first side's median (and best) to each other side's;
// the line goes to the summary as well. Answers the median ratio to the
// second side.
inline double report(const std::string& what, const std::vector<Side>& sides,
                     const std::vector<Figures>& figures, Unit unit = MS, const Per& per = Per(),
                     const std::string& loadBefore = "") {
    std::string line = what + ": ";
    for (size_t s = 0; s < sides.size(); ++s)
        line += (s ? " | " : "") + describe(sides[s].name, figures[s], unit, per);
    double ratio = 0;
    for (size_t s = 1; s < sides.size(); ++s) {
        const double r = figures[0].median() / figures[s].median();
        if (s == 1)
            ratio = r;
        line += format(" | ratio %s/%s median %.2f (best %.2f)", sides[0].name.c_str(),
                       sides[s].name.c_str(), r, figures[0].best() / figures[s].best());
    }
    line += format(" | %zu runs each", figures[0].values.size());
    if (!loadBefore.empty())
        line += ", load " + loadBefore + " -> " + oneMinuteLoad();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (Program* p = Program::current())
        p->addToSummary(line);
    return ratio;
}

// The library and a raw program doing the same work, in turns: runs rounds
// of library then raw, prepare (not timed) before each. Prints the line and
// answers the figures of both.
template <class Prepare, class Lib, class Raw>
std::vector<Figures> compare(const std::string& what, const std::string& rawName, int runs,
                             Prepare prepare, Lib lib, Raw raw, Unit unit = MS,
                             const Per& per = Per()) {
    const std::string load = oneMinuteLoad();
    std::vector<Side> sides{side("library", std::move(lib)), side(rawName, std::move(raw))};
    std::vector<Figures> figures = inTurns(runs, prepare, sides);
    report(what, sides, figures, unit, per, load);
    return figures;
}

// ---------------------------------------------------------------- failures

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
    std::exit(1);
}

// A library call that fails ends the program, as a sqlite3 failure does.
inline void require(long result, const char* what) {
    if (result != 33000)
        fail(format("%s: %ld", what, result));
}

// ---------------------------------------------------------------- child runs

// Runs this program again as a child with --child=role and args and answers
// what it printed; a child that fails ends the program.
inline std::string runSelf(const std::string& role, const std::vector<std::string>& args) {
    std::vector<std::string> words{"/proc/self/exe", "--child=" + role};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        fail("pipe");
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("child run " + role + " ended with status " + std::to_string(status));
    return out;
}

// A figure a child printed with printFigure.
inline double figureFrom(const std::string& childOutput) {
    const size_t at = childOutput.rfind("figure=");
    if (at == std::string::npos)
        fail("a child run printed no figure: " + childOutput);
    return std::strtod(childOutput.c_str() + at + 7, nullptr);
}

inline void printFigure(double figure) {
    std::printf("figure=%.9g\n", figure);
}

// ---------------------------------------------------------------- memory

inline long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, n, key) == 0)
            return std::atol(line.c_str() + n);
    }
    return -1;
}

// The bytes by which the process's peak resident size (VmHWM) rose above
// its resident size at the start, while work ran.
template <class Work>
double peakAboveBase(Work&& work) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak is now the resident size
    const long base = statusKb("VmRSS:");
    work();
    return static_cast<double>(statusKb("VmHWM:") - base) * 1024;
}

// ---------------------------------------------------------------- sqlite3

// A sqlite3 failure ends the program: its figures would mean nothing.
inline void checkSqlite(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(std::string("sqlite3: ") + sqlite3_errmsg(db));
}

// A sqlite3 connection to file with the settings the library's connections
// run with (synchronous: the commit durability, FULL by default as there).
inline sqlite3* openLikeLibrary(const std::string& file, const std::string& synchronous = "FULL") {
    sqlite3* db = nullptr;
    checkSqlite(
        sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
        db);
    const std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=" + synchronous +
                                "; PRAGMA case_sensitive_like=ON; PRAGMA temp_store=MEMORY";
    checkSqlite(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

inline void exec(sqlite3* db, const std::string& sql) {
    checkSqlite(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
}

// A prepared statement, finalized when it goes.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        checkSqlite(sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return st_; }
    // Steps once: true while it gives a row.
    bool step() {
        const int rc = sqlite3_step(st_);
        checkSqlite(rc, db_);
        return rc == SQLITE_ROW;
    }
    void reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    void bindText(int i, const std::string& text) {
        if (text.empty())
            sqlite3_bind_null(st_, i);
        else
            sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    std::string text(int i) const {
        const unsigned char* t = sqlite3_column_text(st_, i);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st_, i))
                 : std::string();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Rows through one prepared statement, a transaction per 1000; bind(stmt, i)
// binds row i.
template <class Bind>
void rawInsert(sqlite3* db, const std::string& sql, long rows, Bind bind) {
    Statement st(db, sql);
    for (long i = 0; i < rows; ++i) {
        if (i % 1000 == 0)
            exec(db, "BEGIN");
        bind(st.get(), i);
        st.step();
        sqlite3_reset(st.get());
        if (i % 1000 == 999 || i == rows - 1)
            exec(db, "COMMIT");
    }
}

}  // namespace bench

#endif  // BENCH_BENCHSUPPORT_H_
