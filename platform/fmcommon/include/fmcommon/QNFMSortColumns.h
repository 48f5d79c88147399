// The columns that each sort item of the alarm queries reads, one map for the
// select lists of the sorted index and the ORDER BY of the condition queries.
#ifndef PLATFORM_FMCOMMON_QNFMSORTCOLUMNS_H_
#define PLATFORM_FMCOMMON_QNFMSORTCOLUMNS_H_

#include <list>
#include <string>
#include <vector>

#include <fmcommon/QNFMSortHelper.h>

#pragma GCC visibility push(default)

class SABulkReaderHelper;

namespace Tolvfm {

// A column of a table and the name under which a select list carries it.
struct SortColumn {
    std::string column;
    std::string selectName;
};

// What one sort item reads from one table.
struct SortItemColumns {
    enum Kind {
        PLAIN,   // a fixed column or two
        STATE,   // items 6, 7 and 8: the columns depend on the table
        EXTEND,  // an extension field, found by value type, group and index
        UNKNOWN  // an identifier that reads nothing
    };
    Kind kind = UNKNOWN;
    std::vector<SortColumn> columns;
    // False for a clear-state item on a table without clear state.
    bool tableSupported = true;
    // The slot of an extension item.
    long valueType = 0;
    long group = 0;
    long index = 0;
};

// The columns of item for table, in the order they sort by. An extension item
// whose field has no definition reads none.
SortItemColumns getSortItemColumns(long item, const std::string& table);

// Adds the sort items to the reader as ORDER BY terms on table's columns, in
// the order of the items (descending items " desc"); 33000.
long CreateQryOrderCond(const std::list<FieldSortItem_t>& sortItems, const std::string& table,
                        SABulkReaderHelper* reader);

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_QNFMSORTCOLUMNS_H_
