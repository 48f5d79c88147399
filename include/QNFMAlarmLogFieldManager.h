// The ordered field definitions of one alarm log (the table's column order).
// The definitions belong to the field definition library and are not copied.
#ifndef ALARMDB_QNFMALARMLOGFIELDMANAGER_H_
#define ALARMDB_QNFMALARMLOGFIELDMANAGER_H_

#include <list>
#include <string>

#pragma GCC visibility push(default)

class QNFMAlarmFieldProp;

class QNFMAlarmLogFieldManager {
  public:
    QNFMAlarmLogFieldManager() = default;
    QNFMAlarmLogFieldManager(const QNFMAlarmLogFieldManager&) = default;
    QNFMAlarmLogFieldManager& operator=(const QNFMAlarmLogFieldManager&) = default;
    ~QNFMAlarmLogFieldManager() = default;

    // Refills the list from the named log; 33000, or 33002 when the log is
    // unknown or one of its fields has no definition (the definitions found
    // before it stay).
    long initialize(const std::string& logName);
    // Replaces the caller's list with the definitions, in order.
    void getFieldList(std::list<QNFMAlarmFieldProp*>& fields) const;

  private:
    static int getTableFieldPropList(const std::string& logName,
                                     std::list<QNFMAlarmFieldProp*>& fields);
    static int getPropListFromFieldNameList(const std::list<std::string>& names,
                                            std::list<QNFMAlarmFieldProp*>& fields);

  public:
    // Copies the fifteen attributes of a definition one by one.
    static void copyAlarmFieldProp(QNFMAlarmFieldProp* target, const QNFMAlarmFieldProp* source);

  private:
    std::list<QNFMAlarmFieldProp*> m_fields;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGFIELDMANAGER_H_
