// What the library itself asks of the test hooks: each statement before it runs,
// the start of a lock wait, and the pool mode. The library is built twice: with
// ALARMDB_TEST_HOOKS=1 for the test library, where these reach the hooks, and
// with ALARMDB_TEST_HOOKS=0 for the installed library, where they do nothing.
#ifndef PLATFORM_SQLACCESS_HOOKS_INTERNAL_H_
#define PLATFORM_SQLACCESS_HOOKS_INTERNAL_H_

#include <atomic>
#include <string>

#include "sqlaccess/TestHooks.h"

#ifndef ALARMDB_TEST_HOOKS
#error "ALARMDB_TEST_HOOKS is set by the build: 0 for the installed library, 1 for the tests' one"
#endif

namespace sqlaccess {
namespace testhooks {

#if ALARMDB_TEST_HOOKS

extern std::atomic<bool> g_statementHooksOn;
void onStatementSlow(const std::string& text);

// Records the statement and throws the injected failure when one matches.
inline void onStatement(const std::string& text) {
    if (g_statementHooksOn.load(std::memory_order_relaxed))
        onStatementSlow(text);
}

PoolMode poolMode();

extern std::atomic<bool> g_lockWaitHookOn;
void lockWaitSlow();

// A connection starts to wait for another connection's lock.
inline void lockWaitStarts() {
    if (g_lockWaitHookOn.load(std::memory_order_relaxed))
        lockWaitSlow();
}

#else

inline void onStatement(const std::string&) {}
inline PoolMode poolMode() {
    return PoolMode::Normal;
}
inline void lockWaitStarts() {}

#endif

}  // namespace testhooks
}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_HOOKS_INTERNAL_H_
