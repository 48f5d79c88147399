// The process's registry of alarm field definitions, built once from the
// field catalogue and read-only afterwards (safe to read on any thread).
#ifndef PLATFORM_FIELDPROP_QNFMALARMFIELDPROPMANAGER_H_
#define PLATFORM_FIELDPROP_QNFMALARMFIELDPROPMANAGER_H_

#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fieldprop/QNFMAlarmFieldProp.h"

#pragma GCC visibility push(default)

class QNFMAlarmFieldPropManager {
  public:
    static QNFMAlarmFieldPropManager* instance();

    // By field name; null when no field has that name.
    QNFMAlarmFieldProp* getProp(const std::string& name) const;
    // The extension field of column type 6 (integer) or 7 (text) in the slot.
    QNFMAlarmFieldProp* getProp(int dbType, long group, long index) const;
    // By column name, without regard to case.
    QNFMAlarmFieldProp* getPropByDbName(const std::string& dbName) const;
    // Longest location text a column holds.
    long getAlmLocInfoLimit() const;
    // Appends the names of the fields of that identifier-map kind, in
    // catalogue order.
    void getFieldNameByMapType(const std::string& mapType, std::list<std::string>& names) const;
    // Every definition, in catalogue order.
    const std::vector<QNFMAlarmFieldProp*>& getAllProps() const { return m_order; }

    QNFMAlarmFieldPropManager(const QNFMAlarmFieldPropManager&) = delete;
    QNFMAlarmFieldPropManager& operator=(const QNFMAlarmFieldPropManager&) = delete;

  private:
    QNFMAlarmFieldPropManager();

    std::vector<std::unique_ptr<QNFMAlarmFieldProp>> m_props;
    std::vector<QNFMAlarmFieldProp*> m_order;
    std::map<std::string, QNFMAlarmFieldProp*> m_byName;
    std::map<std::string, QNFMAlarmFieldProp*> m_byUpperDbName;
    std::map<std::tuple<int, long, long>, QNFMAlarmFieldProp*> m_bySlot;
};

#pragma GCC visibility pop

#endif  // PLATFORM_FIELDPROP_QNFMALARMFIELDPROPMANAGER_H_
