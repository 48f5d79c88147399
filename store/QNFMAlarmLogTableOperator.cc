// Table operators hold one pooled binder manager for their whole life.
#include "QNFMAlarmLogTableOperator.h"

#include "QNFMAlarmLogFieldBinderManagerPool.h"

QNFMAlarmLogTableOperator::QNFMAlarmLogTableOperator(const std::string& logName, long rows)
    : _binderManager(QNFMAlarmLogFieldBinderManagerPool::aquireFieldBinderManager(logName, rows)) {}

QNFMAlarmLogTableOperator::~QNFMAlarmLogTableOperator() {
    QNFMAlarmLogFieldBinderManagerPool::releaseFieldBinderManager(_binderManager);
}
