// A user's alarm filter as SQL text and as an in-memory test.
#include "fmcommon/TargetConditionCode.h"

#include <cctype>
#include <cstring>

#include <utils/CommonUtils.h>

#include "fmcommon/CFMClientMgr.h"

namespace Tolvfm {

namespace {

const char* const CATEGORY_COLUMN = "Cat";
// Indexed by Op, so the order must follow OP_EQ to OP_LE. OP_IN and OP_LIKE have no entry, and
// getSqlCond handles them before it reads this table.
const char* const OP_TEXT[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};

bool compareNumber(long a, int op, long b) {
    switch (op) {
        case TargetConditionCode::OP_EQ:
            return a == b;
        case TargetConditionCode::OP_NE:
            return a != b;
        case TargetConditionCode::OP_GT:
            return a > b;
        case TargetConditionCode::OP_GE:
            return a >= b;
        case TargetConditionCode::OP_LT:
            return a < b;
        case TargetConditionCode::OP_LE:
            return a <= b;
        default:
            // An operator that is no plain comparison matches nothing.
            return false;
    }
}

bool sameName(const char* a, const std::string& b) {
    // Column names are compared without regard to case, so "almlevel" finds AlmLevel.
    return strcasecmp(a, b.c_str()) == 0;
}

// The record members that a filter can test in memory, by column.
struct NumberColumn {
    const char* column;
    long (*get)(const AlmRecord_t&);
};
// Each entry must read the member that its database column holds, or the in-memory test and the
// SQL condition would keep different records. The para columns are not listed; paraIndex resolves
// them.
const NumberColumn NUMBER_COLUMNS[] = {
    {"Csn", [](const AlmRecord_t& r) { return r.getLogId(); }},
    {"DevCsn", [](const AlmRecord_t& r) { return r.getDevCsn(); }},
    {"Id", [](const AlmRecord_t& r) { return r.getAlarmId(); }},
    {"Cat", [](const AlmRecord_t& r) { return static_cast<long>(r.getCategory()); }},
    {"Type", [](const AlmRecord_t& r) { return static_cast<long>(r.getType()); }},
    {"AlmLevel", [](const AlmRecord_t& r) { return static_cast<long>(r.getAlmLevel()); }},
    {"IsCleared", [](const AlmRecord_t& r) { return static_cast<long>(r.getIsCleared()); }},
    {"IsConfirmed", [](const AlmRecord_t& r) { return static_cast<long>(r.getIsConfirmed()); }},
    {"Operator", [](const AlmRecord_t& r) { return r.getOperator(); }},
    {"ClearOperator", [](const AlmRecord_t& r) { return r.getClearOperator(); }},
    {"NEType", [](const AlmRecord_t& r) { return r.getNEType(); }},
    {"ReasonId", [](const AlmRecord_t& r) { return r.getReasonId(); }},
    {"LinkType", [](const AlmRecord_t& r) { return r.getLinkType(); }},
    {"FDNId", [](const AlmRecord_t& r) { return r.getIntFDN(); }},
    {"NEFDNId", [](const AlmRecord_t& r) { return r.getIntNEFDN(); }},
    {"LinkFDNId", [](const AlmRecord_t& r) { return r.getIntLinkFDN(); }},
    {"ListID", [](const AlmRecord_t& r) { return r.getListId(); }},
};

struct TextColumn {
    const char* column;
    const std::string& (*get)(const AlmRecord_t&);
};
// The explicit return type is needed: without it the lambdas would return copies and no longer
// convert to the pointer type of get.
const TextColumn TEXT_COLUMNS[] = {
    {"ExtendInfo", [](const AlmRecord_t& r) -> const std::string& { return r.getExtendInfo(); }},
    {"FDN", [](const AlmRecord_t& r) -> const std::string& { return r.getFDN(); }},
    {"NEFDN", [](const AlmRecord_t& r) -> const std::string& { return r.getNEFDN(); }},
    {"LinkFDN", [](const AlmRecord_t& r) -> const std::string& { return r.getLinkFDN(); }},
};

// para1 .. para10 by column name; -1 when the column is not one of them.
int paraIndex(const std::string& column) {
    // Five characters are the least that leave a digit after "para".
    if (column.size() < 5 || strncasecmp(column.c_str(), "para", 4) != 0)
        return -1;
    int n = 0;
    for (size_t i = 4; i < column.size(); ++i) {
        if (!isdigit(static_cast<unsigned char>(column[i])))
            return -1;
        n = n * 10 + (column[i] - '0');
        // Stopping here also keeps n from overflowing on a long run of digits.
        if (n > AlmRecord_t::PARA_COUNT)
            return -1;
    }
    // From the number in the name to the index from 0 that getPara takes: "para7" gives 6, while
    // "para0" gives -1.
    return n >= 1 ? n - 1 : -1;
}

}  // namespace

void TargetConditionCode::setUser(long user, bool superUser) {
    _user = user;
    _superUser = superUser;
}

// Accepts letters, digits and underscores, without a leading digit. getSqlCond writes column names
// into the statement unquoted, so this check is what keeps other SQL text out of them; a name
// already qualified by a table is refused because of its dot.
bool TargetConditionCode::isIdentifier(const std::string& column) {
    if (column.empty() || isdigit(static_cast<unsigned char>(column[0])))
        return false;
    for (char c : column) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    return true;
}

bool TargetConditionCode::addCondition(const std::string& column, int op, long value) {
    // The range test relies on the numbering of Op and also keeps op a valid index into OP_TEXT.
    if (!isIdentifier(column) || op < OP_EQ || op > OP_LE)
        return false;
    // A comparison holds exactly one value, which getSqlCond and filterByMem read as values[0].
    _relations.push_back(Relation{column, op, {value}, std::string(), false});
    return true;
}

bool TargetConditionCode::addInCondition(const std::string& column,
                                         const std::vector<long>& values) {
    // An empty list is refused because it would be written as "in ()".
    if (!isIdentifier(column) || values.empty())
        return false;
    _relations.push_back(Relation{column, OP_IN, values, std::string(), false});
    return true;
}

bool TargetConditionCode::addTextCondition(const std::string& column, int op,
                                           const std::string& text) {
    // A NUL would cut the statement short where the text is written into it.
    if (!isIdentifier(column) || (op != OP_EQ && op != OP_NE && op != OP_LIKE) ||
        text.find('\0') != std::string::npos)
        return false;
    _relations.push_back(Relation{column, op, {}, text, true});
    return true;
}

// Drops the relations only; user, super-user flag and log type stay set.
void TargetConditionCode::clear() {
    _relations.clear();
}

long TargetConditionCode::getCondCount() const {
    long n = 0;
    for (const Relation& r : _relations)
        n += r.op == OP_IN ? static_cast<long>(r.values.size()) : 1;
    return n;
}

// Joins the terms with "and". The log type comes from the parameter and not from setLogType, so a
// caller who wants the stored one passes getLogType(). For tbl_cur_alm, AlmLevel at most 2 and log
// type 1 give "tbl_cur_alm.AlmLevel <= 2 and tbl_cur_alm.Cat = 1".
std::string TargetConditionCode::getSqlCond(const std::string& table, long logType) const {
    const std::string prefix = table.empty() ? std::string() : table + ".";
    std::string cond;
    auto add = [&cond](const std::string& term) {
        if (!cond.empty())
            cond += " and ";
        cond += term;
    };
    for (const Relation& r : _relations) {
        const std::string col = prefix + r.column;
        if (r.op == OP_IN) {
            std::string term = col + " in (";
            for (size_t i = 0; i < r.values.size(); ++i) {
                if (i)
                    term += ", ";
                term += std::to_string(r.values[i]);
            }
            add(term + ")");
        } else if (r.op == OP_LIKE) {
            // The text is first escaped as a pattern, so that its own wildcards match literally,
            // and then for the quotes around it. The outer % signs are added after that and stay
            // wildcards, which makes this a "contains" test.
            add(col + " like '%" +
                TolvCommonUtils::escapeQuotes(TolvCommonUtils::escapeLikePattern(r.text)) + "%'" +
                TolvCommonUtils::getEscapeString());
        } else if (r.isText) {
            add(col + OP_TEXT[r.op] + "'" + TolvCommonUtils::escapeQuotes(r.text) + "'");
        } else {
            add(col + OP_TEXT[r.op] + std::to_string(r.values[0]));
        }
    }
    if (logType != LOG_TYPE_ANY)
        add(prefix + CATEGORY_COLUMN + " = " + std::to_string(logType));
    // The added condition names columns of tbl_user_mos, so the statement must list that table
    // too. User 7 on tbl_cur_alm adds "tbl_user_mos.UserID = 7 and tbl_user_mos.MOid =
    // tbl_cur_alm.NEFDNId".
    if (_user != 0 && !_superUser)
        add(CFMClientMgr::getUserObjectCond(_user, table));
    return cond;
}

// Every relation must hold, so the first failure ends the test. Unlike getSqlCond, this uses the
// stored log type. Without relations and with log type 0, each record is kept.
bool TargetConditionCode::filterByMem(const AlmRecord_t& record) const {
    for (const Relation& r : _relations) {
        // Text relations look in TEXT_COLUMNS alone, so a text condition on a numeric column such
        // as Csn keeps no record.
        if (r.isText) {
            const TextColumn* tc = nullptr;
            for (const TextColumn& c : TEXT_COLUMNS) {
                if (sameName(c.column, r.column))
                    tc = &c;
            }
            if (!tc)
                return false;  // a filter it cannot test keeps nothing
            const std::string& v = tc->get(record);
            // The second branch serves both equality operators: for OP_NE a differing text gives
            // false == false, which is true. The comparison is byte by byte and respects case.
            bool ok = r.op == OP_LIKE ? v.find(r.text) != std::string::npos
                                      : (v == r.text) == (r.op == OP_EQ);
            if (!ok)
                return false;
            continue;
        }
        long v = 0;
        // The para columns are tried first; once one is found, known stops the table below from
        // replacing the value.
        int para = paraIndex(r.column);
        bool known = false;
        if (para >= 0) {
            v = record.getPara(para);
            known = true;
        }
        for (const NumberColumn& c : NUMBER_COLUMNS) {
            if (!known && sameName(c.column, r.column)) {
                v = c.get(record);
                known = true;
            }
        }
        // As with texts, a column that cannot be read from the record rejects it, whatever the
        // operator, OP_NE included.
        if (!known)
            return false;
        bool ok = false;
        if (r.op == OP_IN) {
            // One equal value is enough; addInCondition ensures that there is at least one.
            for (long x : r.values) ok = ok || v == x;
        } else {
            ok = compareNumber(v, r.op, r.values[0]);
        }
        if (!ok)
            return false;
    }
    if (_logType != LOG_TYPE_ANY && record.getCategory() != _logType)
        return false;
    return true;
}

}  // namespace Tolvfm
