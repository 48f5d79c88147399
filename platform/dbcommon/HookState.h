// What the database common library asks of the test hooks: Init's injected
// answer, getConn's injected failure and the service flag's countdown. The
// library is built twice: with ALARMDB_TEST_HOOKS=1 for the test library, where
// these reach the hooks' state, and with ALARMDB_TEST_HOOKS=0 for the
// installed library, where they answer "no hook".
#ifndef PLATFORM_DBCOMMON_HOOKSTATE_H_
#define PLATFORM_DBCOMMON_HOOKSTATE_H_

#include <atomic>
#include <mutex>
#include <string>

#ifndef ALARMDB_TEST_HOOKS
#error "ALARMDB_TEST_HOOKS is set by the build: 0 for the installed library, 1 for the tests' one"
#endif

namespace Tolvfmdb {
namespace testhooks {

#if ALARMDB_TEST_HOOKS

struct HookState {
    std::atomic<long> initResult{0};
    std::atomic<long> initCalls{0};
    std::atomic<int> lastInitArg{0};
    // Questions to the service flag still answered running, plus one (0: off).
    std::atomic<int> serviceCountdown{0};
    std::mutex mutex;
    int getConnFailures = 0;
    int getConnCode = 0;
    std::string getConnText;
};

HookState& state();
// Counts an Init call; the answer injected for it, or 0 to go on.
long onInit(int attempts);
// Whether this getConn must throw, and with what.
bool takeGetConnFailure(int& code, std::string& text);
// Whether the service flag turns to stopping at this question.
bool serviceStopsNow();

#else

inline long onInit(int) {
    return 0;
}
inline bool takeGetConnFailure(int&, std::string&) {
    return false;
}
inline bool serviceStopsNow() {
    return false;
}

#endif

}  // namespace testhooks
}  // namespace Tolvfmdb

#endif  // PLATFORM_DBCOMMON_HOOKSTATE_H_
