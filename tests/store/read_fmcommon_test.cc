// The query side of the fault-management common library: filters as SQL,
// filters in memory, sort keys, extension sort items and counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include <fmcommon/CFMClientMgr.h>
#include <fmcommon/FMTiming.h>
#include <fmcommon/QNFMSortHelper.h>
#include <fmcommon/TargetConditionCode.h>
#include <trace/TraceCapture.h>

namespace {

using Tolvfm::TargetConditionCode;

// Relations come out in the order they were added, each column led by the table name passed in,
// and a nonzero log type adds the Cat relation last. With no relation and type 0 the text is
// empty, so a caller must not write "where" in front of it unchecked.
TEST(ReadTargetConditionTest, SqlConditionWritesValuesEscapedOrNumeric) {
    TargetConditionCode c;
    EXPECT_EQ(c.getSqlCond("t", 0), "");
    EXPECT_TRUE(c.addCondition("AlmLevel", TargetConditionCode::OP_LE, 3));
    // One value needs more than 32 bits and one is negative: both must be written in full, as
    // plain numbers.
    EXPECT_TRUE(c.addInCondition("DevCsn", {5000000000L, -2}));
    EXPECT_TRUE(c.addTextCondition("FDN", TargetConditionCode::OP_EQ, "a'b"));
    // The LIKE text is taken literally: %, _ and the backslash each get a backslash, the quote is
    // doubled, and only then is a % put at either end. So 5%_\' becomes '%5\%\_\\''%', which needs
    // the escape clause to be read back correctly.
    EXPECT_TRUE(c.addTextCondition("ExtendInfo", TargetConditionCode::OP_LIKE, "5%_\\'"));
    // Four adds give 5, so this is not the number of calls made.
    EXPECT_EQ(c.getCondCount(), 5);
    EXPECT_EQ(c.getSqlCond("t", 3),
              "t.AlmLevel <= 3 and t.DevCsn in (5000000000, -2) and t.FDN = 'a''b' and "
              "t.ExtendInfo like '%5\\%\\_\\\\''%' escape '\\' and t.Cat = 3");
}

// Column names go into the statement unquoted, so a name with other characters or a leading digit
// is refused. So are LIKE on a number, "greater than" on a text, and an empty list, which would
// give the invalid "in ()". The explicit length 11 keeps the NUL inside the last value; built from
// the literal alone, the string would end after x.
TEST(ReadTargetConditionTest, RefusesWhatCouldChangeTheStatement) {
    TargetConditionCode c;
    EXPECT_FALSE(c.addCondition("Csn; drop table x", TargetConditionCode::OP_EQ, 1));
    EXPECT_FALSE(c.addCondition("1Csn", TargetConditionCode::OP_EQ, 1));
    EXPECT_FALSE(c.addCondition("Csn", TargetConditionCode::OP_LIKE, 1));
    EXPECT_FALSE(c.addInCondition("Csn", {}));
    EXPECT_FALSE(c.addTextCondition("FDN", TargetConditionCode::OP_GT, "x"));
    // The statement would end at the NUL, cutting off the later relations.
    EXPECT_FALSE(
        c.addTextCondition("FDN", TargetConditionCode::OP_EQ, std::string("x\0' or 1=1", 11)));
    // A refused add leaves nothing behind, so the object can still be used.
    EXPECT_EQ(c.getCondCount(), 0);
}

// For an ordinary user the condition names a second table, so a statement that uses it must also
// list tbl_user_mos in its from clause.
TEST(ReadTargetConditionTest, UserRestrictionJoinsTheObjectTable) {
    TargetConditionCode c;
    c.setUser(12, false);
    long user = 0;
    c.getUser(user);
    EXPECT_EQ(user, 12);
    EXPECT_FALSE(c.isSupeUser());
    EXPECT_EQ(Tolvfm::CFMClientMgr::getTableName(12), "tbl_user_mos");
    EXPECT_EQ(c.getSqlCond("tbl_cur_alm", 0),
              "tbl_user_mos.UserID = 12 and tbl_user_mos.MOid = tbl_cur_alm.NEFDNId");
    // Setting the user again replaces the earlier restriction; with the flag true no relation is
    // left at all.
    c.setUser(12, true);
    EXPECT_EQ(c.getSqlCond("tbl_cur_alm", 0), "");
}

// The in-memory filter has to decide as the SQL text would. Each case builds a condition and says
// whether the one record below passes it; a condition without relations keeps the record.
TEST(ReadTargetConditionTest, FilterInMemory) {
    Tolvfm::AlmRecord_t r;
    r.setAlmLevel(2);
    r.setDevCsn(7);
    // Index 9 is what the column para10 tests: the setter counts from 0, the column names from 1.
    r.setPara(9, 44);
    r.setExtendInfo("port 5%");
    r.setCategory(1);
    struct Case {
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*build)(TargetConditionCode&);
        bool keeps;
    } cases[] = {
        {[](TargetConditionCode&) {}, true},
        {[](TargetConditionCode& c) { c.addCondition("almlevel", TargetConditionCode::OP_GE, 2); },
         true},
        {[](TargetConditionCode& c) { c.addCondition("AlmLevel", TargetConditionCode::OP_GT, 2); },
         false},
        {[](TargetConditionCode& c) {
             c.addInCondition("DevCsn", {1, 7});
         },
         true},
        {[](TargetConditionCode& c) {
             c.addInCondition("DevCsn", {1, 8});
         },
         false},
        {[](TargetConditionCode& c) { c.addCondition("para10", TargetConditionCode::OP_EQ, 44); },
         true},
        {[](TargetConditionCode& c) {
             c.addTextCondition("ExtendInfo", TargetConditionCode::OP_LIKE, "5%");
         },
         true},
        {[](TargetConditionCode& c) {
             c.addTextCondition("ExtendInfo", TargetConditionCode::OP_LIKE, "6");
         },
         false},
        {[](TargetConditionCode& c) {
             c.addTextCondition("ExtendInfo", TargetConditionCode::OP_NE, "x");
         },
         true},
        // A column it cannot test keeps nothing.
        {[](TargetConditionCode& c) { c.addCondition("Unknown", TargetConditionCode::OP_EQ, 0); },
         false},
        {[](TargetConditionCode& c) { c.setLogType(3); }, false},
        {[](TargetConditionCode& c) { c.setLogType(1); }, true},
    };
    int i = 0;
    for (const Case& k : cases) {
        // Relations add up within one object, so every case needs a new one.
        TargetConditionCode c;
        k.build(c);
        EXPECT_EQ(c.filterByMem(r), k.keeps) << "case " << i;
        ++i;
    }
}

// The item kind, group and index are packed into one number and must come back unchanged. A number
// not made that way, such as 17, is refused.
TEST(ReadSortHelperTest, ExtendSortItemRoundTrip) {
    long id = Tolvfm::makeExtendSortItemID(Tolvfm::EXTEND_SORT_STR, 12, 345);
    long type = -1, group = -1, index = -1;
    ASSERT_TRUE(Tolvfm::splitExtendSortItemID(id, type, group, index));
    EXPECT_EQ(type, Tolvfm::EXTEND_SORT_STR);
    EXPECT_EQ(group, 12);
    EXPECT_EQ(index, 345);
    EXPECT_FALSE(Tolvfm::splitExtendSortItemID(17, type, group, index));
}

// The compact numeric key: as many numbers as the items order by, ordering
// records as the less-than functions do.
TEST(ReadSortHelperTest, NumericKeyHoldsOnlyTheNumbersItemsOrderBy) {
    using Tolvfm::FieldSortItem_t;
    const long occurCount =
        Tolvfm::makeExtendSortItemID(Tolvfm::EXTEND_SORT_INT, 0, Tolvfm::ALM_SLOT_OCCUR_COUNT);
    // Two numbers, one, one (descending), none (an item that orders nothing), one.
    const std::list<FieldSortItem_t> items{FieldSortItem_t(Tolvfm::SORT_ITEM_ACK_STATE),
                                           FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL),
                                           FieldSortItem_t(occurCount, true), FieldSortItem_t(3),
                                           FieldSortItem_t(Tolvfm::SORT_ITEM_CSN)};
    Tolvfm::QNFMSortHelper helper(items);
    ASSERT_TRUE(helper.isNumeric());
    ASSERT_EQ(helper.getNumericKeyWidth(), 5);
    EXPECT_FALSE(Tolvfm::QNFMSortHelper({FieldSortItem_t(Tolvfm::SORT_ITEM_FDN)}).isNumeric());

    std::vector<Tolvfm::AlmRecord_t> records;
    // The remainders repeat after 60 records, so each combination occurs five times among the 300,
    // and only the serial number tells those five apart.
    for (long csn = 0; csn < 300; ++csn) {
        Tolvfm::AlmRecord_t r;
        r.setLogId(csn);
        r.setIsConfirmed(static_cast<char>(csn % 2));
        r.setOperator(csn % 3);
        r.setAlmLevel(static_cast<char>(csn % 4));
        // Runs from -2 to 2, so the descending item is tried on both signs and on zero.
        r.setIntExtParam(0, Tolvfm::ALM_SLOT_OCCUR_COUNT, csn % 5 - 2);
        records.push_back(r);
    }
    // std::array compares number by number from the front, so the direction must already be in the
    // numbers: for the descending item a larger count has to give the smaller number.
    std::vector<std::array<long, 5>> numbers(records.size());
    std::vector<const Tolvfm::SortFieldValue*> keys;
    for (size_t i = 0; i < records.size(); ++i) {
        helper.getNumericKey(records[i], numbers[i].data());
        keys.push_back(helper.getSortKey(records[i]));
    }
    // Every pair is compared both ways round, and each record with itself, where neither form may
    // answer "less".
    for (size_t i = 0; i < records.size(); ++i) {
        for (size_t j = 0; j < records.size(); ++j)
            ASSERT_EQ(numbers[i] < numbers[j], helper.lessKeys(keys[i], keys[j])) << i << " " << j;
    }
}

TEST(ReadSortHelperTest, KeysOrderRecordsByEveryItem) {
    std::list<Tolvfm::FieldSortItem_t> items{
        Tolvfm::FieldSortItem_t(Tolvfm::SORT_ITEM_NEFDN),
        Tolvfm::FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL, true),
        Tolvfm::FieldSortItem_t(Tolvfm::makeExtendSortItemID(Tolvfm::EXTEND_SORT_STR, 0, 1))};
    Tolvfm::QNFMSortHelper helper(items);
    ASSERT_EQ(helper.getSortFieldCount(), 3);
    // One function per sort item, in item order; the descending flag is already part of the
    // function.
    const std::vector<Tolvfm::SortFieldLess>& less = helper.getSortKeyLessVec();
    std::vector<std::pair<const Tolvfm::SortFieldValue*, long>> keys;
    // Enough records to span several key blocks.
    for (long csn = 0; csn < 10000; ++csn) {
        Tolvfm::AlmRecord_t r;
        r.setLogId(csn);
        r.setNEFDN("NE=" + std::to_string(csn % 3));
        r.setAlmLevel(static_cast<char>(csn % 4));
        r.setDevRootID("root" + std::to_string(csn % 5));
        // The record is gone after this pass, so the key must hold what it needs itself, and
        // making later keys must not move it.
        keys.emplace_back(helper.getSortKey(r), csn);
    }
    // Goes through the items in order: the first field that differs either way decides, and equal
    // fields pass the decision on.
    auto byFunctions = [&less](const Tolvfm::SortFieldValue* a, const Tolvfm::SortFieldValue* b) {
        for (size_t i = 0; i < less.size(); ++i) {
            if (less[i](a[i], b[i]))
                return true;
            if (less[i](b[i], a[i]))
                return false;
        }
        return false;
    };
    // Only 60 different keys exist for 10000 records, and std::sort does not keep equal elements
    // in order, so the serial number settles ties.
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (byFunctions(a.first, b.first))
            return true;
        if (byFunctions(b.first, a.first))
            return false;
        return a.second < b.second;
    });
    for (size_t i = 1; i < keys.size(); ++i) {
        // The helper's own comparison agrees with its less-than functions.
        const Tolvfm::SortFieldValue* x = keys[i - 1].first;
        const Tolvfm::SortFieldValue* y = keys[i].first;
        ASSERT_EQ(helper.lessKeys(x, y), byFunctions(x, y));
        ASSERT_EQ(helper.lessKeys(y, x), byFunctions(y, x));
        long a = keys[i - 1].second, b = keys[i].second;
        // The expected order, worked out from the serial number alone; the minus sign stands for
        // the descending level. Number 15 gives (0, -3, 0) and comes first, followed by 75 with
        // the same key.
        auto tuple = [](long c) { return std::make_tuple(c % 3, -(c % 4), c % 5, c); };
        ASSERT_LT(tuple(a), tuple(b)) << a << " " << b;
    }
}

// A total covers the living counters of one name: 5 + 7 = 12 without the 100 of the other name. A
// counter's share leaves the total when it is destroyed, and an unknown name gives 0.
TEST(ReadCounterTest, TotalsFollowTheLiveCounters) {
    const std::string name = "ReadCounterTest";
    EXPECT_EQ(Tolvfm::CFMCounter::getTotalCount(name), 0);
    {
        Tolvfm::CFMCounter a(name), b(name), other("ReadCounterTestOther");
        a.addCount(5);
        b.addCount(7);
        other.addCount(100);
        EXPECT_EQ(Tolvfm::CFMCounter::getTotalCount(name), 12);
        EXPECT_EQ(a.getCount(), 5);
    }
    EXPECT_EQ(Tolvfm::CFMCounter::getTotalCount(name), 0);
}

}  // namespace

namespace {

TEST(ReadTimingTest, LongTraceWritesItsTextOnceInChunks) {
    Tolvcommon::ScopedTraceCapture capture({3});
    {
        Tolvfm::CFMLongTrace t("ids:");
        // The digits come to 10 + 180 + 900 = 1090, and 400 semicolons make 1490.
        for (long i = 0; i < 400; ++i) {
            t.append(i);
            t.append(";");
        }
        t.close();
        // Neither the second close nor the end of the scope may write another body.
        t.close();
    }
    // 1490 characters: two bodies, each led by the heading.
    EXPECT_EQ(capture->count("ids:", 3), 2);
    EXPECT_TRUE(capture->contains("ids:0;1;2;", 3));
    // The last number shows that the unfilled rest of the text is written too.
    EXPECT_TRUE(capture->contains("399;", 3));
}

TEST(ReadTimingTest, TimerTracesItsNameAndHandleNumber) {
    // The capture must outlive the inner scope, because the timer's text is looked for only after
    // the timer is gone.
    Tolvcommon::ScopedTraceCapture capture({3});
    {
        Tolvfm::CCalculateTime timer("ReadTimingTest::timer", 1);
        timer.setHandleNum(42);
    }
    EXPECT_TRUE(capture->contains("ReadTimingTest::timer cost ", 3));
    EXPECT_TRUE(capture->contains("handle num: 42", 3));
}

}  // namespace
