// Upper-casing, number text and UTF-8 repair.
#include "fmcommon/FMStringUtils.h"

#include <cstdio>

#include "record/AlmRecord.h"

namespace Tolvfm {

std::string makeUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string LongToString(long value) {
    // A 64-bit long needs at most 20 characters with its sign, plus the terminator, so the text is
    // never cut.
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%ld", value);
    return buf;
}

namespace {
// Length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
size_t sequenceLength(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms; they end in the
    // final else, as do stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;  // overlong
        if (c == 0xED)
            hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;  // overlong
        if (c == 0xF4)
            hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and the loop below never reads
    // past the end.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        // Only the second byte has the narrowed range: E0 80 80 fails because 0x80 is below 0xA0.
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (t < l || t > h)
            return 0;
    }
    return n;
}
}  // namespace

bool isValidUTF8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = sequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool discardInvalidUTF8(std::string& text) {
    if (isValidUTF8(text))
        return false;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t n = sequenceLength(text, i);
        if (n == 0) {
            // Skipping one byte, not the length the lead byte promised, keeps valid text right
            // behind it: E4 41 loses E4 and keeps "A".
            ++i;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    text.swap(out);
    return true;
}

bool discardInvalidUTF8String(AlmRecord_t& record) {
    // The result is held until the end, so a bad key does not stop the repairs below.
    bool keysValid = isValidUTF8(record.getFDN()) && isValidUTF8(record.getNEFDN());
    std::string text = record.getExtendInfo();
    if (discardInvalidUTF8(text))
        record.setExtendInfo(text);
    text = record.getLinkFDN();
    if (discardInvalidUTF8(text))
        record.setLinkFDN(text);
    record.forEachStrExtParam([](std::string& s) { discardInvalidUTF8(s); });
    return keysValid;
}

}  // namespace Tolvfm
