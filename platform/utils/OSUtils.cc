// Sleep and the system clock, routed through a replaceable sleeper.
#include "utils/OSUtils.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Provides the pause, the clock reading as a FILETIME and arithmetic on such times. Sleep calls
// g_sleeper when setSleeper has filled it, and the mutex guards that one variable.
std::mutex g_sleepMutex;
std::function<void(unsigned long)> g_sleeper;

// 100 ns intervals between 1601-01-01 and 1970-01-01.
const int64_t kEpochDiffTicks = 116444736000000000LL;

}  // namespace

void Sleep(unsigned long ms) {
    std::function<void(unsigned long)> sleeper;
    {
        std::lock_guard<std::mutex> lock(g_sleepMutex);
        // Copied so that the sleeper runs with the mutex free: it may call setSleeper, and a long
        // pause holds up no other thread.
        sleeper = g_sleeper;
    }
    if (sleeper) {
        sleeper(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
    if (ft == nullptr)
        return;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    int64_t ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100 + kEpochDiffTicks;
    ft->dwLowDateTime = static_cast<uint32_t>(static_cast<uint64_t>(ticks) & 0xffffffffu);
    ft->dwHighDateTime = static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
}

namespace TolvCommonUtils {

int64_t fileTimeTicks(const FILETIME& ft) {
    // Widened first, as shifting a 32-bit value by 32 is undefined; high 1 and low 5 give
    // 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                                ft.dwLowDateTime);
}

long fileTimeDiffMs(const FILETIME& from, const FILETIME& to) {
    // 10000 ticks make a millisecond, and the division truncates toward zero: 19999 ticks give 1.
    return static_cast<long>((fileTimeTicks(to) - fileTimeTicks(from)) / 10000);
}

void setSleeper(std::function<void(unsigned long)> sleeper) {
    std::lock_guard<std::mutex> lock(g_sleepMutex);
    g_sleeper = std::move(sleeper);
}

}  // namespace TolvCommonUtils
