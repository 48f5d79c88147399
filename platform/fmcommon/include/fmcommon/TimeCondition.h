// Reading the time condition of a rule, and the FDN parent test of the
// validity checks.
//
// Weekday part: day numbers from 1 (Monday) to the bit count (7 for weekdays)
// and ranges of them, separated by commas, blanks allowed: "1,3-5,7". An
// empty (or all-blank) text means every day, as an empty time part means all
// day.
//
// Time part: ranges "start-end" separated by commas or semicolons, each bound
// either "H:MM", "H:MM:SS" or a plain number of seconds after midnight:
// "08:00-12:00;13:30-18:00", "100-500". Bounds are seconds, both within the
// range. A range whose start is later than its end runs over midnight and
// reads as two: "22:00-02:00" is 22:00-24:00 and 0:00-02:00.
#ifndef PLATFORM_FMCOMMON_TIMECONDITION_H_
#define PLATFORM_FMCOMMON_TIMECONDITION_H_

#include <bitset>
#include <list>
#include <string>
#include <utility>

#pragma GCC visibility push(default)

namespace Tolvfm {

// Bits of one weekday text: bit n-1 for day n.
typedef std::bitset<32> BitDatas;

// Fills bits from the text (bitCount at most 32). 33000; 33002 for a text it
// cannot read (or a day beyond bitCount), with bits cleared.
long getBitDatasCommon(const std::string& text, int bitCount, BitDatas& bits);

// Appends the (start, end) ranges of the text in seconds, start never after
// end (a range over midnight gives two). 33000; 33002 for a text it cannot
// read, the list then holding the ranges before the bad one.
long getTimeRanges(const std::string& text, std::list<std::pair<long, long>>& ranges);

class CAlmValidCheck {
  public:
    // Whether child lies below parent in the FDN tree ("NE=1,Board=2" lies
    // below "NE=1"); with includeSelf an equal FDN counts too. An empty
    // parent is parent of nothing.
    static bool isFdnParent(const std::string& parent, const std::string& child, bool includeSelf);
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_TIMECONDITION_H_
