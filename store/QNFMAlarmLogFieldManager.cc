// Field list of one alarm log, filled from the field definition library.
#include "QNFMAlarmLogFieldManager.h"

#include <memory>

#include "FMDBResultCode.h"
#include "common/FMDBFrame.h"
#include "fieldprop/QNFMAlarmFieldPropManager.h"
#include "fieldprop/QNFMAlarmFieldPropManagerFactory.h"

// Replaces the list. When a field name is unknown, the failure code is returned but the properties
// found before that name stay in m_fields.
long QNFMAlarmLogFieldManager::initialize(const std::string& logName) {
    m_fields.clear();
    return getTableFieldPropList(logName, m_fields);
}

// Replaces the caller's list with copies of the pointers, not of the properties, so a change made
// through one list shows in the other.
void QNFMAlarmLogFieldManager::getFieldList(std::list<QNFMAlarmFieldProp*>& fields) const {
    fields.clear();
    fields.insert(fields.end(), m_fields.begin(), m_fields.end());
}

int QNFMAlarmLogFieldManager::getTableFieldPropList(const std::string& logName,
                                                    std::list<QNFMAlarmFieldProp*>& fields) {
    fields.clear();
    QNFMAlarmFieldPropManagerFactory factory;
    // The field log is needed only for its names and is deleted on return. The properties
    // themselves come from the property manager, so they do not depend on it.
    std::unique_ptr<QNFMAlarmFieldLog> log(factory.getConcreteAlarmFieldLog(logName, false, true));
    if (!log)
        return FMDB_DB_FAIL;
    return getPropListFromFieldNameList(log->getFieldNames(), fields);
}

// Keeps the order of the names, which later becomes the order of the binders. The first unknown
// name ends the look-up.
int QNFMAlarmLogFieldManager::getPropListFromFieldNameList(const std::list<std::string>& names,
                                                           std::list<QNFMAlarmFieldProp*>& fields) {
    for (const std::string& name : names) {
        QNFMAlarmFieldProp* prop = QNFMAlarmFieldPropManager::instance()->getProp(name);
        if (prop == nullptr) {
            FMDB_TRACE(5, "QNFMAlarmLogFieldManager::initialize failed, field name:%s",
                       name.c_str());
            return FMDB_DB_FAIL;
        }
        fields.push_back(prop);
    }
    return FMDB_SUCCESS;
}

// Copies attribute by attribute through the setters, so an attribute added to the property class
// has to be added here too. Both pointers must be non-null, as they are used without a test.
void QNFMAlarmLogFieldManager::copyAlarmFieldProp(QNFMAlarmFieldProp* target,
                                                  const QNFMAlarmFieldProp* source) {
    target->setDbLength(source->getDbLength());
    target->setDbName(source->getDbName());
    target->setDbType(source->getDbType());
    target->setDescription(source->getDescription());
    target->setGroup(source->getGroup());
    target->setIdMap(source->getIdMap());
    target->setIndex(source->getIndex());
    target->setIsDbIndex(source->getIsDbIndex());
    target->setIsDBnullAllowed(source->getIsDBnullAllowed());
    target->setIsDBUnique(source->getIsDBUnique());
    target->setIsPersistent(source->getIsPersistent());
    target->setLength(source->getLength());
    target->setName(source->getName());
    target->setTitle(source->getTitle());
    target->setType(source->getType());
}
