// An alarm export order, as far as the alarm database reads it: the condition
// that selects the exported alarms of a table.
#ifndef PLATFORM_FMCOMMON_ALARMEXP_H_
#define PLATFORM_FMCOMMON_ALARMEXP_H_

#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

class AlarmExp {
  public:
    virtual ~AlarmExp() = default;
    // The where-condition of the export for table (program-built SQL, with
    // its values escaped); "" when the export takes every alarm.
    virtual std::string getExpCondition(const std::string& /*table*/) const {
        return std::string();
    }
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_ALARMEXP_H_
