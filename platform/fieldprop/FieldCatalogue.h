// Internal: the rows of the field catalogue and the names of the alarm logs.
#ifndef PLATFORM_FIELDPROP_FIELDCATALOGUE_H_
#define PLATFORM_FIELDPROP_FIELDCATALOGUE_H_

#include <cstddef>
#include <string>

#include "fieldprop/QNFMAlarmFieldProp.h"

namespace fieldcatalogue {

struct FieldDef {
    const char* name;
    const char* dbName;
    int dbType;
    long dbLength;
    long group;
    long index;
    unsigned flags;
    const char* title;
};

// Longest location text (the ExtendInfo column).
const long LOCATION_LIMIT = 1024;

extern const FieldDef FIELDS[];
extern const size_t FIELD_COUNT;

// True for the logs the catalogue describes (every one holds every field).
bool isAlarmLog(const std::string& name);
void fillProp(const FieldDef& def, QNFMAlarmFieldProp& prop);

}  // namespace fieldcatalogue

#endif  // PLATFORM_FIELDPROP_FIELDCATALOGUE_H_
