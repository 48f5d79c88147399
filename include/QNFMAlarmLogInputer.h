// Writes alarm records into an alarm table: one at a time with tries and
// repairs, or lists in array inserts of up to 1000 rows with a fallback to
// single inserts and a list of what was not stored.
#ifndef ALARMDB_QNFMALARMLOGINPUTER_H_
#define ALARMDB_QNFMALARMLOGINPUTER_H_

#include <map>
#include <string>

#include "FMSmartPoint.h"

#pragma GCC visibility push(default)

class QNFMAlarmLogInputer {
  public:
    // The name under which CAlmDBProviderMgr built the providers; it decides
    // the columns and their binding, each call names the table written.
    explicit QNFMAlarmLogInputer(const std::string& providerName);
    QNFMAlarmLogInputer(const QNFMAlarmLogInputer&) = default;
    QNFMAlarmLogInputer& operator=(const QNFMAlarmLogInputer&) = default;
    ~QNFMAlarmLogInputer() = default;

    // FMDB_SUCCESS or FMDB_INSERT_FAIL.
    long addRecord(const Tolvfm::AlmRecord_t& record, const std::string& table, int tries);
    // FMDB_SUCCESS, FMDB_DB_FAIL, FMDB_INSERT_FAIL or FMDB_TABLE_NOT_EXIST.
    // Every record that was not stored is appended to failed (never emptied).
    long addRecords(const Tolvfm::AlmRecordPtrList& records, const std::string& table,
                    Tolvfm::AlmRecordPtrList& failed);

  private:
    long addBatchRecords(const Tolvfm::AlmRecordPtrList& records, const std::string& table,
                         Tolvfm::AlmRecordPtrList& failed);
    long addBatchRecordsToDB(const Tolvfm::AlmRecordPtrList& records, const std::string& table);
    long addAlmsToDB(const Tolvfm::AlmRecordPtrList& records, const std::string& table,
                     const std::map<std::string, int>& largeFields);
    long addOneAlmToDB(const Tolvfm::AlmRecord_t& record, const std::string& table);
    long replaceOneAlmInDB(const Tolvfm::AlmRecord_t& record, const std::string& table);

    std::string m_providerName;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGINPUTER_H_
