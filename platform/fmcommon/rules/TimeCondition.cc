// Readers of the weekday and time parts of a rule's time condition, and the
// FDN parent test.
#include "fmcommon/TimeCondition.h"

#include <cctype>
#include <cstdlib>

namespace Tolvfm {

namespace {

const long kOk = 33000;
const long kBad = 33002;
const long kDayEnd = 24 * 3600;  // "24:00"

std::string trimmed(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// A whole text of decimal digits (at most 9, so no overflow).
bool readNumber(const std::string& text, long& value) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text) {
        // The cast is needed because isdigit is undefined for a negative char, which a byte above
        // 127 can be.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// Splits at any of the separators; an empty text gives no item.
std::list<std::string> splitAt(const std::string& text, const char* separators) {
    std::list<std::string> items;
    if (trimmed(text).empty())
        return items;
    size_t from = 0;
    while (true) {
        size_t at = text.find_first_of(separators, from);
        // Neighbouring or trailing separators give empty items: "1,,3" yields "1", "" and "3", and
        // readNumber later refuses the empty one.
        items.push_back(trimmed(text.substr(from, at == std::string::npos ? at : at - from)));
        if (at == std::string::npos)
            return items;
        from = at + 1;
    }
}

// "a-b" or "a" (as "a-a"), trimmed halves.
bool splitRange(const std::string& item, std::string& first, std::string& last) {
    size_t dash = item.find('-');
    if (dash == std::string::npos) {
        first = last = item;
        return true;
    }
    if (item.find('-', dash + 1) != std::string::npos)
        return false;
    first = trimmed(item.substr(0, dash));
    last = trimmed(item.substr(dash + 1));
    return true;
}

// "H:MM", "H:MM:SS" or plain seconds.
bool readClock(const std::string& text, long& seconds) {
    if (text.find(':') == std::string::npos)
        return readNumber(text, seconds);
    long parts[3] = {0, 0, 0};
    int n = 0;
    size_t from = 0;
    while (n < 3) {
        size_t at = text.find(':', from);
        std::string field = text.substr(from, at == std::string::npos ? at : at - from);
        // Minutes and seconds need exactly two digits and stop at 59, while the hour may have one:
        // "8:05" passes, "8:5" does not.
        if (!readNumber(field, parts[n]) || (n > 0 && (field.size() != 2 || parts[n] > 59)))
            return false;
        ++n;
        if (at == std::string::npos)
            break;
        from = at + 1;
        if (n == 3)
            return false;
    }
    if (n < 2 || parts[0] > 24)
        return false;
    // "8:30:15" gives 28800 + 1800 + 15 = 30615; without a seconds field parts[2] stays 0.
    seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    return true;
}

}  // namespace

long getBitDatasCommon(const std::string& text, int bitCount, BitDatas& bits) {
    bits.reset();
    if (bitCount <= 0 || bitCount > static_cast<int>(bits.size()))
        return kBad;
    std::list<std::string> items = splitAt(text, ",");
    // A blank text selects all bitCount numbers, not none.
    if (items.empty()) {
        for (int i = 0; i < bitCount; ++i) bits.set(i);
        return kOk;
    }
    for (const std::string& item : items) {
        std::string first, last;
        long a = 0, b = 0;
        if (!splitRange(item, first, last) || !readNumber(first, a) || !readNumber(last, b) ||
            a < 1 || b > bitCount || a > b) {
            bits.reset();
            return kBad;
        }
        // Numbers count from 1 and bits from 0, so "2-4" sets bits 1, 2 and 3.
        for (long d = a; d <= b; ++d) bits.set(d - 1);
    }
    return kOk;
}

long getTimeRanges(const std::string& text, std::list<std::pair<long, long>>& ranges) {
    for (const std::string& item : splitAt(text, ",;")) {
        std::string first, last;
        long a = 0, b = 0;
        if (item.find('-') == std::string::npos || !splitRange(item, first, last) ||
            !readClock(first, a) || !readClock(last, b))
            return kBad;
        if (a <= b) {
            ranges.emplace_back(a, b);
            continue;
        }
        // Over midnight: to the end of the day, and on from its start.
        ranges.emplace_back(a, kDayEnd);
        ranges.emplace_back(0, b);
    }
    return kOk;
}

bool CAlmValidCheck::isFdnParent(const std::string& parent, const std::string& child,
                                 bool includeSelf) {
    if (parent.empty())
        return false;
    if (child == parent)
        return includeSelf;
    // The comma must follow the parent text directly, so "NE=1" is the parent of "NE=1,Slot=2" but
    // not of "NE=12".
    return child.size() > parent.size() && child.compare(0, parent.size(), parent) == 0 &&
           child[parent.size()] == ',';
}

}  // namespace Tolvfm
