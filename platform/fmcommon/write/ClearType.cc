// How a clear is classified for the clear type column.
#include "fmcommon/ClearType.h"

namespace Tolvfm {

int getClearType(int clearCategory, int clearOperator) {
    if (clearCategory != 0)
        return CLEAR_TYPE_CORRELATED;
    if (clearOperator > 0)
        return CLEAR_TYPE_MANUAL;
    switch (clearOperator) {
        case CLEAR_OPERATOR_DEVICE:
            return CLEAR_TYPE_NORMAL;
        case CLEAR_OPERATOR_MASK:
            return CLEAR_TYPE_MASKED;
        case CLEAR_OPERATOR_SYNC:
            return CLEAR_TYPE_SYNC;
        default:
            return CLEAR_TYPE_SYSTEM;
    }
}

}  // namespace Tolvfm
