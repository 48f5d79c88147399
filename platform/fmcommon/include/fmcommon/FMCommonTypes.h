// Record types shared by the fault-management service and the alarm database.
#ifndef PLATFORM_FMCOMMON_FMCOMMONTYPES_H_
#define PLATFORM_FMCOMMON_FMCOMMONTYPES_H_

#pragma GCC visibility push(default)

namespace Tolvfm {

// Key of an alarm definition: alarm group and alarm identifier.
struct AlarmInfo_t {
    long groupId = 0;
    long alarmId = 0;

    AlarmInfo_t() = default;
    AlarmInfo_t(long group, long alarm) : groupId(group), alarmId(alarm) {}
    bool operator==(const AlarmInfo_t& o) const {
        return groupId == o.groupId && alarmId == o.alarmId;
    }
    bool operator!=(const AlarmInfo_t& o) const { return !(*this == o); }
    // Ordered by group, then alarm identifier.
    bool operator<(const AlarmInfo_t& o) const {
        return groupId != o.groupId ? groupId < o.groupId : alarmId < o.alarmId;
    }
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_FMCOMMONTYPES_H_
