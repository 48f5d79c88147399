// First road check: a batch stored and counted.
#include "QNFMAlarmLogInputer.h"
#include "insert_fixture.h"

TEST_F(InsertTest, Smoke) {
    QNFMAlarmLogInputer inputer(TABLE);
    Tolvfm::AlmRecordPtrList failed;
    EXPECT_EQ(inputer.addRecords(makeAlarms(1, 10), TABLE, failed), 33000);
    EXPECT_EQ(rows(), 10);
    EXPECT_EQ(inputer.addRecord(makeAlarm(100), TABLE, 5), 33000);
    EXPECT_EQ(rows(), 11);
}
