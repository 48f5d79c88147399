// The column table of tbl_alm_redefine: one entry per column, in the table's
// order, naming the row field it binds and reads.
#include "rules/AlarmRedefineRow.h"

#include "sqlaccess/SQLAccess.h"

namespace Tolvfmdb {

namespace {

// Moves rows of tbl_alm_redefine between AlarmRedefineRow and the database, driven by one column
// table. An index into kColumns is also the bind position, the slot in fields_ and the bit in a
// column set, so its entries must keep the order of AlarmRedefineColumn. A reader looks its fields
// up once by name, and read then uses those pointers for each row, so the command must outlive the
// reader.
typedef AlarmRedefineRow Row;

// Exactly one of the three members is set.
struct Column {
    const char* name;
    // Pointers to members, not addresses, so one constant table serves every row object.
    long Row::*number;
    signed char Row::*small;
    std::string Row::*text;
};

const Column kColumns[kAlarmRedefineColumns] = {
    {"ID", &Row::id, nullptr, nullptr},
    {"Type", &Row::type, nullptr, nullptr},
    {"Active", &Row::active, nullptr, nullptr},
    {"GroupID", &Row::groupId, nullptr, nullptr},
    {"AlarmId", &Row::alarmId, nullptr, nullptr},
    // The schema spells it "IsAllNetwork"; names are matched without case.
    {"IsAllNetWork", nullptr, &Row::isAllNetWork, nullptr},
    {"NeOid", nullptr, nullptr, &Row::neOid},
    {"TimeCond", nullptr, nullptr, &Row::timeCond},
    {"OldLevel", nullptr, &Row::oldLevel, nullptr},
    {"NewLevel", nullptr, &Row::newLevel, nullptr},
    {"OldName", nullptr, nullptr, &Row::oldName},
    {"NewName", nullptr, nullptr, &Row::newName},
    {"OldType", nullptr, &Row::oldType, nullptr},
    {"NewType", nullptr, &Row::newType, nullptr},
    {"Memo", nullptr, nullptr, &Row::memo},
};

}  // namespace

void bindAlarmRedefineRow(SACommand& cmd, const AlarmRedefineRow& row) {
    for (int i = 0; i < kAlarmRedefineColumns; ++i) {
        const Column& c = kColumns[i];
        SAParam& p = cmd.ParamByIndex(i);
        if (c.number)
            p.setAsLong(row.*c.number);
        else if (c.small)
            p.setAsShort(static_cast<short>(row.*c.small));
        else
            p.setAsString() = row.*c.text;
    }
}

AlarmRedefineRowReader::AlarmRedefineRowReader(SACommand& cmd) {
    for (int i = 0; i < kAlarmRedefineColumns; ++i) fields_[i] = &cmd.Field(kColumns[i].name);
}

void AlarmRedefineRowReader::read(AlarmRedefineRow& row, unsigned columns) const {
    // Each pass handles the lowest set bit and then clears it: 24 reads columns 3 and 4, then
    // stops at 0. The mask drops bits that would index past the table. Row fields that were not
    // asked for keep their old values.
    for (unsigned left = columns & kAllAlarmRedefineColumns; left; left &= left - 1) {
        const int i = __builtin_ctz(left);
        const Column& c = kColumns[i];
        const SAField& f = *fields_[i];
        if (c.number)
            row.*c.number = f.asLong();
        else if (c.small)
            row.*c.small = static_cast<signed char>(f.asShort());
        else
            row.*c.text = f.asString();
    }
}

}  // namespace Tolvfmdb
