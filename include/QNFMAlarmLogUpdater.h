// Sets attribute columns of stored alarm records to new values, 201 serial
// numbers a statement, every value bound.
#ifndef ALARMDB_QNFMALARMLOGUPDATER_H_
#define ALARMDB_QNFMALARMLOGUPDATER_H_

#include <list>
#include <map>
#include <string>

#include <fmcommon/AlarmAttribute.h>

#pragma GCC visibility push(default)

class QNFMAlarmLogUpdater {
  public:
    QNFMAlarmLogUpdater() = default;

    // Columns are named by their field definitions (any case). Integer
    // columns take decimal texts; text columns are cut to their length at a
    // whole UTF-8 character, and empty text stores NULL. FMDB_SUCCESS; or
    // FMDB_DB_FAIL when a column has no definition, when an integer value is
    // not decimal or a column is named twice (names differing only in case,
    // "DevCsn" and "devcsn", are one column; the order is refused whole,
    // whatever its values, and every serial number goes under
    // FMDB_UPDATE_FAIL in failures), or when a chunk fails (its serial numbers
    // and those of the chunks not run under FMDB_UPDATE_FAIL). Nothing is
    // changed by a refused order.
    long setAlarmAttribute(const Tolvfm::AlarmAttribute_t& order,
                           std::map<long, std::list<long>>& failures, const std::string& table);
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGUPDATER_H_
