// The sorted index of the index query while it is built: what each row read
// leaves behind (its serial number and what its sort key needs, never the
// record), the first row of each serial number of a table, and the sort.
#ifndef ALARMDB_STORE_ALARMINDEXBUILDER_H_
#define ALARMDB_STORE_ALARMINDEXBUILDER_H_

#include <deque>
#include <map>
#include <memory>
#include <string>

#include <fmcommon/QNFMSortHelper.h>
#include <record/AlmRecord.h>

namespace alarmindex {

class IndexBuilder {
  public:
    virtual ~IndexBuilder() = default;

    // Whether the keys need the FDN texts of the rows (FDN sort items).
    virtual bool needsFdnTexts() const = 0;
    // One row read from the current table.
    virtual void add(const Tolvfm::AlmRecord_t& record) = 0;
    // Every row of the current table is added: of a serial number read more
    // than once only the first row stays. fdnTexts holds the texts of the
    // FDN identifiers of the rows when needsFdnTexts().
    virtual void endTable(const std::map<long, std::string>& fdnTexts) = 0;
    // The current table failed: its rows go.
    virtual void dropTable() = 0;
    // After the last table.
    virtual void finish() = 0;
};

// Without sort items the serial numbers of each table are appended to index
// in ascending order; with sort items index is emptied by finish and holds
// the serial numbers of every table in sort order. Numeric keys are kept
// as a few numbers beside each serial number.
std::unique_ptr<IndexBuilder> makeIndexBuilder(Tolvfm::QNFMSortHelper& helper,
                                               std::deque<long>& index);

}  // namespace alarmindex

#endif  // ALARMDB_STORE_ALARMINDEXBUILDER_H_
