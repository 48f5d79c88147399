// Gives the field log of a named alarm log: tbl_cur_alm, tbl_event_log,
// tbl_alm_log and its rotated tables (any name beginning with tbl_alm_log),
// tbl_his_alm and tbl_mask_alm.
#ifndef PLATFORM_FIELDPROP_QNFMALARMFIELDPROPMANAGERFACTORY_H_
#define PLATFORM_FIELDPROP_QNFMALARMFIELDPROPMANAGERFACTORY_H_

#include <string>

#include "fieldprop/QNFMAlarmFieldLog.h"

#pragma GCC visibility push(default)

class QNFMAlarmFieldPropManagerFactory {
  public:
    // A new field log the caller deletes, or null for a name that is no alarm
    // log. The two flags are kept for callers; the catalogue is fixed, so
    // neither a reload nor a persistent-only list changes the answer.
    QNFMAlarmFieldLog* getConcreteAlarmFieldLog(const std::string& logName, bool reload,
                                                bool persistentOnly);
    // Releases cached configuration; the built-in catalogue keeps none.
    static void CleanCfg();
};

#pragma GCC visibility pop

#endif  // PLATFORM_FIELDPROP_QNFMALARMFIELDPROPMANAGERFACTORY_H_
