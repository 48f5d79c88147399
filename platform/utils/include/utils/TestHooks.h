// Pauses recorded instead of waited for, used only by tests.
#ifndef PLATFORM_UTILS_TESTHOOKS_H_
#define PLATFORM_UTILS_TESTHOOKS_H_

#include <vector>

#include "utils/OSUtils.h"

namespace TolvCommonUtils {

// While alive, Sleep records each pause and returns at once.
class ScopedRecordingSleeper {
  public:
    ScopedRecordingSleeper();
    ~ScopedRecordingSleeper();
    ScopedRecordingSleeper(const ScopedRecordingSleeper&) = delete;
    ScopedRecordingSleeper& operator=(const ScopedRecordingSleeper&) = delete;

    std::vector<unsigned long> pauses() const;
    long count() const;
    void clear();
};

}  // namespace TolvCommonUtils

#endif  // PLATFORM_UTILS_TESTHOOKS_H_
