// Field lists, the large-column cache, the provider registry, binder edge
// cases and the FDN and text helpers they rely on.
#include <atomic>
#include <thread>
#include <vector>

#include "QNFMAlarmLogInputer.h"
#include "fieldprop/QNFMAlarmFieldPropManager.h"
#include "fmcommon/CFdnManager.h"
#include "fmcommon/FMStringUtils.h"
#include "insert_fixture.h"
#include "store/QNFMAlarmLogFieldBinder.h"

namespace {

// Checks the lookups an insert leans on, from the field definitions up to the values bound for a
// statement. Definitions feed a field manager, managers are registered under a table name, and the
// large-column lookup and the provider registry draw on the registered managers. Binders then copy
// record fields into row buffers and back. Much of this state is shared by the whole process, so
// tests that change it use the fixture, restore the old value or destroy the instance afterwards.
QNFMAlarmFieldProp* prop(const std::string& name) {
    return QNFMAlarmFieldPropManager::instance()->getProp(name);
}

TEST(InsertCatalogueTest, EveryNamedFieldAndSlotIsDefined) {
    QNFMAlarmFieldPropManager* m = QNFMAlarmFieldPropManager::instance();
    for (const std::string* name :
         {&QNFMAlarmFieldProp::ALARM_FIELD_NAME_LOG_ID, &QNFMAlarmFieldProp::ALARM_FIELD_NAME_FDN,
          &QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA10,
          &QNFMAlarmFieldProp::ALARM_FIELD_NAME_LINKFDN_STR}) {
        EXPECT_NE(m->getProp(*name), nullptr) << *name;
    }
    // Pointers are compared: the lookup by numbers and the lookup by name must reach the same
    // definition object, not an equal copy.
    EXPECT_EQ(m->getProp(6, 0, 16), m->getProp(QNFMAlarmFieldProp::ALARM_FIELD_NAME_FDN));
    EXPECT_EQ(m->getProp(6, 0, 15), m->getProp(QNFMAlarmFieldProp::ALARM_FIELD_NAME_NEFDN));
    EXPECT_EQ(m->getProp(6, 0, 18), m->getProp(QNFMAlarmFieldProp::ALARM_FIELD_NAME_LINKFDN));
    EXPECT_EQ(m->getProp(7, 0, 99), nullptr);
    // The column lookup ignores case, as LISTID finds ListID, and an unknown column gives null.
    EXPECT_EQ(m->getPropByDbName("LISTID")->getDbName(), "ListID");
    EXPECT_EQ(m->getPropByDbName("nothing"), nullptr);
    std::list<std::string> statics;
    m->getFieldNameByMapType("static", statics);
    EXPECT_EQ(statics, std::list<std::string>{"NEType"});
    QNFMAlarmFieldPropManagerFactory factory;
    EXPECT_EQ(factory.getConcreteAlarmFieldLog("tbl_unknown", false, true), nullptr);
    // A log table name with a number appended is accepted, while tbl_unknown above gives null. The
    // rotated table carries as many field names as the catalogue has definitions.
    std::unique_ptr<QNFMAlarmFieldLog> rotated(
        factory.getConcreteAlarmFieldLog("tbl_alm_log_3", false, false));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->getFieldNames().size(), m->getAllProps().size());
}

TEST_F(InsertTest, FieldManagerOfUnknownLogIsEmpty) {
    QNFMAlarmLogFieldManager manager;
    EXPECT_EQ(manager.initialize("tbl_unknown"), 33002);
    // The list starts with two entries to show that getFieldList replaces its content: after the
    // failed initialize it comes back empty.
    std::list<QNFMAlarmFieldProp*> fields{prop("Csn"), prop("LogId")};
    manager.getFieldList(fields);
    EXPECT_TRUE(fields.empty());
    // A failed initialize does not spoil the manager; the same object can be initialized again for
    // a known table.
    EXPECT_EQ(manager.initialize("tbl_cur_alm"), 33000);
    manager.getFieldList(fields);
    EXPECT_EQ(fields.front(), prop("LogId"));
}

TEST_F(InsertTest, LargeColumnsOfATableWithoutManagerAreCachedUntilOneIsRegistered) {
    Tolvcommon::ScopedTraceCapture traces;
    // A rotated log table without a manager of its own, asked on every batch:
    // looked up and traced once.
    for (int batch = 0; batch < 3; ++batch) {
        // The KEEP entry shows that a table without a manager leaves the caller's map as it was.
        std::map<std::string, int> large{{"KEEP", 1}};
        QNFMAlarmExtFieldResource::getOracleLargeFields("tbl_event_log", large);
        EXPECT_EQ(large, (std::map<std::string, int>{{"KEEP", 1}}));
    }
    EXPECT_EQ(traces->count("QNFMAlarmExtFieldResource::getOracleLargeFields,, "
                            "QNFMAlarmLogFieldManager is null, table name:tbl_event_log",
                            5),
              1);
    // Registered later, the table is answered in full.
    auto* manager = new QNFMAlarmLogFieldManager();
    ASSERT_EQ(manager->initialize("tbl_event_log"), 33000);
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager("tbl_event_log", manager);
    // Keys are column names in upper case, values the column lengths.
    const std::map<std::string, int> expected{{"APPENDINFO", 1024}, {"DEVROOTID", 250},
                                              {"EXTENDINFO", 1024}, {"FDN", 256},
                                              {"LINKFDN", 256},     {"NEFDN", 256}};
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread fills its own element and no reference moves.
    std::vector<std::map<std::string, int>> answers(6);
    for (auto& answer : answers) {
        threads.emplace_back([&answer] {
            QNFMAlarmExtFieldResource::getOracleLargeFields("tbl_event_log", answer);
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& answer : answers) EXPECT_EQ(answer, expected);
    // Asked once: the other threads were answered from the cache.
    EXPECT_EQ(traces->count("QNFMAlarmExtFieldResource::getOracleLargeFields, Enter in.", 2), 2);
    EXPECT_TRUE(traces->hasExact(
        "QNFMAlarmExtFieldResource::getOracleLargeFields,, name is EXTENDINFO, length is 1024.",
        2));
    // The integer columns are not large.
}

// Sets a definition's column length for the scope (the managers point at the
// catalogue's definitions, so they see it).
class ScopedDbLength {
  public:
    ScopedDbLength(QNFMAlarmFieldProp* prop, long length) : prop_(prop), old_(prop->getDbLength()) {
        prop_->setDbLength(length);
    }
    // The definitions are shared by the whole process, so without this a later test would see the
    // changed length, such as 127 where it expects 256 for FDN.
    ~ScopedDbLength() { prop_->setDbLength(old_); }

  private:
    QNFMAlarmFieldProp* prop_;
    long old_;
};

TEST_F(InsertTest, LargeColumnsStartAtLength128) {
    // The lengths are changed before the manager is initialized and stay so until the test ends.
    // The limit is inclusive: 127 is left out, 128 is reported.
    ScopedDbLength below(prop("FDNStr"), 127);
    ScopedDbLength at(prop("NEFDNStr"), 128);
    auto* manager = new QNFMAlarmLogFieldManager();
    ASSERT_EQ(manager->initialize(TABLE), 33000);
    // The registry goes by the name given here, not the one the manager was initialized with, so
    // this entry has no earlier answer cached under TABLE.
    QNFMAlarmExtFieldResource::setAlarmLogFieldManager("tbl_alm_log_128", manager);
    std::map<std::string, int> large;
    QNFMAlarmExtFieldResource::getOracleLargeFields("tbl_alm_log_128", large);
    EXPECT_EQ(large.count("FDN"), 0u);
    EXPECT_EQ(large.count("NEFDN"), 1u);
    // Read only after the count check, since operator[] would itself add a missing key.
    EXPECT_EQ(large["NEFDN"], 128);
}

TEST_F(InsertTest, ProvidersStopAtTheFirstTableWithoutManager) {
    Tolvcommon::ScopedTraceCapture traces;
    CAlmDBProviderMgr::instance()->Initialize({TABLE, "tbl_no_manager", "tbl_cur_alm"});
    EXPECT_TRUE(
        traces->contains("CAlmDBProviderMgr::Initialize, QNFMAlarmLogFieldManager is null, table "
                         "name:tbl_no_manager",
                         5));
    std::string sql = "insert into x values(";
    // GetColInsertStr appends to the string it is given: one numbered placeholder per column, here
    // 0 to 47, and the closing bracket.
    CAlmDBProviderMgr::instance()->GetColInsertStr(TABLE, sql);
    EXPECT_EQ(sql.substr(0, 44), "insert into x values(:CruInsert0,:CruInsert1");
    EXPECT_EQ(sql.substr(sql.size() - 14), ",:CruInsert47)");
    std::string none;
    CAlmDBProviderMgr::instance()->GetColInsertStr("tbl_cur_alm", none);
    // A table without providers leaves the string untouched.
    EXPECT_EQ(none, "");
    // A second Initialize rebuilds (the first providers are released: the
    // sanitizer build checks for leaks).
    CAlmDBProviderMgr::instance()->Initialize({TABLE});
    std::string again;
    CAlmDBProviderMgr::instance()->GetColInsertStr(TABLE, again);
    // The opening "insert into x values(" is 21 characters long, so substr(21) leaves just the
    // part that was appended the first time.
    EXPECT_EQ(again, sql.substr(21));
}

TEST(InsertRegistryTest, FirstInstanceCallsOnManyThreadsMakeOneObject) {
    const int THREADS = 16;
    for (int round = 0; round < 20; ++round) {
        // Each round needs a missing instance, or instance() would merely return the object made
        // in the round before.
        CAlmDBProviderMgr::Destroy();
        // Holds the threads back until all are started, so that their first calls fall close
        // together and really compete.
        std::atomic<bool> go{false};
        std::vector<CAlmDBProviderMgr*> seen(THREADS, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&go, &seen, t] {
                while (!go.load()) std::this_thread::yield();
                seen[t] = CAlmDBProviderMgr::instance();
            });
        }
        go = true;
        for (auto& th : threads) th.join();
        for (CAlmDBProviderMgr* p : seen) ASSERT_EQ(p, seen.front()) << "round " << round;
        EXPECT_EQ(CAlmDBProviderMgr::m_instance.load(), seen.front());
    }
    CAlmDBProviderMgr::Destroy();
}

TEST_F(InsertTest, TableNamedTwiceGetsOneSetOfProviders) {
    // Rows are then stored through both the single and the batch insert, one and three, which
    // makes the four counted below.
    CAlmDBProviderMgr::instance()->Initialize({TABLE, TABLE});
    QNFMAlarmLogInputer inputer(TABLE);
    EXPECT_EQ(inputer.addRecord(makeAlarm(1), TABLE, 1), 33000);
    Tolvfm::AlmRecordPtrList failed;
    EXPECT_EQ(inputer.addRecords(makeAlarms(2, 3), TABLE, failed), 33000);
    EXPECT_EQ(rows(), 4);
}

// The FDN binder numbers its text through the FDN map, kept in the database.
TEST_F(InsertTest, BinderCharacterFdnAndTextEdges) {
    Tolvfm::AlmRecord_t r;
    // 200 does not fit a signed char as a positive number; the same byte must still come back from
    // the buffer.
    r.setCategory(static_cast<char>(200));
    r.setFDN("NE=1,Board=2");
    r.setExtendInfo("abc");
    std::unique_ptr<QNFMAlarmLogFieldBinder> cat(
        createAlarmLogFieldBinder(*prop("Category"), "Cat", 2));
    std::unique_ptr<QNFMAlarmLogFieldBinder> fdn(
        createAlarmLogFieldBinder(*prop("FDN"), "FDNId", 2));
    std::unique_ptr<QNFMAlarmLogFieldBinder> loc(
        createAlarmLogFieldBinder(*prop("Location"), "ExtendInfo", 2));
    std::unique_ptr<QNFMAlarmLogFieldBinder> csn(
        createAlarmLogFieldBinder(*prop("LogId"), "Csn", 2));
    cat->bindAlarmField(0, r);
    fdn->bindAlarmField(1, r);
    loc->bindAlarmField(0, r);
    Tolvfm::AlmRecord_t back;
    // Filled beforehand to show that writing the FDN back clears the text and leaves only the
    // number, in the integer slot (0, 16).
    back.setFDN("old text");
    cat->writeAlarmField(0, back);
    EXPECT_EQ(back.getCategory(), static_cast<char>(200));
    const long id = Tolvfm::CFdnManager::instance()->GetIntFdn("NE=1,Board=2");
    EXPECT_EQ(fdn->getIntFdn(1), id);
    EXPECT_EQ(fdn->getIntFdn(2), -1);  // beyond the buffer
    // A binder for another field has no FDN number to give and answers -1 even for a valid row.
    EXPECT_EQ(csn->getIntFdn(0), -1);
    fdn->writeAlarmField(1, back);
    EXPECT_EQ(back.getFDN(), "");
    EXPECT_EQ(back.getIntExtParam(0, 16), id);
    loc->writeAlarmField(0, back);
    EXPECT_EQ(back.getExtendInfo(), "abc");
    EXPECT_EQ(cat->getBufferSize(), 2);
    // 64-bit buffers keep serial numbers above 2^31.
    r.setLogId(5000000000L);
    csn->bindAlarmField(1, r);
    csn->writeAlarmField(1, back);
    EXPECT_EQ(back.getLogId(), 5000000000L);
}

TEST(InsertBinderTest, TextsStopAtNulAndClearFollowsTheFlag) {
    Tolvfm::AlmRecord_t r;
    // The explicit length 7 puts the NUL and the text after it into the record; a plain literal
    // would already end at "abc".
    r.setStrExtParam(3, 4, std::string("abc\0def", 7));
    QNFMAlarmLogStrExtFieldBinder keep("X", 1, false, 3, 4);
    keep.bindAlarmField(0, r);
    Tolvfm::AlmRecord_t back;
    keep.writeAlarmField(0, back);
    EXPECT_EQ(back.getStrExtParam(3, 4), "abc");
    // With the flag false clearBuffer leaves the bound text in place; the second binder, with the
    // flag true, comes back empty.
    keep.clearBuffer();
    keep.writeAlarmField(0, back);
    EXPECT_EQ(back.getStrExtParam(3, 4), "abc");
    QNFMAlarmLogStrExtFieldBinder clear("X", 1, true, 3, 4);
    clear.bindAlarmField(0, r);
    clear.clearBuffer();
    clear.writeAlarmField(0, back);
    EXPECT_EQ(back.getStrExtParam(3, 4), "");
}

TEST_F(InsertTest, FdnIdentifiersAndUtf8Repair) {
    Tolvfm::CFdnManager* m = Tolvfm::CFdnManager::instance();
    // The empty text and -1 stand for each other, so neither needs an entry in the map.
    EXPECT_EQ(m->GetIntFdn(""), -1);
    EXPECT_EQ(m->GetStrFdn(-1), "");
    long a = m->GetIntFdn("NE=helper");
    EXPECT_EQ(m->GetIntFdn("NE=helper"), a);
    EXPECT_EQ(m->GetStrFdn(a), "NE=helper");
    std::map<long, std::string> texts;
    // Identifiers without a text are left out of the result and not returned as empty entries: of
    // the three asked for, one comes back.
    m->GetStrFdnMap({a, -1, 987654321}, texts);
    EXPECT_EQ(texts, (std::map<long, std::string>{{a, "NE=helper"}}));

    Tolvfm::AlmRecord_t r;
    r.setExtendInfo("a\xc0\xafz");             // an overlong slash
    r.setStrExtParam(0, 0, "ok\xed\xa0\x80");  // a surrogate
    // Only the invalid bytes are dropped and the text around them is kept. The result is true
    // here, where both damaged texts could be repaired.
    EXPECT_TRUE(Tolvfm::discardInvalidUTF8String(r));
    EXPECT_EQ(r.getExtendInfo(), "az");
    EXPECT_EQ(r.getAddtionalText(), "ok");
    r.setFDN("NE=\xff");
    r.setLinkFDN("L\xfe");
    // The result is false for these two texts, yet the link FDN has still been cut down to its
    // valid part.
    EXPECT_FALSE(Tolvfm::discardInvalidUTF8String(r));
    EXPECT_EQ(r.getLinkFDN(), "L");
    EXPECT_EQ(Tolvfm::makeUpper("ExtendInfo1"), "EXTENDINFO1");
    EXPECT_EQ(Tolvfm::LongToString(-5000000000L), "-5000000000");
}

}  // namespace
