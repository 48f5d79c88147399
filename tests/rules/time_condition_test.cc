// The readers of weekday and time texts, and the FDN parent test.
#include <gtest/gtest.h>

#include "fmcommon/TimeCondition.h"

namespace {

// Empty or blank text selects all seven days, and ranges include both ends: "1,3-5, 7" gives days
// 1, 3, 4, 5 and 7. A refused text leaves every bit clear, even if it starts with a valid day, as
// "1," does.
TEST(TimeConditionTest, WeekdayTexts) {
    const struct {
        const char* text;
        long result;
        const char* bits;  // day 1 first
    } cases[] = {
        {"", 33000, "1111111"},         {"  ", 33000, "1111111"},    {"1", 33000, "1000000"},
        {"1,3-5, 7", 33000, "1011101"}, {"7-7", 33000, "0000001"},   {"0", 33002, "0000000"},
        {"8", 33002, "0000000"},        {"5-3", 33002, "0000000"},   {"1,", 33002, "0000000"},
        {"mon", 33002, "0000000"},      {"1-2-3", 33002, "0000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tolvfm::BitDatas bits;
        EXPECT_EQ(Tolvfm::getBitDatasCommon(c.text, 7, bits), c.result);
        std::string seen;
        // Bit d stands for day d + 1.
        for (int d = 0; d < 7; ++d) seen += bits.test(d) ? '1' : '0';
        EXPECT_EQ(seen, c.bits);
    }
}

TEST(TimeConditionTest, TimeTexts) {
    typedef std::list<std::pair<long, long>> Ranges;
    const struct {
        const char* text;
        long result;
        Ranges ranges;
    } cases[] = {
        {"", 33000, {}},
        {"100-500", 33000, {{100, 500}}},
        {"08:00-12:00;13:30:15-18:00", 33000, {{28800, 43200}, {48615, 64800}}},
        {" 0:00 - 24:00 , 5-6", 33000, {{0, 86400}, {5, 6}}},
        {"22:00-02:00", 33000, {{79200, 86400}, {0, 7200}}},
        {"1-2;500-100", 33000, {{1, 2}, {500, 86400}, {0, 100}}},
        {"300-300", 33000, {{300, 300}}},
        {"08:00", 33002, {}},
        {"1-2;8:60-9:00", 33002, {{1, 2}}},
        {"a-b", 33002, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ranges ranges;
        EXPECT_EQ(Tolvfm::getTimeRanges(c.text, ranges), c.result);
        EXPECT_EQ(ranges, c.ranges);
    }
}

// The last argument decides whether an FDN counts as its own parent. A match must end at a comma
// or at the end of the text, so NE=1 is no parent of NE=10.
TEST(TimeConditionTest, FdnParent) {
    using Tolvfm::CAlmValidCheck;
    EXPECT_TRUE(CAlmValidCheck::isFdnParent("NE=1", "NE=1,B=2", true));
    EXPECT_TRUE(CAlmValidCheck::isFdnParent("NE=1", "NE=1,B=2", false));
    EXPECT_TRUE(CAlmValidCheck::isFdnParent("NE=1", "NE=1", true));
    EXPECT_FALSE(CAlmValidCheck::isFdnParent("NE=1", "NE=1", false));
    EXPECT_FALSE(CAlmValidCheck::isFdnParent("NE=1", "NE=10", true));
    EXPECT_FALSE(CAlmValidCheck::isFdnParent("NE=1,B=2", "NE=1", true));
    EXPECT_FALSE(CAlmValidCheck::isFdnParent("", "NE=1", true));
}

}  // namespace
