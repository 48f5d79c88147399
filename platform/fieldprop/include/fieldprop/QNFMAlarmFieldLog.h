// The ordered fields of one alarm log: the table's name and its field names in
// column order. Handed out by the factory; the caller owns it.
#ifndef PLATFORM_FIELDPROP_QNFMALARMFIELDLOG_H_
#define PLATFORM_FIELDPROP_QNFMALARMFIELDLOG_H_

#include <list>
#include <string>

#pragma GCC visibility push(default)

class QNFMAlarmFieldLog {
  public:
    QNFMAlarmFieldLog(const std::string& tableName, const std::list<std::string>& fieldNames)
        : m_tableName(tableName), m_fieldNames(fieldNames) {}

    const std::string& getTableName() const { return m_tableName; }
    // A caller may create the same layout under another name.
    void setTableName(const std::string& name) { m_tableName = name; }
    const std::list<std::string>& getFieldNames() const { return m_fieldNames; }

  private:
    std::string m_tableName;
    std::list<std::string> m_fieldNames;
};

#pragma GCC visibility pop

#endif  // PLATFORM_FIELDPROP_QNFMALARMFIELDLOG_H_
