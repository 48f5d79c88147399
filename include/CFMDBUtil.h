// Static utility operations over the alarm tables.
#ifndef ALARMDB_CFMDBUTIL_H_
#define ALARMDB_CFMDBUTIL_H_

#include <list>
#include <map>
#include <set>
#include <string>

#include <ace/Thread_Mutex.h>
#include <fmcommon/AlmExp.h>
#include <fmcommon/FMCommonTypes.h>
#include <fmcommon/FMNameValue.h>
#include <fmcommon/TableInfo.h>

#include <record/AlmRecord.h>
#include "FMSmartPoint.h"

#pragma GCC visibility push(default)

class QNFMAlarmFieldLog;
class SAConnection;

namespace Tolvfmdb {

// One field value of a row read by the field-driven select.
struct MiniAlmField {
    std::string fieldName;
    long longValue = 0;    // an integer field's value
    std::string strValue;  // a text field's value (FDNId: its FDN text)
};

// One row read by the field-driven select.
struct MiniAlmRecord {
    long Csn = 0;
    std::list<MiniAlmField> fields;  // in the order of the names asked for
};

class CFMDBUtil {
  public:
    // Deletes the rows of table whose keyColumn holds one of keys, 200 keys a
    // statement, each under the table's operation guard. deleted = rows removed.
    // 33000, or 33002 (FMDB_DB_FAIL) when no connection or a statement threw.
    static long deleteSpecialRecordByCsnSeq(const std::set<long>& keys, const std::string& table,
                                            long& deleted, std::string keyColumn);

    // Log-table bookkeeping (the rows of tbl_log_table_info) and table identifiers.
    // Rows of the table; 33021 for an empty name (no connection taken).
    static long getCurrentCount(const std::string& table, long& count);
    // Rows of the table meeting condition, appended as it stands (" where ...").
    // The condition is the service's own where clause, composed from column
    // names, operators and numbers: never text that a user typed.
    static long getDBCountByCond(const std::string& table, const std::string& condition,
                                 long& count);
    // Appends the bookkeeping names of the alarm log tables.
    static long getTableNameFromTableInfo(std::list<std::string>& names);
    // The three values of the strategy row; 33002 when there is none.
    static long getTableMgrStrategy(long& logType, long& totalCount, long& maxOccurTime);
    // Count and serial-number range of the table, with full also its time ranges.
    static long getTableInfoByTableName(std::string table, Tolvfm::TableInfo& info, bool full);
    // The same on the caller's connection (inside its transaction, if any).
    static long getTableInfoByTableNameTrans(SAConnection* conn, std::string table,
                                             Tolvfm::TableInfo& info, bool full);
    static long getTableInfoByType(const std::string& infoTable, long logType,
                                   std::list<Tolvfm::TableInfo>& infos);
    static long addTableInfoToDB(const std::string& infoTable, long logType,
                                 const Tolvfm::TableInfo& info);
    // One batched update; 33001 when fewer rows changed than records were given.
    static long updateTableInfosToDB(const std::string& infoTable, long logType,
                                     const std::list<Tolvfm::TableInfo>& infos);
    // Deletes the rows of the named tables, whatever their log type.
    static long deleteTableInfoByLogType(const std::string& infoTable, long logType,
                                         const std::list<std::string>& names);
    static std::string getTableInfoContent(const Tolvfm::TableInfo& info);
    // Sets the flag column of the named tables' rows of the log type; an empty
    // list changes nothing.
    static long setUpdatedFlagToDB(const std::list<std::string>& names, const std::string& column,
                                   long logType, long value);
    static long setUpdatedFlagToDB(const std::string& name, const std::string& column, long logType,
                                   long value);
    static long getNewTableIdFromDB(const std::string& nvTable, const std::string& idName,
                                    long& id);
    static long setNewTableId(const std::string& nvTable, const std::string& idName, long id);
    static long updateTableId(const std::string& nvTable, const std::string& idName, long id);
    // Creates the table of the caller's field log; 33021 for a null log, 33002
    // when it is not created, also when the table is there already (another
    // process may have created it a moment before).
    static long createAlarmTable(QNFMAlarmFieldLog* fieldLog);

    // Work-table bulk inserts: each empties the work table, then writes one row
    // a record, array inserts of 1000 rows (the last up to 1999), each tried
    // three times. 33021 when a list element holds no record.
    static long insertClearAlarmsTempTable(const std::string& table,
                                           const Tolvfm::AlmRecordPtrList& records);
    static long insertAckAlmTempTable(const std::string& table,
                                      const Tolvfm::AlmRecordPtrList& records);
    static long insertChangeAlarmListTempTable(const std::string& table,
                                               const Tolvfm::AlmRecordPtrList& records);
    // Appends the keys to the table's first column, 1000 a batch, one attempt
    // each (33032 when one fails).
    static long batchInsertListKeyToTempTable(const std::string& table, const std::set<long>& keys);

    // Renames and identifier updates of stored alarms (table names are the
    // service's own; numbers are bound or formatted as decimals).
    // Sets LinkFDN and LinkType to NULL on the rows, 200 a statement.
    static long updateLinkAlarmToNull(const std::string& table, const std::list<long>& csns,
                                      long& updated);
    // Detaches the alarms of the link from it.
    static long deleteLink(const std::string& table, const std::string& linkFdn);
    // Sets (value != 0) or clears flag bit `flag` of the row's para8; the
    // read and the write are one transaction under the table's guard.
    static long modifyAlarmIdentifier(const std::string& table, long flag, long csn, long value);
    // Writes para8 of each listed row; a missing row is passed over.
    static long batchModifyAlarmIdentifier(const std::string& table,
                                           const std::map<long, long>& para8ByCsn);
    // The serial numbers grouped by NEFDNId, in row order.
    static long getNefdnIDByLogIdList(const std::string& table, const std::list<long>& csns,
                                      std::map<long, std::list<long>>& byNe);
    // Moves the alarms of the FDN identifiers from the old to the new network
    // element in every table; 33001 when a statement failed.
    static long updateAlmByNefdnChange(const std::list<std::string>& tables,
                                       const std::set<long>& fdnIds, long newNeId, long oldNeId,
                                       long neType);
    // Rewrites FDNId old to new in every table through the FDN-update work
    // table, one rewrite in the process at a time; 33001 when a table failed.
    static long updateAlmByFDNIDMap(const std::list<std::string>& tables,
                                    const std::map<long, long>& fdnIdMap);
    // Held by updateAlmByFDNIDMap for its whole run.
    static ACE_Thread_Mutex m_updateFDNIDDBMutex;

    // Reference data and configuration.
    // Appends one explanation (with one reason) per row of the keys' rows
    // that checkAlmExp accepts, 200 keys a statement; 33002 when the list
    // is still empty afterwards.
    static long getAlarmExp(const std::list<Tolvfm::AlarmInfo_t>& keys,
                            std::list<Tolvfm::AlmExp_t>& exps);
    // The level, type and clear strategy of one alarm (alarm identifier first).
    static long getLevelAndTypeAndClearStrategy(long alarmId, long groupId, char& level, int& type,
                                                char& clearStrategy);
    // The buffer's full and near-full points (80 and 60 when not configured).
    static long getPreBufferPointCfg(long& fullPoint, long& nearFullPoint);
    // Grants read access on the table to each configured database user.
    static void grantSelect(const std::string& table);
    // Serial number to correlation identifier; the first value of a number stays.
    static long getCorrIdFromDB(std::map<long, std::string>& corrIds);

    // Generic columns, name-value rows and identifier maps.
    // 33000 when some row's column holds text (LIKE '%text%'; the caller's
    // wildcards keep their meaning); 33002 for no row and for a failure.
    static long isExistColInTable(const std::string& table, const std::string& column,
                                  const std::string& text);
    // The value column of the key's row; "true" when there is none.
    static long getFieldValue(const std::string& table, const std::string& keyColumn,
                              const std::string& valueColumn, const std::string& key,
                              std::string& value);
    // Appends the value column of every row of the key.
    static long getFieldValueList(const std::string& table, const std::string& keyColumn,
                                  const std::string& valueColumn, const std::string& key,
                                  std::list<std::string>& values);
    static long insertRecordToNVTable(const std::string& table, const std::string& firstColumn,
                                      const std::string& secondColumn,
                                      const std::string& firstValue,
                                      const std::string& secondValue);
    // All pairs in one transaction, committed only when every pair changed a
    // row (33041 otherwise).
    static long updateNameValueTable(std::list<Tolvfm::FMNameValue_t> pairs);
    // Fills the empty values of tbl_id_map_GroupId; others go to the long trace.
    static long updateGroupIDMap(const std::map<int, std::string>& idMap);
    // Inserts the table's rows into idMap; identifiers already there keep their text.
    static long getIdMapNameValueList(const std::string& table, std::map<int, std::string>& idMap);
    // One array insert: all rows or none. 33038 when no connection.
    static long addRecordIntoIdMap(const std::string& table,
                                   const std::map<int, std::string>& idMap);
    // Deletes the rows of the identifiers, 200 a statement (each list closed
    // by -1). 33038 when no connection, 33002 when a delete fails.
    static long deleteRecordOfIdMap(const std::string& table,
                                    const std::map<int, std::string>& idMap);
    // All entries in one transaction.
    static long updateRecordOfIdMap(const std::string& table,
                                    const std::map<int, std::string>& idMap);

    // Row queries and deletes over a table the caller names (the service's own
    // table and column names: they are formatted into the statements).
    // Smallest value of the column; value 0 when none was read (33002).
    static long getMinFieldValue(const std::string& table, const std::string& column, long& value);
    // Largest value; an empty table's NULL reads as 0. Value untouched when
    // no row came back.
    static long getMaxFieldValue(const std::string& table, const std::string& column, long& value);
    // Serial numbers (Csn) of the table in [lowest, highest].
    static long getAllCsnByCsnRang(long lowest, long highest, const std::string& table,
                                   std::set<long>& csns);
    static long getAllCsnOrderByAsc(const std::string& table, std::set<long>& csns);
    // Serial numbers stored in both tables.
    static long getSameCsnBetweenTwoTbl(const std::string& first, const std::string& second,
                                        std::set<long>& csns);
    // Rows of first whose LogId is a serial number of second.
    static long compareTwoTbl(std::string& first, std::string& second, long& count);
    // Deletes the rows whose Masked lies in [lowest, highest], 200 values a statement.
    static long DeleteMaskRelation(const std::string& table, long lowest, long highest,
                                   long& deleted);
    // Deletes the rows with OccurUtc in [start, end] and the level; a 0 leaves
    // its bound or the level out (all three 0 delete every row).
    static long deleteAlarmByTimeWindow(const std::string& table, long level, long start, long end,
                                        long& deleted);
    // Earliest (minOrMax 1) or latest occurrence: OccurTime for timeKind 2,
    // otherwise server-local time from OccurUtc. Date and time 0 without rows.
    static long getAlmTime(const std::string& table, long unused, long minOrMax, long timeKind,
                           long& date, long& time);
    // 33000 when a row's keyColumn holds csn, 33922 when none does.
    static long isExistSpecialAlarm(const std::string& table, long csn, std::string keyColumn);
    // Forwards to the alarm log store.
    static long deleteAlarms(const std::string& table,
                             const std::list<Tolvfm::AlmRecord_t>& records);
    static long getAlmsByCsns(const std::string& table, const std::list<long>& csns,
                              std::list<Tolvfm::AlmRecord_t>& records);
    // The record stored under csn; left untouched when it is not stored.
    static long getAlmByCsn(const std::string& table, const long& csn, Tolvfm::AlmRecord_t& record);

  private:
    friend class CFMDBUtilTestPeer;
    // The field-driven select: " select Csn, <names> from <table>" with the
    // column type of each name that has a definition.
    static void createSelectCond(const std::list<std::string>& names, const std::string& table,
                                 std::map<std::string, long>& types, std::string& sql);
    static long getAlmFromDB(const std::list<std::string>& names, const std::string& sql,
                             std::map<std::string, long> types, std::list<MiniAlmRecord>& rows);
};

}  // namespace Tolvfmdb

#pragma GCC visibility pop

#endif  // ALARMDB_CFMDBUTIL_H_
