// A user's alarm filter (column relations, log type, user): as a where-condition
// with every value escaped or numeric, or tested on a record in memory.
#ifndef PLATFORM_FMCOMMON_TARGETCONDITIONCODE_H_
#define PLATFORM_FMCOMMON_TARGETCONDITIONCODE_H_

#include <string>
#include <vector>

#include <record/AlmRecord.h>

#pragma GCC visibility push(default)

namespace Tolvfm {

class TargetConditionCode {
  public:
    enum Op {
        OP_EQ = 0,
        OP_NE = 1,
        OP_GT = 2,
        OP_GE = 3,
        OP_LT = 4,
        OP_LE = 5,
        OP_IN = 6,
        OP_LIKE = 7
    };
    // Log types: 0 any; otherwise the alarm category that the filter keeps.
    static const long LOG_TYPE_ANY = 0;

    TargetConditionCode() = default;

    void setUser(long user, bool superUser);
    void getUser(long& user) const { user = _user; }
    bool isSupeUser() const { return _superUser; }
    void setLogType(long logType) { _logType = logType; }
    long getLogType() const { return _logType; }

    // Column names must be plain identifiers; false (nothing added) otherwise,
    // or when the operator does not fit the value.
    bool addCondition(const std::string& column, int op, long value);
    bool addInCondition(const std::string& column, const std::vector<long>& values);
    // OP_EQ, OP_NE, or OP_LIKE (the column contains the text, matched literally);
    // a text holding a NUL is refused.
    bool addTextCondition(const std::string& column, int op, const std::string& text);
    void clear();

    // Number of relations: one per comparison, one per value of an IN list.
    long getCondCount() const;
    // The where-condition for table (columns qualified by it), "" when the
    // filter keeps everything. A user other than 0 who is not a super user
    // joins the user's object table (Tolvfm::CFMClientMgr).
    std::string getSqlCond(const std::string& table, long logType) const;
    // The same filter on a record (the user's object bound aside).
    bool filterByMem(const AlmRecord_t& record) const;

  private:
    struct Relation {
        std::string column;
        int op;
        std::vector<long> values;
        std::string text;
        bool isText;
    };
    static bool isIdentifier(const std::string& column);

    std::vector<Relation> _relations;
    long _user = 0;
    bool _superUser = false;
    long _logType = LOG_TYPE_ANY;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_TARGETCONDITIONCODE_H_
