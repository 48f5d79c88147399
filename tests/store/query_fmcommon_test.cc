// The fault-management common pieces of the condition queries: ORDER BY from
// sort items and the base names of rotated log tables.
#include <gtest/gtest.h>

#include <dbcommon/BulkHelpers.h>
#include <fmcommon/AlarmExp.h>
#include <fmcommon/FMLogTableName.h>
#include <fmcommon/QNFMSortColumns.h>

namespace {

using Tolvfm::FieldSortItem_t;

// Each case builds its own bulk helper, so no order term carries over from the case before it. The
// whole statement is compared, which also catches a term added twice or one without its table.
TEST(QueryOrderTest, SortItemsBecomeOrderByTermsOnTheTable) {
    const long occurCount =
        Tolvfm::makeExtendSortItemID(Tolvfm::EXTEND_SORT_INT, 0, Tolvfm::ALM_SLOT_OCCUR_COUNT);
    struct Case {
        std::list<FieldSortItem_t> items;
        std::string table;
        std::string orderBy;  // "" when nothing is ordered
    } cases[] = {
        {{}, "tbl_cur_alm", ""},
        {{FieldSortItem_t(Tolvfm::SORT_ITEM_LEVEL), FieldSortItem_t(Tolvfm::SORT_ITEM_CSN, true)},
         "tbl_cur_alm",
         " order by tbl_cur_alm.AlmLevel, tbl_cur_alm.Csn desc"},
        // State items follow the table, as the index's select list does.
        {{FieldSortItem_t(Tolvfm::SORT_ITEM_CLEAR_STATE, true)},
         "tbl_cur_alm",
         " order by tbl_cur_alm.IsCleared desc, tbl_cur_alm.ClearOperator desc"},
        {{FieldSortItem_t(Tolvfm::SORT_ITEM_CLEAR_STATE), FieldSortItem_t(Tolvfm::SORT_ITEM_ID)},
         "tbl_alm_log",
         " order by tbl_alm_log.Id"},
        {{FieldSortItem_t(Tolvfm::SORT_ITEM_STATE)},
         "tbl_event_log",
         " order by tbl_event_log.IsConfirmed"},
        {{FieldSortItem_t(Tolvfm::SORT_ITEM_ACK_STATE)}, "tbl_his_alm", ""},
        // An extension field orders by its column; one without definition by nothing.
        {{FieldSortItem_t(occurCount, true), FieldSortItem_t(Tolvfm::makeExtendSortItemID(0, 3, 7)),
          FieldSortItem_t(3)},
         "tbl_cur_alm",
         " order by tbl_cur_alm.OccurCount desc"},
    };
    for (const Case& c : cases) {
        SABulkReaderHelper bulk;
        bulk.addField("Csn", c.table);
        bulk.addTable(c.table);
        // The same code is expected when an item has no column for the table: CLEAR_STATE on
        // tbl_alm_log is dropped, while the Id item after it still orders.
        EXPECT_EQ(Tolvfm::CreateQryOrderCond(c.items, c.table, &bulk), 33000);
        EXPECT_EQ(bulk.getSqlStatememt(), "select " + c.table + ".Csn from " + c.table + c.orderBy);
    }
}

TEST(QueryOrderTest, SelectNamesOfTheColumnMap) {
    Tolvfm::SortItemColumns sc =
        Tolvfm::getSortItemColumns(Tolvfm::SORT_ITEM_ACK_STATE, "tbl_cur_alm");
    EXPECT_EQ(sc.kind, Tolvfm::SortItemColumns::STATE);
    // One state item can stand for several columns, so a caller has to walk the whole vector and
    // keep its order.
    ASSERT_EQ(sc.columns.size(), 2u);
    EXPECT_EQ(sc.columns[0].selectName, "ISCONFIRMED");
    EXPECT_EQ(sc.columns[1].selectName, "OPERATOR");
    // An item can be a known one and still have no column in this table, which tableSupported
    // tells; an item nobody knows shows in kind.
    EXPECT_FALSE(
        Tolvfm::getSortItemColumns(Tolvfm::SORT_ITEM_CLEAR_STATE, "tbl_event_log").tableSupported);
    EXPECT_EQ(Tolvfm::getSortItemColumns(3, "tbl_cur_alm").kind, Tolvfm::SortItemColumns::UNKNOWN);
}

TEST(QueryLogTableNameTest, RotatedTablesGiveTheirBase) {
    // A name is cut only when something follows the base: x_tbl_event_log_3 loses both its ends,
    // while my_tbl_alm_log ends in the base and comes back whole.
    struct Case {
        const char* table;
        const char* base;
    } cases[] = {
        {"tbl_alm_log", "tbl_alm_log"},
        {"tbl_alm_log_20240101", "tbl_alm_log"},
        {"tbl_event_log", "tbl_event_log"},
        {"x_tbl_event_log_3", "tbl_event_log"},
        {"my_tbl_alm_log", "my_tbl_alm_log"},
        {"tbl_cur_alm", "tbl_cur_alm"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The old text must be overwritten in every case, also by the empty name.
        std::string base = "stale";
        Tolvfm::getBaseLogTableName(c.table, base);
        EXPECT_EQ(base, c.base) << c.table;
    }
}

TEST(QueryAlarmExpTest, DefaultExportHasNoCondition) {
    Tolvfm::AlarmExp exp;
    // An empty text means no restriction, so an export that doesn't override this method keeps all
    // records.
    EXPECT_EQ(exp.getExpCondition("tbl_alm_log"), "");
}

}  // namespace
