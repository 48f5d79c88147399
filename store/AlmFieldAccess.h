// How each named alarm field maps onto a member of the alarm record: the one
// table that both the column binders and the value providers are driven by.
#ifndef ALARMDB_STORE_ALMFIELDACCESS_H_
#define ALARMDB_STORE_ALMFIELDACCESS_H_

#include <string>

#include "record/AlmRecord.h"

enum class AlmFieldKind {
    Long,  // a long member
    Char,  // a character member: widened with its sign, stored as its low byte
    Fdn,   // an FDN text stored as its integer identifier (group 0 slot)
    Text,  // a text member
};

struct AlmFieldAccess {
    const std::string* fieldName;  // QNFMAlarmFieldProp::ALARM_FIELD_NAME_*
    AlmFieldKind kind;
    const char* binderName;    // the binder of this field, for traces
    const char* providerName;  // the value provider of this field, for traces
    long (*getLong)(const Tolvfm::AlmRecord_t&);
    void (*setLong)(Tolvfm::AlmRecord_t&, long);
    const std::string& (*getText)(const Tolvfm::AlmRecord_t&);
    void (*setText)(Tolvfm::AlmRecord_t&, const std::string&);
    long fdnSlot;  // Fdn: the index in group 0 of the identifier slot
};

// The entry of a named field, in the order binders and providers test names;
// null for any other field (extension fields are decided by column type).
const AlmFieldAccess* findAlmFieldAccess(const std::string& fieldName);

// The value a record gives the column, as a long (Long, Char, Fdn kinds).
// Throws SAException when an FDN identifier cannot be read or assigned.
long almFieldLongValue(const AlmFieldAccess& access, const Tolvfm::AlmRecord_t& record);

#endif  // ALARMDB_STORE_ALMFIELDACCESS_H_
