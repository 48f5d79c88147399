// The field catalogue: every alarm field of the alarm logs, its column, type,
// length, extension slot and flags. Alarm tables are built from this table.
#include <string>

#include "FieldCatalogue.h"
#include "record/AlmRecord.h"

// Holds the fixed table of alarm fields from which the registry and the field logs are built. Each
// row of FIELDS ties a field name to a column, type, length, slot and flags; fillProp turns one
// row into a QNFMAlarmFieldProp, and the registry's constructor does so once for every row. Row
// order is also column order, since the factory lists the names in that order and createTable
// follows it. isAlarmLog decides which table names get this layout. The name constants and the
// first column of FIELDS are separate texts, so a renamed field must be changed in both.
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_LOG_ID("LogId");
// The field FDN is the numeric identifier in column FDNId; the text is the field FDNStr, whose
// column is called FDN. A lookup by field name and one by column name therefore give different
// fields for the same word.
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_FDN("FDN");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_CATEGORY("Category");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_NETYPE("NEType");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_NEFDN("NEFDN");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_DEVCSN("DevCsn");
// Field and column names differ here too: AlarmId is stored in column Id, as LogId is in Csn.
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_ID("AlarmId");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_TYPE("Type");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_ALMLEVEL("AlmLevel");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_RESTORE("Restore");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_CONFIRM("Confirm");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_OPERATOR("Operator");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_CLEAR_OPERATOR("ClearOperator");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA1("Para1");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA2("Para2");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA3("Para3");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA4("Para4");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA5("Para5");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA6("Para6");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA7("Para7");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA8("Para8");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA9("Para9");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_PARA10("Para10");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_LOCATION("Location");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_LINKFDN("LinkFDN");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_LINKTYPE("LinkType");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_RESONID("ReasonId");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_FDN_STR("FDNStr");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_NEFDN_STR("NEFDNStr");
const std::string QNFMAlarmFieldProp::ALARM_FIELD_NAME_LINKFDN_STR("LinkFDNStr");

namespace fieldcatalogue {

namespace {
using P = QNFMAlarmFieldProp;
using namespace Tolvfm;
const int I = P::DB_TYPE_INT;
const int S = P::DB_TYPE_STRING;
const int IX = P::DB_TYPE_INT_EXT;
const int SX = P::DB_TYPE_STRING_EXT;
// Flags.
const unsigned KEY = 1;      // part of the primary key, not null
// Each flag is a bit of its own, so a row can join them: KEY | NOTNULL is 1 + 4 = 5.
const unsigned INDEX = 2;    // indexed
const unsigned NOTNULL = 4;  // null not allowed
const unsigned STATIC = 8;   // has an identifier-map table ("static" kind)
// Integer lengths: 2 is a short column, 19 a long column.
const long SH = 2;
// createTable makes an integer column short up to length 4, so another value on the same side of 4
// would build the same table.
const long LG = 19;
}  // namespace

// Column order of the alarm tables. Names of the named fields are the
// ALARM_FIELD_NAME_* texts above; extension fields are named after their
// columns. Lengths of texts: location 1024, FDNs 256; the device root
// identifier 250, as in the change work table that carries it.
const FieldDef FIELDS[] = {
    // name, column, db type, length, group, index, flags, title
    {"LogId", "Csn", I, LG, 0, 0, KEY | NOTNULL, "Serial number"},
    {"ListID", "ListID", IX, LG, 0, ALM_SLOT_LIST_ID, INDEX, "List identifier"},
    {"preLogId", "preLogId", IX, LG, 0, ALM_SLOT_PRE_LOG_ID, INDEX, "Related log identifier"},
    {"AlarmId", "Id", I, LG, 0, 0, 0, "Alarm identifier"},
    {"Category", "Cat", I, SH, 0, 0, 0, "Category"},
    {"Type", "Type", I, SH, 0, 0, 0, "Type"},
    {"AlmLevel", "AlmLevel", I, SH, 0, 0, 0, "Level"},
    {"NEType", "NEType", I, LG, 0, 0, STATIC, "NE type"},
    {"NEFDN", "NEFDNId", IX, LG, 0, ALM_SLOT_NEFDN_ID, INDEX, "NE FDN identifier"},
    {"FDN", "FDNId", IX, LG, 0, ALM_SLOT_FDN_ID, INDEX, "FDN identifier"},
    {"LinkFDN", "LinkFDNId", IX, LG, 0, ALM_SLOT_LINKFDN_ID, 0, "Link FDN identifier"},
    {"LinkType", "LinkType", I, LG, 0, 0, 0, "Link type"},
    {"DevCsn", "DevCsn", I, LG, 0, 0, 0, "Device serial number"},
    {"ReasonId", "ReasonId", I, LG, 0, 0, 0, "Reason identifier"},
    {"OccurTime", "OccurTime", IX, LG, 0, ALM_SLOT_OCCUR_NE_TIME, 0, "Occurrence NE time"},
    {"OccurUtc", "OccurUtc", IX, LG, 0, ALM_SLOT_OCCUR_UTC, INDEX, "Occurrence UTC"},
    {"OccurDst", "OccurDst", IX, LG, 0, ALM_SLOT_OCCUR_DST, 0, "Occurrence DST"},
    {"firstOccurNeTime", "firstOccurNeTime", IX, LG, 0, ALM_SLOT_FIRST_OCCUR_NE_TIME, 0,
     "First occurrence NE time"},
    {"firstOccurUtcTime", "firstOccurUtcTime", IX, LG, 0, ALM_SLOT_FIRST_OCCUR_UTC, 0,
     "First occurrence UTC"},
    {"firstOccurDst", "firstOccurDst", IX, LG, 0, ALM_SLOT_FIRST_OCCUR_DST, 0,
     "First occurrence DST"},
    {"OccurCount", "OccurCount", IX, LG, 0, ALM_SLOT_OCCUR_COUNT, 0, "Occurrence count"},
    {"Restore", "IsCleared", I, SH, 0, 0, 0, "Cleared"},
    {"ClearOperator", "ClearOperator", I, LG, 0, 0, 0, "Clearing operator"},
    {"ClearTime", "ClearTime", IX, LG, 0, ALM_SLOT_CLEAR_NE_TIME, 0, "Clear NE time"},
    {"ClearUtc", "ClearUtc", IX, LG, 0, ALM_SLOT_CLEAR_UTC, 0, "Clear UTC"},
    {"ClearDst", "ClearDst", IX, LG, 0, ALM_SLOT_CLEAR_DST, 0, "Clear DST"},
    {"AlarmClearType", "AlarmClearType", IX, LG, 0, ALM_SLOT_CLEAR_TYPE, 0, "Clear type"},
    {"AlarmClearCategory", "AlarmClearCategory", IX, LG, 0, ALM_SLOT_CLEAR_CATEGORY, 0,
     "Clear category"},
    {"Confirm", "IsConfirmed", I, SH, 0, 0, 0, "Acknowledged"},
    {"Operator", "Operator", I, LG, 0, 0, 0, "Acknowledging operator"},
    {"AckUtc", "AckUtc", IX, LG, 0, ALM_SLOT_ACK_UTC, 0, "Acknowledge UTC"},
    {"AckDst", "AckDst", IX, LG, 0, ALM_SLOT_ACK_DST, 0, "Acknowledge DST"},
    {"Para1", "para1", I, LG, 0, 0, 0, "Parameter 1"},
    {"Para2", "para2", I, LG, 0, 0, 0, "Parameter 2"},
    {"Para3", "para3", I, LG, 0, 0, 0, "Parameter 3"},
    {"Para4", "para4", I, LG, 0, 0, 0, "Parameter 4"},
    {"Para5", "para5", I, LG, 0, 0, 0, "Parameter 5"},
    {"Para6", "para6", I, LG, 0, 0, 0, "Parameter 6"},
    {"Para7", "para7", I, LG, 0, 0, 0, "Parameter 7"},
    {"Para8", "para8", I, LG, 0, 0, 0, "Parameter 8 (flags)"},
    {"Para9", "para9", I, LG, 0, 0, 0, "Parameter 9"},
    {"Para10", "para10", I, LG, 0, 0, 0, "Parameter 10"},
    {"FDNStr", "FDN", S, 256, 0, 0, 0, "FDN"},
    {"NEFDNStr", "NEFDN", S, 256, 0, 0, 0, "NE FDN"},
    {"LinkFDNStr", "LinkFDN", S, 256, 0, 0, 0, "Link FDN"},
    {"Location", "ExtendInfo", S, LOCATION_LIMIT, 0, 0, 0, "Location"},
    {"AppendInfo", "AppendInfo", SX, 1024, 0, ALM_SLOT_APPEND_INFO, 0, "Additional text"},
    {"DevRootID", "DevRootID", SX, 250, 0, ALM_SLOT_DEV_ROOT_ID, 0, "Device root identifier"},
};

// Taken from the array itself, so a new row needs no count changed. It must stay below the full
// definition, as the header's declaration has no size.
const size_t FIELD_COUNT = sizeof(FIELDS) / sizeof(FIELDS[0]);

// Accepts four names exactly and one as a prefix. tbl_alm_log_3 passes because its first 11
// characters match, while tbl_cur_alm_3 fails both tests. A name shorter than 11 characters is
// compared as it is and gives false without an error.
bool isAlarmLog(const std::string& name) {
    static const char* const exact[] = {"tbl_cur_alm", "tbl_event_log", "tbl_his_alm",
                                        "tbl_mask_alm"};
    for (const char* e : exact) {
        if (name == e)
            return true;
    }
    // tbl_alm_log and its rotated tables.
    return name.compare(0, 11, "tbl_alm_log") == 0;
}

// Sets every attribute of prop, so nothing of its earlier values remains. The registry calls it
// before filing the definition, because name, column, type, group and index become the lookup
// keys.
void fillProp(const FieldDef& def, QNFMAlarmFieldProp& prop) {
    prop.setName(def.name);
    prop.setDbName(def.dbName);
    prop.setDbType(def.dbType);
    prop.setDbLength(def.dbLength);
    prop.setLength(def.dbLength);
    prop.setGroup(def.group);
    // The slot number of an extension field, not a database index; that comes from the INDEX flag.
    prop.setIndex(def.index);
    prop.setIsDBUnique((def.flags & KEY) != 0);
    prop.setIsDbIndex((def.flags & INDEX) != 0);
    // Either flag rules out null. LogId has flags 5, and 5 & 5 is not 0, so null is refused;
    // NEType has 8, and 8 & 5 is 0, so null is allowed.
    prop.setIsDBnullAllowed((def.flags & (KEY | NOTNULL)) == 0);
    prop.setIsPersistent(true);
    // getFieldNameByMapType compares this kind; NEType is the one row with STATIC.
    prop.setIdMap((def.flags & STATIC) ? "static" : "");
    prop.setTitle(def.title);
    prop.setDescription(def.title);
    bool text = def.dbType == S || def.dbType == SX;
    prop.setType(text ? 1 : 0);
}

}  // namespace fieldcatalogue
