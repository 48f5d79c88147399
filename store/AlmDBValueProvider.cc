// Value providers: binding per kind and the choice of provider per field.
#include "store/AlmDBValueProvider.h"

#include "fieldprop/QNFMAlarmFieldProp.h"
#include "sqlaccess/SQLAccess.h"

using Tolvfm::AlmRecord_t;

// Turns one field of an alarm record into one bound parameter of an insert command. The factory
// picks a provider for each field definition, and that provider's setValue later runs once per
// record, reading the member or extension slot and binding it as text or as a long. Both text
// paths go through setStringParam, so empty strings are treated alike.
void CAlmDBValueProvider::setStringParam(SAParam& param, const std::string& text, bool isOracle) {
    if (!text.empty()) {
        param.setAsString() = text;
    } else if (isOracle) {
        param.setAsString() = "";
    } else {
        param.setAsNull();
    }
}

void CAlmDBMemberValueProvider::setValue(SACommand& cmd, const AlmRecord_t& record, int position,
                                         bool isOracle) {
    SAParam& param = cmd.ParamByIndex(position);
    if (m_access.kind == AlmFieldKind::Text) {
        setStringParam(param, m_access.getText(record), isOracle);
    } else {
        // Long, Char and Fdn kinds all bind as long. For an Fdn field this may throw SAException,
        // which leaves the row partly bound.
        param.setAsLong(almFieldLongValue(m_access, record));
    }
}

void CAlmDBIntExtValueProvider::setValue(SACommand& cmd, const AlmRecord_t& record, int position,
                                         bool /*isOracle*/) {
    cmd.ParamByIndex(position).setAsLong(record.getIntExtParam(m_group, m_index));
}

void CAlmDBStrExtValueProvider::setValue(SACommand& cmd, const AlmRecord_t& record, int position,
                                         bool isOracle) {
    setStringParam(cmd.ParamByIndex(position), record.getStrExtParam(m_group, m_index), isOracle);
}

CAlmDBValueProvider* createAlmDBValueProvider(const QNFMAlarmFieldProp& prop,
                                              const std::string& dbName) {
    // A known name wins over the column type. The entry lies in a static table, so the provider
    // can keep a reference to it. The caller owns the returned provider.
    if (const AlmFieldAccess* access = findAlmFieldAccess(prop.getName())) {
        return new CAlmDBMemberValueProvider(dbName, *access);
    }
    switch (prop.getDbType()) {
        case QNFMAlarmFieldProp::DB_TYPE_INT_EXT:
            return new CAlmDBIntExtValueProvider(dbName, prop.getGroup(), prop.getIndex());
        case QNFMAlarmFieldProp::DB_TYPE_STRING_EXT:
            return new CAlmDBStrExtValueProvider(dbName, prop.getGroup(), prop.getIndex());
        default:
            return nullptr;
    }
}
