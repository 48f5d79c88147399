// The registry of alarm field definitions, filled from the field catalogue.
#include "fieldprop/QNFMAlarmFieldPropManager.h"

#include <cctype>

#include "FieldCatalogue.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"

namespace {
// Builds the lookup maps over the field catalogue and answers from them. The constructor makes one
// definition per row and files the same pointer by name, by upper-cased column name and, for
// extension fields, by slot; the lookups search these maps and give null when nothing matches. The
// factory does not use the registry: it lists the catalogue's names for a log, and createTable
// later resolves them through getProp.
std::string upper(std::string s) {
    // toupper needs a value in the range of unsigned char; a negative char passed directly would
    // be undefined behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

QNFMAlarmFieldPropManager* QNFMAlarmFieldPropManager::instance() {
    // Built once, thread-safely, on first use; never changed afterwards, and
    // never destroyed: the field managers point into it, and a caller may
    // still store or read alarms while the process exits.
    static QNFMAlarmFieldPropManager* manager = new QNFMAlarmFieldPropManager();
    return manager;
}

QNFMAlarmFieldPropManager::QNFMAlarmFieldPropManager() {
    for (size_t i = 0; i < fieldcatalogue::FIELD_COUNT; ++i) {
        // Each definition is allocated on its own, so the pointers filed below stay valid when the
        // vector grows.
        m_props.push_back(std::make_unique<QNFMAlarmFieldProp>());
        QNFMAlarmFieldProp* prop = m_props.back().get();
        fieldcatalogue::fillProp(fieldcatalogue::FIELDS[i], *prop);
        m_order.push_back(prop);
        m_byName.emplace(prop->getName(), prop);
        m_byUpperDbName.emplace(upper(prop->getDbName()), prop);
        // Ordinary columns have group 0 and index 0, so all of one type would share a key; only
        // extension fields are filed by slot.
        if (prop->getDbType() == QNFMAlarmFieldProp::DB_TYPE_INT_EXT ||
            prop->getDbType() == QNFMAlarmFieldProp::DB_TYPE_STRING_EXT) {
            m_bySlot.emplace(std::make_tuple(prop->getDbType(), prop->getGroup(), prop->getIndex()),
                             prop);
        }
    }
}

QNFMAlarmFieldProp* QNFMAlarmFieldPropManager::getProp(const std::string& name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

QNFMAlarmFieldProp* QNFMAlarmFieldPropManager::getProp(int dbType, long group, long index) const {
    auto it = m_bySlot.find(std::make_tuple(dbType, group, index));
    return it == m_bySlot.end() ? nullptr : it->second;
}

QNFMAlarmFieldProp* QNFMAlarmFieldPropManager::getPropByDbName(const std::string& dbName) const {
    // Folded as in the constructor, so id, Id and ID all find AlarmId.
    auto it = m_byUpperDbName.find(upper(dbName));
    return it == m_byUpperDbName.end() ? nullptr : it->second;
}

long QNFMAlarmFieldPropManager::getAlmLocInfoLimit() const {
    return fieldcatalogue::LOCATION_LIMIT;
}

void QNFMAlarmFieldPropManager::getFieldNameByMapType(const std::string& mapType,
                                                      std::list<std::string>& names) const {
    for (const QNFMAlarmFieldProp* prop : m_order) {
        if (prop->getIdMap() == mapType)
            names.push_back(prop->getName());
    }
}

QNFMAlarmFieldLog* QNFMAlarmFieldPropManagerFactory::getConcreteAlarmFieldLog(
    const std::string& logName, bool /*reload*/, bool /*persistentOnly*/) {
    if (!fieldcatalogue::isAlarmLog(logName))
        return nullptr;
    std::list<std::string> names;
    for (size_t i = 0; i < fieldcatalogue::FIELD_COUNT; ++i) {
        names.push_back(fieldcatalogue::FIELDS[i].name);
    }
    // Keeps the name asked for, so a rotated table gets its own name over the same columns.
    return new QNFMAlarmFieldLog(logName, names);
}

void QNFMAlarmFieldPropManagerFactory::CleanCfg() {}
