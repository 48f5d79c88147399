// Detaches the alarm records of deleted links: their link columns become -1.
#ifndef ALARMDB_QNFMALARMLOGLINKDELETER_H_
#define ALARMDB_QNFMALARMLOGLINKDELETER_H_

#include <set>
#include <string>

#pragma GCC visibility push(default)

class QNFMAlarmLogLinkDeleter {
  public:
    explicit QNFMAlarmLogLinkDeleter(const std::string& name) : m_name(name) {}
    QNFMAlarmLogLinkDeleter(const QNFMAlarmLogLinkDeleter&) = default;
    QNFMAlarmLogLinkDeleter& operator=(const QNFMAlarmLogLinkDeleter&) = default;
    ~QNFMAlarmLogLinkDeleter() = default;

    // Sets LinkFDNId and LinkType to -1 in the rows of the links' FDNs.
    // FMDB_SUCCESS (also for no links), FMDB_DB_FAIL, FMDB_NO_CONNECTION or
    // the failure of the FDN identifier lookup.
    long deleteLink(const std::set<std::string>& linkFdns, const std::string& table);

  private:
    std::string m_name;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGLINKDELETER_H_
