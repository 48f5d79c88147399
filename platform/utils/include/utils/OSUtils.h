// Operating-system stand-ins: Sleep and GetSystemTimeAsFileTime, both routed
// through replaceable hooks so tests can record pauses without waiting.
#ifndef PLATFORM_UTILS_OSUTILS_H_
#define PLATFORM_UTILS_OSUTILS_H_

#include <cstdint>
#include <functional>

#pragma GCC visibility push(default)

// 100-nanosecond intervals since 1601-01-01 (UTC), split in two halves.
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

// Pauses the calling thread for ms milliseconds (through the installed sleeper).
void Sleep(unsigned long ms);
void GetSystemTimeAsFileTime(LPFILETIME ft);

namespace TolvCommonUtils {

// The file time as one 64-bit count of 100 ns intervals.
int64_t fileTimeTicks(const FILETIME& ft);
// Milliseconds from `from` to `to` (negative when `to` is earlier).
long fileTimeDiffMs(const FILETIME& from, const FILETIME& to);

// Replaces what Sleep does; an empty function restores the real pause.
void setSleeper(std::function<void(unsigned long)> sleeper);

}  // namespace TolvCommonUtils

#pragma GCC visibility pop

// The tests' recording sleeper: only in the test build, never installed.
#ifdef ALARMDB_TEST_HOOKS
#if ALARMDB_TEST_HOOKS
#include "utils/TestHooks.h"
#endif
#endif

#endif  // PLATFORM_UTILS_OSUTILS_H_
