// What the library itself asks of the test hooks: each statement before it runs,
// and the pool mode.
#ifndef PLATFORM_SQLACCESS_HOOKS_INTERNAL_H_
#define PLATFORM_SQLACCESS_HOOKS_INTERNAL_H_

#include <atomic>
#include <string>

#include "sqlaccess/TestHooks.h"

namespace sqlaccess {
namespace testhooks {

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

}  // namespace testhooks
}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_HOOKS_INTERNAL_H_
