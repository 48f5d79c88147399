// The listeners called when the pool closes.
#include "dbcommon/PoolCloseListeners.h"

#include <mutex>
#include <vector>

namespace Tolvfmdb {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::function<void()>> listeners;
};

Registry& registry() {
    // Never destroyed: a shut-down may come during exit.
    static Registry* r = new Registry();
    return *r;
}

}  // namespace

void addPoolCloseListener(std::function<void()> listener) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.listeners.push_back(std::move(listener));
}

void notifyPoolClose() {
    Registry& r = registry();
    std::vector<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        now = r.listeners;
    }
    for (const std::function<void()>& listener : now) listener();
}

}  // namespace Tolvfmdb
