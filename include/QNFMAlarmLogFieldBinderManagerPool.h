// The process-wide pool of idle binder managers per alarm log, handed out
// smallest fitting buffer first.
#ifndef ALARMDB_QNFMALARMLOGFIELDBINDERMANAGERPOOL_H_
#define ALARMDB_QNFMALARMLOGFIELDBINDERMANAGERPOOL_H_

#include <list>
#include <map>
#include <string>

#include <ace/Thread_Mutex.h>

#pragma GCC visibility push(default)

class QNFMAlarmLogFieldBinderManager;

class QNFMAlarmLogFieldBinderManagerPool {
  public:
    // Never null: a manager with at least `rows` rows, built when none is idle.
    static QNFMAlarmLogFieldBinderManager* aquireFieldBinderManager(const std::string& logName,
                                                                    long rows);
    // Null is ignored. A manager without binders (its log has no field list)
    // is deleted instead of pooled, so such logs cannot grow the pool.
    static void releaseFieldBinderManager(QNFMAlarmLogFieldBinderManager* manager);
    static void cleanup();
    static void echoBuffer();

    // The idle buffer sizes of a log, in pool order (diagnostics and tests).
    static std::list<long> getIdleBufferSizes(const std::string& logName);

  private:
    typedef std::list<QNFMAlarmLogFieldBinderManager*> ManagerList;
    static std::map<std::string, ManagerList> _pool;
    static ACE_Thread_Mutex _lock;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGFIELDBINDERMANAGERPOOL_H_
