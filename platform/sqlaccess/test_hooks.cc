// Failure injection and statement recording for tests.
#include <functional>
#include <mutex>
#include <vector>

#include "hooks_internal.h"
#include "sqlaccess/SQLAccess.h"

namespace sqlaccess {
namespace testhooks {

// Tests register rules here, and onStatementSlow matches a statement's text against them by plain
// substring: matching actions run first, then the text is recorded, then a matching failure rule
// throws. The rules, the recording and the lock-wait action sit in one State under one mutex. Code
// that changes the rules, the recording switch or the lock-wait action calls refreshFlag before it
// lets go of the mutex, which keeps the two atomic flags in step with them.
std::atomic<bool> g_statementHooksOn{false};
std::atomic<bool> g_lockWaitHookOn{false};

namespace {

struct FailRule {
    std::string pattern;
    int nth;
    int code;
    std::string text;
    int times;
    // Counts the matches since the rule was added; nth and times are compared with it.
    int seen = 0;
};

struct PauseRule {
    std::string pattern;
    int nth;
    std::function<void()> action;
    int times;
    int seen = 0;
};

struct State {
    std::mutex mu;
    std::vector<FailRule> rules;
    std::vector<PauseRule> pauses;
    std::function<void()> lockWait;
    bool recording = false;
    std::vector<std::string> recorded;
    // Atomic because setPoolMode and poolMode use it without taking mu.
    std::atomic<PoolMode> poolMode{PoolMode::Normal};
};

// Never destroyed: every getConn asks it, also from late static destructors.
State& state() {
    static State* s = new State();
    return *s;
}

// Call with mu held, as it reads the containers and the stored action.
void refreshFlag(State& s) {
    g_statementHooksOn = s.recording || !s.rules.empty() || !s.pauses.empty();
    g_lockWaitHookOn = static_cast<bool>(s.lockWait);
}

}  // namespace

void failStatement(const std::string& pattern, int nth, int code, const std::string& text,
                   int times) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    // An nth below 1 is taken as 1, so the first match fires.
    s.rules.push_back(FailRule{pattern, nth < 1 ? 1 : nth, code, text, times});
    refreshFlag(s);
}

void atStatement(const std::string& pattern, int nth, std::function<void()> action, int times) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.pauses.push_back(PauseRule{pattern, nth < 1 ? 1 : nth, std::move(action), times});
    refreshFlag(s);
}

void onLockWait(std::function<void()> action) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.lockWait = std::move(action);
    refreshFlag(s);
}

// The action is copied under the mutex and run after its release, so it may itself call onLockWait
// or reset without a deadlock.
void lockWaitSlow() {
    std::function<void()> action;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mu);
        action = s.lockWait;
    }
    if (action)
        action();
}

void setPoolMode(PoolMode mode) {
    state().poolMode = mode;
}

PoolMode poolMode() {
    return state().poolMode.load();
}

void recordStatements(bool on) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.recording = on;
    refreshFlag(s);
}

std::vector<std::string> recordedStatements() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.recorded;
}

int countStatements(const std::string& pattern) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    int n = 0;
    for (const std::string& t : s.recorded) {
        if (t.find(pattern) != std::string::npos)
            ++n;
    }
    return n;
}

void reset() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.rules.clear();
    s.pauses.clear();
    s.lockWait = nullptr;
    s.recording = false;
    s.recorded.clear();
    s.poolMode = PoolMode::Normal;
    refreshFlag(s);
}

void onStatementSlow(const std::string& text) {
    State& s = state();
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        for (PauseRule& p : s.pauses) {
            if (text.find(p.pattern) == std::string::npos)
                continue;
            ++p.seen;
            // Fires on matches nth to nth + times - 1, or on every match from nth when times is
            // negative: nth 2 with times 3 fires on matches 2, 3 and 4.
            if (p.seen >= p.nth && (p.times < 0 || p.seen < p.nth + p.times))
                actions.push_back(p.action);
        }
    }
    // Run with the mutex free, since an action may block or call these hooks. A failure rule added
    // by an action already applies to this same statement.
    for (const auto& action : actions) action();
    std::lock_guard<std::mutex> lock(s.mu);
    // Recorded ahead of the failure rules, so a statement made to fail still counts in
    // countStatements.
    if (s.recording)
        s.recorded.push_back(text);
    for (FailRule& r : s.rules) {
        if (text.find(r.pattern) == std::string::npos)
            continue;
        ++r.seen;
        if (r.seen >= r.nth && (r.times < 0 || r.seen < r.nth + r.times)) {
            // The throw ends the loop, so rules later in the list do not count this statement.
            throw SAException(r.code, SAString(r.text));
        }
    }
}

}  // namespace testhooks
}  // namespace sqlaccess
