// The retry loop of the utilities: each try takes its own connection; only a
// database exception thrown by a statement is tried again.
#ifndef ALARMDB_UTIL_RETRY_H_
#define ALARMDB_UTIL_RETRY_H_

#include <optional>

#include <utils/OSUtils.h>

namespace Tolvfmdb {

struct RetryPolicy {
    int tries;
    unsigned long pauseMs;  // before the next try; 0 for none
    long exhausted;         // the result after the last failed try
    bool pauseAfterLast = false;
};

// tryOnce answers the call's result, or nothing when a statement threw (the
// exception already shown). No pause follows the last try unless the policy
// asks for one.
template <class Try>
long runWithRetries(const RetryPolicy& policy, Try tryOnce) {
    for (int attempt = 1;; ++attempt) {
        std::optional<long> result = tryOnce();
        if (result)
            return *result;
        bool last = attempt >= policy.tries;
        if (policy.pauseMs > 0 && (!last || policy.pauseAfterLast))
            Sleep(policy.pauseMs);
        if (last)
            return policy.exhausted;
    }
}

}  // namespace Tolvfmdb

#endif  // ALARMDB_UTIL_RETRY_H_
