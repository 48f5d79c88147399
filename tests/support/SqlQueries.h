// Plain-SQL helpers of the test fixtures: a statement run on a connection,
// and the first column of a query's first row.
#ifndef TESTS_SUPPORT_SQLQUERIES_H_
#define TESTS_SUPPORT_SQLQUERIES_H_

#include <gtest/gtest.h>

#include <string>

#include "sqlaccess/SQLAccess.h"

namespace testsupport {

inline void execSql(SAConnection* conn, const std::string& sql) {
    SACommand cmd(conn, sql.c_str());
    cmd.Execute();
}

// The first column of the first row, which the query must give.
inline SAField& firstColumn(SACommand& cmd, const std::string& sql) {
    cmd.Execute();
    EXPECT_TRUE(cmd.FetchNext()) << sql;
    return cmd.Field(1);
}

inline long queryLong(SAConnection* conn, const std::string& sql) {
    SACommand cmd(conn, sql.c_str());
    return firstColumn(cmd, sql).asLong();
}

inline SAString queryString(SAConnection* conn, const std::string& sql) {
    SACommand cmd(conn, sql.c_str());
    return firstColumn(cmd, sql).asString();
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_SQLQUERIES_H_
