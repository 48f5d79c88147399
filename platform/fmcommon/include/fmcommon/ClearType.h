// The clear type stored with a cleared alarm, derived from how it was cleared.
#ifndef PLATFORM_FMCOMMON_CLEARTYPE_H_
#define PLATFORM_FMCOMMON_CLEARTYPE_H_

#pragma GCC visibility push(default)

namespace Tolvfm {

// Clearing operators that are not users (users are 1 and above).
const int CLEAR_OPERATOR_DEVICE = 0;   // the device reported the clear
const int CLEAR_OPERATOR_SYSTEM = -1;  // the service cleared it
const int CLEAR_OPERATOR_MASK = -2;    // cleared while masked
const int CLEAR_OPERATOR_SYNC = -3;    // cleared by a synchronisation with the device

enum ClearType {
    CLEAR_TYPE_NORMAL = 0,      // by the device
    CLEAR_TYPE_MASKED = 1,      // while masked
    CLEAR_TYPE_MANUAL = 2,      // by a user
    CLEAR_TYPE_SYNC = 3,        // by a synchronisation
    CLEAR_TYPE_SYSTEM = 4,      // by the service itself
    CLEAR_TYPE_CORRELATED = 5,  // with a correlated alarm (any clear category but 0)
};

// The clear type of a clear of that category by that operator.
int getClearType(int clearCategory, int clearOperator);

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_CLEARTYPE_H_
