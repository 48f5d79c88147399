// Process-wide registry of field managers by log (table) name, and the cache
// of large text columns (length 128 or more) per table that an Oracle batch
// insert sizes.
//
// One lock guards the two maps themselves: look-ups, registrations and the
// cache may run on any threads at once. It does not guard the managers: a
// pointer handed out stays valid only until cleanup() deletes it or a
// registration under its name replaces it (the replaced one is the caller's
// to delete). The caller keeps to this rule: replace or clean up a manager
// only while no binder manager, value provider or large-column look-up is
// being built from it, which the shut-down order (every insert and read
// ended, then the binder pool's cleanup, then this cleanup) gives.
#ifndef ALARMDB_QNFMALARMEXTFIELDRESOURCE_H_
#define ALARMDB_QNFMALARMEXTFIELDRESOURCE_H_

#include <map>
#include <set>
#include <shared_mutex>
#include <string>

#pragma GCC visibility push(default)

class QNFMAlarmLogFieldManager;

class QNFMAlarmExtFieldResource {
  public:
    QNFMAlarmExtFieldResource() = delete;

    // The manager registered under the name, or null.
    static QNFMAlarmLogFieldManager* getAlarmLogFieldManager(const std::string& name);
    // Registers the manager; one registered before under the name is replaced
    // and not deleted. The table's cached large columns are asked anew.
    static void setAlarmLogFieldManager(const std::string& name, QNFMAlarmLogFieldManager* manager);
    // Fills the map (upper-case column name -> length) with the table's large
    // columns. A complete answer is cached, and so is the answer that the
    // table has no manager (traced once, the map left untouched) until one is
    // registered for it; a null definition leaves the map untouched and is
    // asked again on the next call.
    static void getOracleLargeFields(const std::string& table, std::map<std::string, int>& fields);
    // Deletes every registered manager and empties the registry.
    static void cleanup();

  private:
    // Under the lock: whether the cache answers for the table (into fields).
    static bool answerFromCache(const std::string& table, std::map<std::string, int>& fields);

    static std::map<std::string, QNFMAlarmLogFieldManager*> _namedLogFieldManagerMap;
    static std::map<std::string, std::map<std::string, int>> _oracleLargeFields;
    // Tables whose look-up found no manager, until one is registered.
    static std::set<std::string> _tablesWithoutManager;
    static std::shared_mutex _lock;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMEXTFIELDRESOURCE_H_
