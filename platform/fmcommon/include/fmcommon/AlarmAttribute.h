// An order to change attribute columns of stored alarms: the serial numbers of
// the alarms and the new value of each column, by column name.
#ifndef PLATFORM_FMCOMMON_ALARMATTRIBUTE_H_
#define PLATFORM_FMCOMMON_ALARMATTRIBUTE_H_

#include <list>
#include <map>
#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

struct AlarmAttribute_t {
    // Serial numbers (Csn) of the alarms to change.
    std::list<long> m_csns;
    // Column name to new value, as text; visited in ascending column name.
    std::map<std::string, std::string> m_attrs;

    AlarmAttribute_t() = default;
    AlarmAttribute_t(const std::list<long>& csns, const std::map<std::string, std::string>& attrs)
        : m_csns(csns), m_attrs(attrs) {}
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_ALARMATTRIBUTE_H_
