// Runs a test body in a fresh process, so that the work-table names that a
// process caches on first use start empty; the body's failures fail the test
// and are shown in its report.
#ifndef TESTS_SCHEMA_FRESH_PROCESS_H_
#define TESTS_SCHEMA_FRESH_PROCESS_H_

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace schematest {

template <class F>
void inFreshProcess(F body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::TestPartResultArray results;
            {
                testing::ScopedFakeTestPartResultReporter scope(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                    &results);
                body();
            }
            bool failed = false;
            for (int i = 0; i < results.size(); ++i) {
                const testing::TestPartResult& r = results.GetTestPartResult(i);
                if (r.failed()) {
                    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?",
                                 r.line_number(), r.message());
                    failed = true;
                }
            }
            std::fflush(stderr);
            std::exit(failed ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace schematest

#endif  // TESTS_SCHEMA_FRESH_PROCESS_H_
