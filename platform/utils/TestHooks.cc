// The recording sleeper of the tests.
#include "utils/TestHooks.h"

#include <mutex>

namespace TolvCommonUtils {

namespace {

// Makes Sleep append its milliseconds to one process-wide list, which pauses, count and clear
// reach under g_pausesMutex.
std::mutex g_pausesMutex;
std::vector<unsigned long> g_pauses;

}  // namespace

ScopedRecordingSleeper::ScopedRecordingSleeper() {
    // Drops pauses left by an earlier scope before new ones can arrive.
    clear();
    setSleeper([](unsigned long ms) {
        std::lock_guard<std::mutex> lock(g_pausesMutex);
        g_pauses.push_back(ms);
    });
}

ScopedRecordingSleeper::~ScopedRecordingSleeper() {
    // Brings back the real pause, whatever sleeper was set before this scope.
    setSleeper(nullptr);
}

std::vector<unsigned long> ScopedRecordingSleeper::pauses() const {
    std::lock_guard<std::mutex> lock(g_pausesMutex);
    return g_pauses;
}

long ScopedRecordingSleeper::count() const {
    std::lock_guard<std::mutex> lock(g_pausesMutex);
    return static_cast<long>(g_pauses.size());
}

void ScopedRecordingSleeper::clear() {
    std::lock_guard<std::mutex> lock(g_pausesMutex);
    g_pauses.clear();
}

}  // namespace TolvCommonUtils
