// The pool of idle binder managers per alarm log, each list kept in ascending
// order of buffer size so the smallest fitting manager is found from the front.
#include "QNFMAlarmLogFieldBinderManagerPool.h"

#include <ace/Guard_T.h>

#include <memory>
#include <sstream>

#include "QNFMAlarmLogFieldBinderManager.h"
#include "common/FMDBFrame.h"

std::map<std::string, QNFMAlarmLogFieldBinderManagerPool::ManagerList>
    QNFMAlarmLogFieldBinderManagerPool::_pool;
ACE_Thread_Mutex QNFMAlarmLogFieldBinderManagerPool::_lock;

QNFMAlarmLogFieldBinderManager* QNFMAlarmLogFieldBinderManagerPool::aquireFieldBinderManager(
    const std::string& logName, long rows) {
    ACE_Guard<ACE_Thread_Mutex> guard(_lock);
    ManagerList& idle = _pool[logName];
    for (auto it = idle.begin(); it != idle.end(); ++it) {
        if ((*it)->getBufferSize() >= rows) {
            QNFMAlarmLogFieldBinderManager* m = *it;
            idle.erase(it);
            return m;
        }
    }
    std::unique_ptr<QNFMAlarmLogFieldBinderManager> m(new QNFMAlarmLogFieldBinderManager());
    m->initialize(logName, rows);
    return m.release();
}

void QNFMAlarmLogFieldBinderManagerPool::releaseFieldBinderManager(
    QNFMAlarmLogFieldBinderManager* manager) {
    if (!manager)
        return;
    ACE_Guard<ACE_Thread_Mutex> guard(_lock);
    if (manager->getBinderCount() == 0) {
        // Nothing to reuse: pooling it would only grow the pool at each release.
        delete manager;
        return;
    }
    ManagerList& idle = _pool[manager->getLogName()];
    const long size = manager->getBufferSize();
    auto pos = idle.begin();
    while (pos != idle.end() && (*pos)->getBufferSize() <= size) ++pos;
    // Holders empty their selection themselves; one left here is a holder's
    // fault, traced, and emptied so the next holder reads every column.
    if (manager->getSelectedCount() != 0) {
        FMDB_TRACE(5,
                   "QNFMAlarmLogFieldBinderManagerPool::releaseFieldBinderManager, manager of log "
                   "%s given back with %ld selected columns",
                   manager->getLogName().c_str(), manager->getSelectedCount());
        manager->cleanSelectField();
    }
    manager->unsetNull();
    idle.insert(pos, manager);
}

void QNFMAlarmLogFieldBinderManagerPool::cleanup() {
    ACE_Guard<ACE_Thread_Mutex> guard(_lock);
    for (auto& entry : _pool) {
        for (QNFMAlarmLogFieldBinderManager* m : entry.second) delete m;
        entry.second.clear();
    }
    _pool.clear();
}

void QNFMAlarmLogFieldBinderManagerPool::echoBuffer() {
    ACE_Guard<ACE_Thread_Mutex> guard(_lock);
    FMDB_TRACE(2, "QNFMAlarmLogFieldBinderManagerPool, Buffer Information ...");
    for (const auto& entry : _pool) {
        std::ostringstream line;
        line << "QNFMAlarmLogFieldBinderManagerPool, Buffer of log " << entry.first << " : ";
        for (const QNFMAlarmLogFieldBinderManager* m : entry.second) {
            line << m->getBufferSize() << ", ";
        }
        FMDB_TRACE(2, "%s", line.str().c_str());
    }
}

std::list<long> QNFMAlarmLogFieldBinderManagerPool::getIdleBufferSizes(const std::string& logName) {
    ACE_Guard<ACE_Thread_Mutex> guard(_lock);
    std::list<long> sizes;
    auto it = _pool.find(logName);
    if (it == _pool.end())
        return sizes;
    for (const QNFMAlarmLogFieldBinderManager* m : it->second) sizes.push_back(m->getBufferSize());
    return sizes;
}
