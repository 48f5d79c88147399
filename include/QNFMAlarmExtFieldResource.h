// Process-wide registry of field managers by log (table) name, and the cache
// of large text columns (length 128 or more) per table that an Oracle batch
// insert sizes. Both maps are guarded by one lock.
#ifndef ALARMDB_QNFMALARMEXTFIELDRESOURCE_H_
#define ALARMDB_QNFMALARMEXTFIELDRESOURCE_H_

#include <map>
#include <mutex>
#include <string>

class QNFMAlarmLogFieldManager;

class QNFMAlarmExtFieldResource {
  public:
    QNFMAlarmExtFieldResource() = delete;

    // The manager registered under the name, or null.
    static QNFMAlarmLogFieldManager* getAlarmLogFieldManager(const std::string& name);
    // Registers the manager; one registered before under the name is replaced
    // and not deleted.
    static void setAlarmLogFieldManager(const std::string& name, QNFMAlarmLogFieldManager* manager);
    // Fills the map (upper-case column name -> length) with the table's large
    // columns. Only a complete answer is cached: a table without a manager or
    // with a null definition leaves the map untouched and is asked again on
    // the next call.
    static void getOracleLargeFields(const std::string& table, std::map<std::string, int>& fields);
    // Deletes every registered manager and empties the registry.
    static void cleanup();

  private:
    static std::map<std::string, QNFMAlarmLogFieldManager*> _namedLogFieldManagerMap;
    static std::map<std::string, std::map<std::string, int>> _oracleLargeFields;
    static std::mutex _lock;
};

#endif  // ALARMDB_QNFMALARMEXTFIELDRESOURCE_H_
