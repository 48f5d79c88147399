// Creates an alarm table from a field log through the database common
// library's schema builder: one column per field, in field-log order.
#ifndef PLATFORM_FIELDPROP_QNFMALARMFIELDDBINTERFACE_H_
#define PLATFORM_FIELDPROP_QNFMALARMFIELDDBINTERFACE_H_

#include "fieldprop/QNFMAlarmFieldLog.h"

#pragma GCC visibility push(default)

class QNFMAlarmFieldDBInterface {
  public:
    // Answered when another process created the table at the same moment:
    // the table is there, and its creator builds its indexes.
    static const int TABLE_FOUND = 1;

    // 0 when the table was created; -1 for a null log or a field without a
    // definition; TABLE_FOUND; the schema builder's code when it failed. With
    // dropFirst an existing table of that name is dropped first.
    int createTable(QNFMAlarmFieldLog* fieldLog, bool dropFirst);
};

#pragma GCC visibility pop

#endif  // PLATFORM_FIELDPROP_QNFMALARMFIELDDBINTERFACE_H_
