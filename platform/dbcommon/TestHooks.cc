// State of the failure-injection hooks.
#include "dbcommon/TestHooks.h"

#include "HookState.h"
#include "dbcommon/ServiceFlag.h"

namespace Tolvfmdb {
namespace testhooks {

// Never destroyed: Init and getConn ask it, and may run from late static destructors.
HookState& state() {
    static HookState* s = new HookState();
    return *s;
}

void setInitResult(long code) {
    state().initResult.store(code);
}

// The lock makes count, code and text change together, so takeGetConnFailure cannot pair a new
// code with an old text.
void failGetConn(int times, int code, const std::string& text) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().getConnFailures = times;
    state().getConnCode = code;
    state().getConnText = text;
}

void setServiceStopping(bool stopping) {
    // Drops a pending countdown, which could otherwise still turn the flag to stopping later.
    state().serviceCountdown.store(0);
    Tolvfm::CFMServiceFlag::instance()->setServiceStatus(
        stopping ? Tolvfm::CFMServiceFlag::SERVICE_STOPPING
                 : Tolvfm::CFMServiceFlag::SERVICE_RUNNING);
}

void stopServiceAfterQuestions(int n) {
    setServiceStopping(n <= 0);
    // Set last, because setServiceStopping zeroes the countdown. With n = 2 it starts at 3: two
    // questions leave the flag alone and the third stops it.
    state().serviceCountdown.store(n > 0 ? n + 1 : 0);
}

long initCalls() {
    return state().initCalls.load();
}
int lastInitArgument() {
    return state().lastInitArg.load();
}

void reset() {
    setInitResult(0);
    failGetConn(0, 0, "");
    setServiceStopping(false);
    state().initCalls.store(0);
    state().lastInitArg.store(0);
}

long onInit(int attempts) {
    state().initCalls.fetch_add(1);
    state().lastInitArg.store(attempts);
    return state().initResult.load();
}

bool serviceStopsNow() {
    std::atomic<int>& left = state().serviceCountdown;
    // Only the caller that takes the count from 1 to 0 gets true; at zero or below nothing is
    // subtracted, so the hook stays off.
    return left.load(std::memory_order_relaxed) > 0 && left.fetch_sub(1) == 1;
}

bool takeGetConnFailure(int& code, std::string& text) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().getConnFailures == 0)
        return false;
    // A negative count is never decremented, so failures go on until failGetConn or reset changes
    // it.
    if (state().getConnFailures > 0)
        --state().getConnFailures;
    code = state().getConnCode;
    text = state().getConnText;
    return true;
}

}  // namespace testhooks
}  // namespace Tolvfmdb
