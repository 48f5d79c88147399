// Base of the table reader and selector: holds a pooled binder manager of an
// alarm log for its whole life.
#ifndef ALARMDB_QNFMALARMLOGTABLEOPERATOR_H_
#define ALARMDB_QNFMALARMLOGTABLEOPERATOR_H_

#include <string>

#pragma GCC visibility push(default)

class QNFMAlarmLogFieldBinderManager;

class QNFMAlarmLogTableOperator {
  public:
    QNFMAlarmLogTableOperator(const std::string& logName, long rows);
    virtual ~QNFMAlarmLogTableOperator();
    // One owner: a copy would give the same manager back to the pool twice.
    QNFMAlarmLogTableOperator(const QNFMAlarmLogTableOperator&) = delete;
    QNFMAlarmLogTableOperator& operator=(const QNFMAlarmLogTableOperator&) = delete;

  protected:
    QNFMAlarmLogFieldBinderManager* _binderManager;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGTABLEOPERATOR_H_
