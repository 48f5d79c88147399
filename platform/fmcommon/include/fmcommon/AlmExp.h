// Alarm explanations as the service keeps them: one explanation per alarm
// key, each with its reasons, and the check an explanation must pass.
#ifndef PLATFORM_FMCOMMON_ALMEXP_H_
#define PLATFORM_FMCOMMON_ALMEXP_H_

#include <string>
#include <vector>

#pragma GCC visibility push(default)

namespace Tolvfm {

struct ReasonInfo {
    long timeStamp = 0;
    long reasonId = 0;
    std::string explain;
    std::string clearAdvice;
    std::string expFormat;
    std::string alarmGroupLabel;
    std::string meaning;
    int mergeStrategy = 0;
    char operationType = 0;
    char defineField = 0;
};

struct AlmExp_t {
    long groupId = 0;
    long alarmId = 0;
    char category = 0;
    char level = 0;
    char type = 0;
    std::string alarmName;
    long linkType = 0;
    long relativeAlarmId = 0;
    int clearStrategy = 0;
    std::vector<ReasonInfo> reasons;
    long reasonType = 0;
};

// 33000 when the explanation can be used: it names its alarm (a non-empty
// alarm name) and holds at least one reason; 33002 otherwise.
long checkAlmExp(const AlmExp_t& exp);

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_ALMEXP_H_
