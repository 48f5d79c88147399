// Every field kind stored by both insert roads and read back column by column
// with plain SQL, in both dialects; then read again through the binders.
#include <map>
#include <memory>
#include <vector>

#include "QNFMAlarmLogInputer.h"
#include "dbcommon/BulkHelpers.h"
#include "fieldprop/QNFMAlarmFieldPropManager.h"
#include "fmcommon/CFdnManager.h"
#include "insert_fixture.h"
#include "store/QNFMAlarmLogFieldBinder.h"

namespace {

// Has to fit a 64-bit long. Cut to 32 bits, 2147483653 would come back as -2147483643, so any
// column or binding that narrows its value fails the comparison.
const long BIG = 2147483648L + 5;  // above 2^31

// The numbers set here differ from one another, csn aside, so a value stored in a neighbour's
// column shows up. Each value is repeated by hand in expectedColumns, and the two must change
// together.
Tolvfm::AlmRecord_t fullRecord(long csn) {
    Tolvfm::AlmRecord_t r;
    r.setLogId(csn);
    // 200 does not fit a signed char and wraps to 200 - 256 = -56, the number expectedColumns
    // lists for Cat. That entry relies on a platform where plain char is signed.
    r.setCategory(static_cast<char>(200));
    r.setType(2);
    r.setAlmLevel(3);
    r.setIsCleared(1);
    // A negative flag checks that the sign survives the widening to long; taken as an unsigned
    // byte it would read 255.
    r.setIsConfirmed(static_cast<char>(-1));
    r.setNEType(BIG + 1);
    r.setDevCsn(BIG + 2);
    r.setAlarmId(BIG + 3);
    r.setOperator(11);
    r.setClearOperator(12);
    // The index counts from 0 but the columns from 1: setPara(0) fills para1 with BIG + 100, and
    // setPara(9) fills para10 with BIG + 109.
    for (int i = 0; i < 10; ++i) r.setPara(i, BIG + 100 + i);
    r.setLinkType(13);
    r.setReasonId(14);
    r.setFDN("NE=9,Board=1");
    r.setNEFDN("NE=9");
    r.setLinkFDN("Link=4");
    // The last character takes three bytes in UTF-8, so this text has 9 characters but 11 bytes. A
    // length counted in characters would cut it short.
    r.setExtendInfo("Shelf 2 \xe2\x82\xac");  // a euro sign
    r.setListId(BIG + 20);
    r.setRelatedLogId(BIG + 21);
    r.setOccurNeTime(BIG + 22);
    r.setOccurUtcTime(BIG + 23);
    r.setOccurDst(24);
    r.setFirstOccurNeTime(25);
    r.setFirstOccurUtcTime(26);
    r.setFirstOccurDst(27);
    r.setOccurCount(28);
    r.setClearNeTime(29);
    r.setClearUtcTime(30);
    r.setClearDst(31);
    r.setClearType(32);
    r.setClearCategory(33);
    r.setAckUtcTime(34);
    r.setAckDst(35);
    r.setAddtionalText("append");
    r.setDevRootID("root");
    return r;
}

// The text pointer picks the comparison: when it is not null, even for "", the number is ignored,
// which is why the text rows carry a 0 there.
struct Expect {
    const char* column;
    long number;       // used when text is null
    const char* text;  // expected text; "" for an empty text
};

// The FDN identifiers are asked of CFdnManager rather than written as constants, so the check is
// that the row holds the same identifier this process has for the text. Only Csn depends on the
// argument.
std::vector<Expect> expectedColumns(long csn) {
    Tolvfm::CFdnManager* fdn = Tolvfm::CFdnManager::instance();
    return {
        {"Csn", csn, nullptr},
        {"ListID", BIG + 20, nullptr},
        {"preLogId", BIG + 21, nullptr},
        {"Id", BIG + 3, nullptr},
        {"Cat", -56, nullptr},
        {"Type", 2, nullptr},
        {"AlmLevel", 3, nullptr},
        {"NEType", BIG + 1, nullptr},
        {"NEFDNId", fdn->GetIntFdn("NE=9"), nullptr},
        {"FDNId", fdn->GetIntFdn("NE=9,Board=1"), nullptr},
        {"LinkFDNId", fdn->GetIntFdn("Link=4"), nullptr},
        {"LinkType", 13, nullptr},
        {"DevCsn", BIG + 2, nullptr},
        {"ReasonId", 14, nullptr},
        {"OccurTime", BIG + 22, nullptr},
        {"OccurUtc", BIG + 23, nullptr},
        {"OccurDst", 24, nullptr},
        {"firstOccurNeTime", 25, nullptr},
        {"firstOccurUtcTime", 26, nullptr},
        {"firstOccurDst", 27, nullptr},
        {"OccurCount", 28, nullptr},
        {"IsCleared", 1, nullptr},
        {"ClearOperator", 12, nullptr},
        {"ClearTime", 29, nullptr},
        {"ClearUtc", 30, nullptr},
        {"ClearDst", 31, nullptr},
        {"AlarmClearType", 32, nullptr},
        {"AlarmClearCategory", 33, nullptr},
        {"IsConfirmed", -1, nullptr},
        {"Operator", 11, nullptr},
        {"AckUtc", 34, nullptr},
        {"AckDst", 35, nullptr},
        {"para1", BIG + 100, nullptr},
        {"para2", BIG + 101, nullptr},
        {"para3", BIG + 102, nullptr},
        {"para4", BIG + 103, nullptr},
        {"para5", BIG + 104, nullptr},
        {"para6", BIG + 105, nullptr},
        {"para7", BIG + 106, nullptr},
        {"para8", BIG + 107, nullptr},
        {"para9", BIG + 108, nullptr},
        {"para10", BIG + 109, nullptr},
        {"FDN", 0, "NE=9,Board=1"},
        {"NEFDN", 0, "NE=9"},
        {"LinkFDN", 0, "Link=4"},
        {"ExtendInfo", 0, "Shelf 2 \xe2\x82\xac"},
        {"AppendInfo", 0, "append"},
        {"DevRootID", 0, "root"},
    };
}

// The same six columns that have a text in expectedColumns; a new text column belongs in both
// lists.
const char* const TEXT_COLUMNS[] = {"FDN",        "NEFDN",      "LinkFDN",
                                    "ExtendInfo", "AppendInfo", "DevRootID"};

// The parameter is the dialect number handed to setUpDatabase; the tests treat 2 as Oracle.
class InsertFieldsTest : public InsertTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override { setUpDatabase(GetParam()); }

    // Reads one column per query so that a failure names its column. The size check fails as soon
    // as the catalogue gains a column that expectedColumns lacks. A missing row ends only this
    // helper, because ASSERT_TRUE returns from the function it stands in, and the caller goes on
    // with its next serial number.
    void expectStored(long csn) {
        std::vector<Expect> expected = expectedColumns(csn);
        // The list covers every catalogue column.
        EXPECT_EQ(expected.size(), QNFMAlarmFieldPropManager::instance()->getAllProps().size());
        for (const Expect& e : expected) {
            SACommand cmd(conn_.get(), std::string("select ") + e.column +
                                           " from tbl_alm_log where Csn = " + std::to_string(csn));
            cmd.Execute();
            ASSERT_TRUE(cmd.FetchNext()) << e.column;
            if (e.text) {
                EXPECT_EQ(std::string(cmd.Field(1).asString()), e.text) << e.column;
            } else {
                // Null is checked separately, so the result does not hang on what asLong makes of
                // a null.
                EXPECT_FALSE(cmd.Field(1).isNull()) << e.column;
                EXPECT_EQ(cmd.Field(1).asLong(), e.number) << e.column;
            }
        }
    }
};

// The batch needs at least two records: a list of one is written by a single insert, and the array
// insert would go untested. The serial numbers lie above 2^31 too, which tries the key column with
// wide values.
TEST_P(InsertFieldsTest, EveryColumnStoredByBothRoads) {
    QNFMAlarmLogInputer inputer(TABLE);
    Tolvfm::AlmRecordPtrList batch;
    batch.emplace_back(new Tolvfm::AlmRecord_t(fullRecord(BIG)));
    batch.emplace_back(new Tolvfm::AlmRecord_t(fullRecord(BIG + 1)));
    Tolvfm::AlmRecordPtrList failed;
    ASSERT_EQ(inputer.addRecords(batch, TABLE, failed), 33000);
    ASSERT_EQ(inputer.addRecord(fullRecord(BIG + 2), TABLE, 1), 33000);
    for (long csn : {BIG, BIG + 1, BIG + 2}) expectStored(csn);
}

TEST_P(InsertFieldsTest, EmptyTextsAreNullExceptOnOracle) {
    const bool oracle = GetParam() == 2;
    Tolvfm::AlmRecord_t empty;
    empty.setLogId(5);
    // Each copy gets its own serial number. A repeated one would meet the row already stored, and
    // the counts below would fall short of 3.
    Tolvfm::AlmRecord_t emptyToo = empty;
    emptyToo.setLogId(6);
    QNFMAlarmLogInputer inputer(TABLE);
    Tolvfm::AlmRecordPtrList batch;
    batch.emplace_back(new Tolvfm::AlmRecord_t(empty));
    batch.emplace_back(new Tolvfm::AlmRecord_t(emptyToo));
    Tolvfm::AlmRecordPtrList failed;
    ASSERT_EQ(inputer.addRecords(batch, TABLE, failed), 33000);
    Tolvfm::AlmRecord_t single = empty;
    single.setLogId(7);
    ASSERT_EQ(inputer.addRecord(single, TABLE, 1), 33000);
    for (const char* column : TEXT_COLUMNS) {
        // A comparison with null is never true in SQL, so each condition matches just one of the
        // two forms. The 3 stands for rows 5 and 6 from the batch and row 7 from the single
        // insert.
        EXPECT_EQ(rows(std::string(column) + (oracle ? " = ''" : " is null")), 3) << column;
    }
    // An empty FDN text is the identifier -1.
    EXPECT_EQ(rows("FDNId = -1 and NEFDNId = -1 and LinkFDNId = -1"), 3);
}

// Each property gets a binder, and all of them share one reader: every binder adds its column and
// attaches itself before the single fetch, then copies its value from the fetched row into the
// record. Binding after the fetch would be too late for that row.
TEST_P(InsertFieldsTest, BindersReadBackWhatWasStored) {
    QNFMAlarmLogInputer inputer(TABLE);
    Tolvfm::AlmRecord_t original = fullRecord(BIG);
    ASSERT_EQ(inputer.addRecord(original, TABLE, 1), 33000);

    // Keeps the binders alive past the loop that creates them, since they are needed again after
    // the fetch.
    std::vector<std::unique_ptr<QNFMAlarmLogFieldBinder>> binders;
    SABulkReaderHelper reader(conn_.get());
    reader.addTable(TABLE);
    for (QNFMAlarmFieldProp* prop : QNFMAlarmFieldPropManager::instance()->getAllProps()) {
        binders.emplace_back(createAlarmLogFieldBinder(*prop, prop->getDbName(), 4));
        ASSERT_TRUE(binders.back()) << prop->getName();
        binders.back()->bindSelector(&reader, TABLE);
        binders.back()->bindBulkReader(&reader);
    }
    // One record was stored, so one row is expected, and index 0 below is that row.
    ASSERT_EQ(reader.fetch(), 1);
    Tolvfm::AlmRecord_t read;
    // An old text in the target shows that the binder replaces what is there instead of keeping it
    // or appending to it.
    read.setFDN("stale");
    for (auto& binder : binders) binder->writeAlarmField(0, read);

    EXPECT_EQ(read.getLogId(), BIG);
    EXPECT_EQ(read.getCategory(), static_cast<char>(200));
    EXPECT_EQ(read.getIsConfirmed(), static_cast<char>(-1));
    EXPECT_EQ(read.getDevCsn(), BIG + 2);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(read.getPara(i), BIG + 100 + i);
    EXPECT_EQ(read.getListId(), BIG + 20);
    EXPECT_EQ(read.getOccurUtcTime(), BIG + 23);
    EXPECT_EQ(read.getAckDst(), 35);
    EXPECT_EQ(read.getAddtionalText(), "append");
    EXPECT_EQ(read.getExtendInfo(), original.getExtendInfo());
    // The FDN texts come from their text columns; the identifiers sit in
    // their extension slots.
    EXPECT_EQ(read.getFDN(), "NE=9,Board=1");
    EXPECT_EQ(read.getIntFDN(), Tolvfm::CFdnManager::instance()->GetIntFdn("NE=9,Board=1"));
    EXPECT_EQ(read.getIntNEFDN(), Tolvfm::CFdnManager::instance()->GetIntFdn("NE=9"));
    EXPECT_EQ(read.getIntLinkFDN(), Tolvfm::CFdnManager::instance()->GetIntFdn("Link=4"));
}

INSTANTIATE_TEST_SUITE_P(Dialects, InsertFieldsTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Every parameter other than 2 is named "second". A third dialect
                             // needs a name of its own, as GoogleTest requires the names within a
                             // suite to be unique.
                             return info.param == 2 ? std::string("oracle") : std::string("second");
                         });

}  // namespace
