// Deletes the alarm records of one managed object (network element).
#ifndef ALARMDB_QNFMALARMLOGMODEL_H_
#define ALARMDB_QNFMALARMLOGMODEL_H_

#include <set>
#include <string>

#pragma GCC visibility push(default)

class QNFMAlarmLogMODel {
  public:
    QNFMAlarmLogMODel() = default;
    QNFMAlarmLogMODel(const QNFMAlarmLogMODel&) = default;
    QNFMAlarmLogMODel& operator=(const QNFMAlarmLogMODel&) = default;
    ~QNFMAlarmLogMODel() = default;

    // Adds the serial numbers of the element's alarms to csns, then deletes
    // every serial number of csns from the table. FMDB_SUCCESS when there is
    // nothing to delete, FMDB_NO_CONNECTION, FMDB_DB_FAIL when the read
    // failed (nothing deleted, csns untouched), else the serial-number delete's.
    long deleteAlamrByMO(const std::string& neFdn, std::set<long>& csns, const std::string& table);

    // The base log table of the last call's table.
    const std::string& getBaseTableName() const { return m_baseTableName; }

  private:
    std::string m_baseTableName;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGMODEL_H_
