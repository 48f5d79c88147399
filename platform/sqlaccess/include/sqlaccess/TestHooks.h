// Failure injection and statement recording, used only by tests.
#ifndef PLATFORM_SQLACCESS_TESTHOOKS_H_
#define PLATFORM_SQLACCESS_TESTHOOKS_H_

#include <functional>
#include <string>
#include <vector>

namespace sqlaccess {
namespace testhooks {

// The nth statement (from 1) executed from now on whose text contains
// `pattern` throws SAException(code, text); times > 1 fails that many
// matching statements in a row starting at the nth; times < 0 fails all.
void failStatement(const std::string& pattern, int nth, int code, const std::string& text,
                   int times = 1);

// Runs `action` just before the nth statement (from 1) run from now on whose
// text contains `pattern` (times > 1: that many in a row; times < 0: all). The
// action runs outside the hooks' lock, so it may wait for another process:
// it is how a test holds a process at the point where another must cut in.
void atStatement(const std::string& pattern, int nth, std::function<void()> action, int times = 1);

// Runs `action` each time a connection of this process starts to wait for a
// lock that another connection holds (SQLite's busy wait; a PostgreSQL lock
// wait is seen from outside, in pg_stat_activity).
void onLockWait(std::function<void()> action);

// Pool behaviour for the connections handed out from now on.
enum class PoolMode { Normal, NoConnection, NotConnected };
void setPoolMode(PoolMode mode);

// Records the text of every statement executed while on.
void recordStatements(bool on);
std::vector<std::string> recordedStatements();
// Statements recorded whose text contains `pattern`.
int countStatements(const std::string& pattern);

// Clears every hook above.
void reset();

}  // namespace testhooks
}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_TESTHOOKS_H_
