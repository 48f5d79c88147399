// One row of the service's name-value table.
#ifndef PLATFORM_FMCOMMON_FMNAMEVALUE_H_
#define PLATFORM_FMCOMMON_FMNAMEVALUE_H_

#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

struct FMNameValue_t {
    std::string name;
    std::string value;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_FMNAMEVALUE_H_
