// The condition builder, as a table of terms and the text they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlaccess/SQLAccess.h"

namespace {

// One AddCondition call written as data; the kind picks the overload and decides which of the
// other members are read.
struct Term {
    enum Kind { Long, Text, Raw } kind;
    const char* column;
    // Codes 0 to 6 stand for =, <>, >, >=, <, <= and like, in that order. Raw terms ignore it.
    int op;
    long number;
    const char* text;
    // 0 joins by "and", 1 by "or". It links the term to those before it, so on the first term it
    // has no effect.
    int comb;
};

struct Case {
    const char* what;
    std::vector<Term> terms;
    const char* expected;
};

// In the last case "and" binds tighter than "or" in SQL, so without the added parentheses the text
// would mean a = 1 or (b = 2 and c = 3). The number 9000000000 doesn't fit in 32 bits and must
// come through whole.
const Case kCases[] = {
    {"empty", {}, ""},
    {"each operator",
     {{Term::Long, "a", 0, 1, "", 0},
      {Term::Long, "b", 1, 2, "", 0},
      {Term::Long, "c", 2, 3, "", 0},
      {Term::Long, "d", 3, 4, "", 0},
      {Term::Long, "e", 4, 5, "", 0},
      {Term::Long, "f", 5, 6, "", 0},
      {Term::Text, "g", 6, 0, "x%", 0}},
     "a = 1 and b <> 2 and c > 3 and d >= 4 and e < 5 and f <= 6 and g like 'x%'"},
    {"keys joined by or",
     {{Term::Long, "Csn", 0, 1, "", 1},
      {Term::Long, "Csn", 0, 2, "", 1},
      {Term::Long, "Csn", 0, 9000000000L, "", 1}},
     "Csn = 1 or Csn = 2 or Csn = 9000000000"},
    {"quotes doubled",
     {{Term::Text, "TableName", 0, 0, "o'neil''s", 1}},
     "TableName = 'o''neil''''s'"},
    {"raw text in parentheses",
     {{Term::Raw, "", 0, 0, "a = 1 or b = 2", 0}, {Term::Long, "c", 0, 3, "", 0}},
     "(a = 1 or b = 2) and c = 3"},
    {"empty raw text adds nothing",
     {{Term::Raw, "", 0, 0, "", 0}, {Term::Long, "c", 0, 3, "", 1}},
     "c = 3"},
    {"a change of combination keeps left-to-right meaning",
     {{Term::Long, "a", 0, 1, "", 0},
      {Term::Long, "b", 0, 2, "", 1},
      {Term::Long, "c", 0, 3, "", 0}},
     "(a = 1 or b = 2) and c = 3"},
};

TEST(ConditionTest, TermsMakeTheExpectedText) {
    for (const Case& c : kCases) {
        SACondition cond;
        for (const Term& t : c.terms) {
            switch (t.kind) {
                case Term::Long:
                    cond.AddCondition(t.column, t.op, t.number, t.comb);
                    break;
                case Term::Text:
                    cond.AddCondition(t.column, t.op, SAString(t.text), t.comb);
                    break;
                case Term::Raw:
                    cond.AddCondition(SAString(t.text), t.comb);
                    break;
            }
        }
        // All cases share one test, so the label is what tells them apart in a failure.
        EXPECT_EQ(cond.GetCondition(), c.expected) << c.what;
    }
}

// A nested condition gets its own parentheses even with a single term, and an empty one adds
// neither parentheses nor an "and".
TEST(ConditionTest, SubConditionsAndClear) {
    SACondition names, type, whole;
    names.AddCondition("TableName", 0, "tbl_a", 1);
    names.AddCondition("TableName", 0, "tbl_b", 1);
    type.AddCondition("LogType", 0, 3L, 0);
    SACondition empty;
    whole.AddCondition(names, 0);
    whole.AddCondition(empty, 0);
    whole.AddCondition(type, 0);
    EXPECT_EQ(whole.GetCondition(),
              "(TableName = 'tbl_a' or TableName = 'tbl_b') and (LogType = 3)");
    // Clearing makes the object usable from the start again: the next term is a first term, and
    // its OR isn't written.
    whole.Clear();
    EXPECT_TRUE(whole.IsEmpty());
    // Add returns the condition, which lets the calls be chained.
    whole.Add("x", SACondition::EQ, 1, SACondition::OR).AddRaw("y is null", SACondition::OR);
    EXPECT_EQ(whole.GetCondition(), "x = 1 or (y is null)");
}

// 7 and -1 lie just outside the operator codes, and 2 just outside the combinations.
TEST(ConditionTest, UnknownCodesThrow) {
    SACondition cond;
    EXPECT_THROW(cond.AddCondition("a", 7, 1L, 0), SAException);
    EXPECT_THROW(cond.AddCondition("a", -1, 1L, 0), SAException);
    // Gives the bad combination below a term to be joined to.
    cond.AddCondition("a", 0, 1L, 0);
    EXPECT_THROW(cond.AddCondition("b", 0, 1L, 2), SAException);
    // The calls that threw left nothing behind, neither half a term nor a joining word.
    EXPECT_EQ(cond.GetCondition(), "a = 1");
}

}  // namespace
