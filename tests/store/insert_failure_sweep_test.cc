// A failure at each statement of the multi-statement writes of the inserter
// (the batch insert meeting stored duplicates, the single insert replacing a
// stored row): from that statement on every statement fails. Whatever was
// done before it stays, but no write is left half done, on every engine: a
// stored row is never lost, only kept or replaced whole, and a new row is
// whole.
#include <functional>
#include <set>
#include <string>

#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"

namespace {

struct Write {
    const char* name;
    std::function<void(QNFMAlarmLogInputer&)> run;
};

void PrintTo(const Write& w, std::ostream* os) {
    *os << w.name;
}

const Write kWrites[] = {
    {"batch_over_stored_duplicates",
     [](QNFMAlarmLogInputer& in) {
         Tolvfm::AlmRecordPtrList failed;
         in.addRecords(makeAlarms(1, 30), "tbl_alm_log", failed);
     }},
    {"single_replacing_a_stored_row",
     [](QNFMAlarmLogInputer& in) { in.addRecord(makeAlarm(5), "tbl_alm_log", 5); }},
};

class InsertFailureSweep : public InsertTest, public ::testing::WithParamInterface<Write> {
  protected:
    // The stored rows before the write: serial numbers 5 and 10 to 14.
    void storeBefore() {
        exec("delete from tbl_alm_log");
        for (long csn : stored_) {
            exec("insert into tbl_alm_log (Csn, para1) values (" + std::to_string(csn) + ", -1)");
        }
    }
    // Rows that break the rule, as "csn:para1:para2 ".
    std::string broken() {
        SACommand q(conn_.get(), "select Csn, para1, para2 from tbl_alm_log order by Csn");
        q.Execute();
        std::string bad;
        std::set<long> seen;
        while (q.FetchNext()) {
            const long csn = q.Field(1).asLong(), p1 = q.Field(2).asLong(),
                       p2 = q.Field(3).asLong();
            const bool kept = stored_.count(csn) && p1 == -1;
            const bool whole = p1 == csn && p2 == csn + 1;
            if (!(kept || whole) || !seen.insert(csn).second)
                bad +=
                    std::to_string(csn) + ":" + std::to_string(p1) + ":" + std::to_string(p2) + " ";
        }
        for (long csn : stored_) {
            if (!seen.count(csn))
                bad += "lost " + std::to_string(csn) + " ";
        }
        return bad;
    }

    const std::set<long> stored_{5, 10, 11, 12, 13, 14};
};

TEST_P(InsertFailureSweep, LeavesNoWriteHalfDone) {
    QNFMAlarmLogInputer inputer(TABLE);
    storeBefore();
    sqlaccess::testhooks::recordStatements(true);
    GetParam().run(inputer);
    sqlaccess::testhooks::recordStatements(false);
    const std::vector<std::string> statements = sqlaccess::testhooks::recordedStatements();
    ASSERT_GT(statements.size(), 1u);
    EXPECT_EQ(broken(), "");
    for (size_t k = 1; k <= statements.size(); ++k) {
        storeBefore();
        sqlaccess::testhooks::reset();
        sqlaccess::testhooks::failStatement("", static_cast<int>(k), 1234, "injected", -1);
        GetParam().run(inputer);
        sqlaccess::testhooks::reset();
        EXPECT_EQ(broken(), "") << "failing from statement " << k << ": "
                                << statements[k - 1].substr(0, 60);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, InsertFailureSweep, ::testing::ValuesIn(kWrites),
                         [](const ::testing::TestParamInfo<Write>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
