// The field access table: the 30 named alarm fields and their record members.
#include "store/AlmFieldAccess.h"

#include "fieldprop/QNFMAlarmFieldProp.h"
#include "fmcommon/CFdnManager.h"
#include "sqlaccess/SQLAccess.h"

using Tolvfm::AlmRecord_t;
using P = QNFMAlarmFieldProp;

namespace {

// Maps each named alarm field to the functions that read and write its record member, so that
// callers work from table rows instead of a branch per field. A row's kind decides which accessor
// pair is filled: the long pair for Long and Char, the text pair for Fdn and Text. Callers find a
// row by field name and then read through it, and almFieldLongValue adds the step from an FDN text
// to its integer identifier.
typedef long (*GetLong)(const AlmRecord_t&);
typedef void (*SetLong)(AlmRecord_t&, long);
typedef const std::string& (*GetText)(const AlmRecord_t&);
typedef void (*SetText)(AlmRecord_t&, const std::string&);

// Fillers for the accessor pair that a row does not have. Calling one would be a call through a
// null pointer, so code must look at the kind before it uses getLong or getText.
const GetText NO_GET_TEXT = nullptr;
const SetText NO_SET_TEXT = nullptr;
const GetLong NO_GET_LONG = nullptr;
const SetLong NO_SET_LONG = nullptr;

// Each of these macros yields four initialisers in the order of the struct members: getLong,
// setLong, getText, setText. The lambdas capture nothing, which is what lets them convert to plain
// function pointers.
#define LONG_MEMBER(getter, setter)                          \
    [](const AlmRecord_t& r) -> long { return r.getter(); }, \
        [](AlmRecord_t& r, long v) { r.setter(v); }, NO_GET_TEXT, NO_SET_TEXT
// The cast to signed char makes the result the same on platforms where plain char is unsigned:
// byte 0xFF reads as -1, not 255. Writing keeps the low byte only, so 300 is stored as 44, while
// -1 is stored as 0xFF and reads back as -1.
#define CHAR_MEMBER(getter, setter)                                                    \
    [](const AlmRecord_t& r) -> long { return static_cast<signed char>(r.getter()); }, \
        [](AlmRecord_t& r, long v) { r.setter(static_cast<char>(v)); }, NO_GET_TEXT, NO_SET_TEXT
// The index is pasted into the lambda bodies as a constant, so there is no capture and each
// parameter gets its own pair of functions. Indexes count from 0 while field names count from 1:
// PARA1 uses 0 and PARA10 uses 9.
#define PARA_MEMBER(i)                                         \
    [](const AlmRecord_t& r) -> long { return r.getPara(i); }, \
        [](AlmRecord_t& r, long v) { r.setPara(i, v); }, NO_GET_TEXT, NO_SET_TEXT
// The written return type matters: without it the lambda would return a copy of the string and
// would no longer convert to the GetText pointer type. Fdn rows use this macro too, because the
// record holds the FDN as text; FDN and FDN_STR read the same member and differ only in kind.
#define TEXT_MEMBER(getter, setter)                                            \
    NO_GET_LONG, NO_SET_LONG,                                                  \
        [](const AlmRecord_t& r) -> const std::string& { return r.getter(); }, \
        [](AlmRecord_t& r, const std::string& v) { r.setter(v); }

using K = AlmFieldKind;

// In the order in which the names are tested; the first match wins.
const AlmFieldAccess ACCESS[] = {
    {&P::ALARM_FIELD_NAME_LOG_ID, K::Long, "QNFMAlarmLogCsnBinder", "CAlmDBCsnValueProvider",
     LONG_MEMBER(getLogId, setLogId), 0},
    {&P::ALARM_FIELD_NAME_FDN, K::Fdn, "QNFMAlarmLogFDNBinder", "CAlmDBIntFDNValueProvider",
     TEXT_MEMBER(getFDN, setFDN), Tolvfm::ALM_SLOT_FDN_ID},
    {&P::ALARM_FIELD_NAME_CATEGORY, K::Char, "QNFMAlarmLogCategoryBinder",
     "CAlmDBCategoryValueProvider", CHAR_MEMBER(getCategory, setCategory), 0},
    {&P::ALARM_FIELD_NAME_NETYPE, K::Long, "QNFMAlarmLogNETypeBinder", "CAlmDBNETypeValueProvider",
     LONG_MEMBER(getNEType, setNEType), 0},
    {&P::ALARM_FIELD_NAME_NEFDN, K::Fdn, "QNFMAlarmLogNEFDNBinder", "CAlmDBIntNeFDNValueProvider",
     TEXT_MEMBER(getNEFDN, setNEFDN), Tolvfm::ALM_SLOT_NEFDN_ID},
    {&P::ALARM_FIELD_NAME_DEVCSN, K::Long, "QNFMAlarmLogDevCsnBinder", "CAlmDBDevCsnValueProvider",
     LONG_MEMBER(getDevCsn, setDevCsn), 0},
    {&P::ALARM_FIELD_NAME_ID, K::Long, "QNFMAlarmLogIdBinder", "CAlmDBAlmIDValueProvider",
     LONG_MEMBER(getAlarmId, setAlarmId), 0},
    {&P::ALARM_FIELD_NAME_TYPE, K::Char, "QNFMAlarmLogTypeBinder", "CAlmDBAlmTypeValueProvider",
     CHAR_MEMBER(getType, setType), 0},
    {&P::ALARM_FIELD_NAME_ALMLEVEL, K::Char, "QNFMAlarmLogAlmLevelBinder",
     "CAlmDBAlmLevelValueProvider", CHAR_MEMBER(getAlmLevel, setAlmLevel), 0},
    {&P::ALARM_FIELD_NAME_RESTORE, K::Char, "QNFMAlarmLogIsClearedBinder",
     "CAlmDBIsClearedValueProvider", CHAR_MEMBER(getIsCleared, setIsCleared), 0},
    {&P::ALARM_FIELD_NAME_CONFIRM, K::Char, "QNFMAlarmLogIsConfirmedBinder",
     "CAlmDBIsConfirmedValueProvider", CHAR_MEMBER(getIsConfirmed, setIsConfirmed), 0},
    {&P::ALARM_FIELD_NAME_OPERATOR, K::Long, "QNFMAlarmLogOperatorBinder",
     "CAlmDBConfirmOperValueProvider", LONG_MEMBER(getOperator, setOperator), 0},
    {&P::ALARM_FIELD_NAME_CLEAR_OPERATOR, K::Long, "QNFMAlarmLogClearOperatorBinder",
     "CAlmDBClearOperValueProvider", LONG_MEMBER(getClearOperator, setClearOperator), 0},
    {&P::ALARM_FIELD_NAME_PARA1, K::Long, "QNFMAlarmLogpara1Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(0), 0},
    {&P::ALARM_FIELD_NAME_PARA2, K::Long, "QNFMAlarmLogpara2Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(1), 0},
    {&P::ALARM_FIELD_NAME_PARA3, K::Long, "QNFMAlarmLogpara3Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(2), 0},
    {&P::ALARM_FIELD_NAME_PARA4, K::Long, "QNFMAlarmLogpara4Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(3), 0},
    {&P::ALARM_FIELD_NAME_PARA5, K::Long, "QNFMAlarmLogpara5Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(4), 0},
    {&P::ALARM_FIELD_NAME_PARA6, K::Long, "QNFMAlarmLogpara6Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(5), 0},
    {&P::ALARM_FIELD_NAME_PARA7, K::Long, "QNFMAlarmLogpara7Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(6), 0},
    {&P::ALARM_FIELD_NAME_PARA8, K::Long, "QNFMAlarmLogpara8Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(7), 0},
    {&P::ALARM_FIELD_NAME_PARA9, K::Long, "QNFMAlarmLogpara9Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(8), 0},
    {&P::ALARM_FIELD_NAME_PARA10, K::Long, "QNFMAlarmLogpara10Binder", "CAlmDBParamValueProvider",
     PARA_MEMBER(9), 0},
    {&P::ALARM_FIELD_NAME_LOCATION, K::Text, "QNFMAlarmLogExtendInfoBinder",
     "CAlmDBExtendInfoValueProvider", TEXT_MEMBER(getExtendInfo, setExtendInfo), 0},
    {&P::ALARM_FIELD_NAME_LINKFDN, K::Fdn, "QNFMAlarmLogLinkFDNBinder",
     "CAlmDBIntLinkFDNValueProvider", TEXT_MEMBER(getLinkFDN, setLinkFDN),
     Tolvfm::ALM_SLOT_LINKFDN_ID},
    {&P::ALARM_FIELD_NAME_LINKTYPE, K::Long, "QNFMAlarmLogLinkTypeBinder",
     "CAlmDBLinkTypeValueProvider", LONG_MEMBER(getLinkType, setLinkType), 0},
    {&P::ALARM_FIELD_NAME_RESONID, K::Long, "QNFMAlarmLogReasonIdBinder",
     "CAlmDBReasonIDValueProvider", LONG_MEMBER(getReasonId, setReasonId), 0},
    {&P::ALARM_FIELD_NAME_FDN_STR, K::Text, "QNFMAlarmLogFDNStrBinder", "CAlmDBStrFDNValueProvider",
     TEXT_MEMBER(getFDN, setFDN), 0},
    {&P::ALARM_FIELD_NAME_NEFDN_STR, K::Text, "QNFMAlarmLogNEFDNStrBinder",
     "CAlmDBStrNeFDNValueProvider", TEXT_MEMBER(getNEFDN, setNEFDN), 0},
    {&P::ALARM_FIELD_NAME_LINKFDN_STR, K::Text, "QNFMAlarmLogLinkFDNStrBinder",
     "CAlmDBStrLinkFDNValueProvider", TEXT_MEMBER(getLinkFDN, setLinkFDN), 0},
};

#undef LONG_MEMBER
#undef CHAR_MEMBER
#undef PARA_MEMBER
#undef TEXT_MEMBER

}  // namespace

// Scans the table from the top and compares names by content. The rows hold addresses of the name
// strings, so the text is read at lookup and not when the table is set up. The result points into
// the static table: it stays valid for the whole run and must not be deleted.
const AlmFieldAccess* findAlmFieldAccess(const std::string& fieldName) {
    for (const AlmFieldAccess& a : ACCESS) {
        if (*a.fieldName == fieldName)
            return &a;
    }
    return nullptr;
}

// Must not be called for a Text row, whose getLong is null. Long and Char rows are read directly;
// an Fdn row takes the text from the record and asks the FDN manager for the number.
long almFieldLongValue(const AlmFieldAccess& access, const AlmRecord_t& record) {
    if (access.kind == AlmFieldKind::Fdn) {
        const std::string& text = access.getText(record);
        long id = Tolvfm::CFdnManager::instance()->GetIntFdn(text);
        // Binding no identifier would store the alarm under no FDN at all.
        if (id == Tolvfm::CFdnManager::FDN_ID_UNRESOLVED)
            throw SAException(SA_ERR_LIBRARY, SAString("no FDN identifier for " + text));
        return id;
    }
    return access.getLong(record);
}
