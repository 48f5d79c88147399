// Single flags inside the para8 word of an alarm.
#ifndef PLATFORM_FMCOMMON_PARAMFLAG_H_
#define PLATFORM_FMCOMMON_PARAMFLAG_H_

#pragma GCC visibility push(default)

namespace Tolvfm {

// Flag n is bit n of the word (n from 0 to 63; others change nothing); a
// value of 0 clears it, any other value sets it.
void setParamFlag(unsigned long& word, char flag, char value);

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_PARAMFLAG_H_
