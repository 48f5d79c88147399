// Single flags inside the para8 word of an alarm.
#include "fmcommon/ParamFlag.h"

namespace Tolvfm {

void setParamFlag(unsigned long& word, char flag, char value) {
    if (flag < 0 || flag > 63)
        return;
    unsigned long bit = 1UL << flag;
    word = value != 0 ? (word | bit) : (word & ~bit);
}

}  // namespace Tolvfm
