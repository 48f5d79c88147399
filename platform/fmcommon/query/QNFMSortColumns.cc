// The sort-item column map and the ORDER BY built from it.
#include "fmcommon/QNFMSortColumns.h"

#include <dbcommon/BulkHelpers.h>
#include <fieldprop/QNFMAlarmFieldPropManager.h>

namespace Tolvfm {

namespace {

const long SUCCESS = 33000;

// stateColumns compares these names in full, so a table name has to equal one of them for its
// branch to be taken.
const char* const TBL_CUR_ALM = "tbl_cur_alm";
const char* const TBL_EVENT_LOG = "tbl_event_log";
const char* const TBL_HIS_ALM = "tbl_his_alm";
const char* const TBL_MASK_ALM = "tbl_mask_alm";

struct PlainItem {
    long item;
    const char* column;
    const char* selectName;
};
// Items 2 and 12 share one column. The FDN items give identifier columns, so a database sort
// orders them by number, while QNFMSortHelper compares the FDN texts first and uses the identifier
// to break ties.
const PlainItem PLAIN_ITEMS[] = {
    {SORT_ITEM_CSN, "Csn", "CSN"},
    {SORT_ITEM_NE, "NEFDNId", "NEFDNID"},
    {SORT_ITEM_LEVEL, "AlmLevel", "ALMLEVEL"},
    {SORT_ITEM_TYPE, "Type", "TYPE"},
    {SORT_ITEM_NETYPE, "NEType", "NETYPE"},
    {SORT_ITEM_FDN, "FDNId", "FDNID"},
    {SORT_ITEM_NEFDN, "NEFDNId", "NEFDNID"},
    {SORT_ITEM_DEVCSN, "DevCsn", "DEVCSN"},
    {SORT_ITEM_ID, "Id", "ID"},
};

const SortColumn IS_CLEARED = {"IsCleared", "ISCLEARED"};
const SortColumn CLEAR_OPERATOR = {"ClearOperator", "CLEAROPERATOR"};
const SortColumn IS_CONFIRMED = {"IsConfirmed", "ISCONFIRMED"};
const SortColumn OPERATOR = {"Operator", "OPERATOR"};

// The state columns of items 6, 7 and 8 depend on the table read.
void stateColumns(long item, const std::string& table, SortItemColumns& out) {
    switch (item) {
        case SORT_ITEM_CLEAR_STATE:
            if (table == TBL_MASK_ALM) {
                out.columns = {IS_CLEARED};
            } else if (table == TBL_CUR_ALM || table == TBL_HIS_ALM) {
                out.columns = {IS_CLEARED, CLEAR_OPERATOR};
            } else {
                // Only this item reports an unsuited table through tableSupported; the other two
                // state items just return no columns.
                out.tableSupported = false;
            }
            return;
        case SORT_ITEM_ACK_STATE:
            // These two tables get no columns, so the item adds nothing to an ORDER BY on them.
            if (table != TBL_HIS_ALM && table != TBL_MASK_ALM)
                out.columns = {IS_CONFIRMED, OPERATOR};
            return;
        default:  // SORT_ITEM_STATE
            if (table == TBL_EVENT_LOG) {
                out.columns = {IS_CONFIRMED};
            } else if (table == TBL_MASK_ALM) {
                out.columns = {IS_CLEARED};
            } else if (table == TBL_CUR_ALM) {
                out.columns = {IS_CONFIRMED, IS_CLEARED};
            }
            return;
    }
}

void extendColumns(long item, SortItemColumns& out) {
    // The result can be ignored because getSortItemColumns calls this only from
    // SORT_ITEM_EXTEND_BASE on. Item 11002005 splits into value type 1, group 2, index 5 and is
    // looked up among the string fields; a value type other than 1 goes to the integer fields.
    splitExtendSortItemID(item, out.valueType, out.group, out.index);
    const int dbType = out.valueType == EXTEND_SORT_STR ? QNFMAlarmFieldProp::DB_TYPE_STRING_EXT
                                                        : QNFMAlarmFieldProp::DB_TYPE_INT_EXT;
    QNFMAlarmFieldProp* prop =
        QNFMAlarmFieldPropManager::instance()->getProp(dbType, out.group, out.index);
    // Without a property for the field, columns stays empty and the item orders nothing.
    if (prop)
        out.columns = {{prop->getDbName(), prop->getDbName()}};
}

}  // namespace

SortItemColumns getSortItemColumns(long item, const std::string& table) {
    SortItemColumns out;
    if (item >= SORT_ITEM_EXTEND_BASE) {
        out.kind = SortItemColumns::EXTEND;
        extendColumns(item, out);
        return out;
    }
    if (item == SORT_ITEM_CLEAR_STATE || item == SORT_ITEM_ACK_STATE || item == SORT_ITEM_STATE) {
        out.kind = SortItemColumns::STATE;
        stateColumns(item, table, out);
        return out;
    }
    for (const PlainItem& p : PLAIN_ITEMS) {
        if (p.item == item) {
            out.kind = SortItemColumns::PLAIN;
            out.columns = {{p.column, p.selectName}};
            break;
        }
    }
    return out;
}

long CreateQryOrderCond(const std::list<FieldSortItem_t>& sortItems, const std::string& table,
                        SABulkReaderHelper* reader) {
    const std::string prefix = table.empty() ? std::string() : table + ".";
    for (const FieldSortItem_t& si : sortItems) {
        // The loop binds to a data member of the returned object, which keeps that temporary alive
        // until the loop ends.
        for (const SortColumn& c : getSortItemColumns(si.m_sortItemId, table).columns) {
            // The direction is repeated per column: item 8 descending on tbl_cur_alm adds
            // "tbl_cur_alm.IsConfirmed desc", then "tbl_cur_alm.IsCleared desc".
            reader->addOrderBy(prefix + c.column + (si.m_descending ? " desc" : ""));
        }
    }
    return SUCCESS;
}

}  // namespace Tolvfm
