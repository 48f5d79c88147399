// One row of tbl_alm_redefine and the table of its 15 columns, in the
// table's order, from which the insert binds and the read fills a row.
#ifndef ALARMDB_RULES_ALARMREDEFINEROW_H_
#define ALARMDB_RULES_ALARMREDEFINEROW_H_

#include <string>

class SACommand;
class SAField;

namespace Tolvfmdb {

struct AlarmRedefineRow {
    long id = 0;
    long type = 0;
    long active = 0;
    long groupId = 0;
    long alarmId = 0;
    signed char isAllNetWork = 0;
    std::string neOid;
    std::string timeCond;
    signed char oldLevel = 0;
    signed char newLevel = 0;
    std::string oldName;
    std::string newName;
    signed char oldType = 0;
    signed char newType = 0;
    std::string memo;
};

// The columns in the table's order.
enum AlarmRedefineColumn {
    kColId,
    kColType,
    kColActive,
    kColGroupId,
    kColAlarmId,
    kColIsAllNetWork,
    kColNeOid,
    kColTimeCond,
    kColOldLevel,
    kColNewLevel,
    kColOldName,
    kColNewName,
    kColOldType,
    kColNewType,
    kColMemo,
    kAlarmRedefineColumns
};

// A set of columns, as bits by position.
constexpr unsigned columnBit(AlarmRedefineColumn c) {
    return 1u << c;
}
const unsigned kAllAlarmRedefineColumns = (1u << kAlarmRedefineColumns) - 1;

// Binds the row's fields by position (0 to 14) in column order: longs, the
// 8-bit fields as shorts widened with their sign, texts as strings.
void bindAlarmRedefineRow(SACommand& cmd, const AlarmRedefineRow& row);

// The fields of the current result row, by column name, resolved once per
// statement. Only the columns asked for are read from the row.
class AlarmRedefineRowReader {
  public:
    explicit AlarmRedefineRowReader(SACommand& cmd);
    void read(AlarmRedefineRow& row, unsigned columns = kAllAlarmRedefineColumns) const;

  private:
    SAField* fields_[kAlarmRedefineColumns];
};

}  // namespace Tolvfmdb

#endif  // ALARMDB_RULES_ALARMREDEFINEROW_H_
