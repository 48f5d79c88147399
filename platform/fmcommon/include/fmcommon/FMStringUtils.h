// Text helpers of the fault-management common library.
#ifndef PLATFORM_FMCOMMON_FMSTRINGUTILS_H_
#define PLATFORM_FMCOMMON_FMSTRINGUTILS_H_

#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

class AlmRecord_t;

// The text with its ASCII letters in upper case; other bytes unchanged.
std::string makeUpper(std::string text);

// Decimal text of the number.
std::string LongToString(long value);

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUTF8(const std::string& text);
// Removes every byte that does not belong to a well-formed UTF-8 sequence;
// answers whether anything was removed.
bool discardInvalidUTF8(std::string& text);

// Repairs the record's texts in place by removing invalid UTF-8. The FDN and
// NE FDN texts identify the alarm's object and are not repaired: when one of
// them holds invalid UTF-8 the answer is false (the other texts are repaired
// all the same); otherwise true.
bool discardInvalidUTF8String(AlmRecord_t& record);

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_FMSTRINGUTILS_H_
