// One bookkeeping row of a rotated alarm table (without its log type, which
// travels beside it).
#ifndef PLATFORM_FMCOMMON_TABLEINFO_H_
#define PLATFORM_FMCOMMON_TABLEINFO_H_

#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

struct TableInfo {
    long Count = 0;
    long MinLogId = 0;
    long MaxLogId = 0;
    long MinOccurTime = 0;
    long MaxOccurTime = 0;
    long MinNEOccurTime = 0;
    long MaxNEOccurTime = 0;
    long UpdateFlag = 0;
    long AutoAckFlag = 0;
    std::string tableName;
    std::string preTableName;

    TableInfo() = default;
    TableInfo(const TableInfo&) = default;
    TableInfo& operator=(const TableInfo&) = default;
    ~TableInfo() = default;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_TABLEINFO_H_
