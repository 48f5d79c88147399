// Texts and typed values of the SQL access library: formatting, conversions
// between the value types, NULL reading as 0 or "".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sqlaccess/SQLAccess.h"

// Formats printf-style text into an SAString and converts an SAValue to the type the caller asks
// for. Format only wraps its arguments for FormatV, which does the work. The SAValue readers
// switch on the type tag to pick the member that holds the value, and a type they do not list
// reads as 0 or empty text.
void SAString::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void SAString::FormatV(const char* fmt, va_list args) {
    char buf[512];
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    int n = vsnprintf(buf, sizeof buf, fmt, args);
    if (n < 0) {
        va_end(again);
        clear();
        return;
    }
    // n leaves out the terminator: 511 characters still fit the buffer, 512 take the second pass.
    if (static_cast<size_t>(n) < sizeof buf) {
        assign(buf, static_cast<size_t>(n));
    } else {
        resize(static_cast<size_t>(n));
        vsnprintf(&(*this)[0], static_cast<size_t>(n) + 1, fmt, again);
    }
    va_end(again);
}

long SAValue::asLong() const {
    switch (type_) {
        case SA_dtLong:
        case SA_dtShort:
            return long_;
        case SA_dtDouble:
            return static_cast<long>(double_);
        case SA_dtString:
        case SA_dtCLob:
            // Reads the leading number only: "12abc" gives 12 and "abc" gives 0.
            return std::strtol(text_.c_str(), nullptr, 10);
        default:
            return 0;
    }
}

short SAValue::asShort() const {
    // Narrows without a range check: with a 16-bit short, 70000 becomes 4464.
    return static_cast<short>(asLong());
}

double SAValue::asDouble() const {
    switch (type_) {
        case SA_dtLong:
        case SA_dtShort:
            return static_cast<double>(long_);
        case SA_dtDouble:
            return double_;
        case SA_dtString:
        case SA_dtCLob:
            return std::strtod(text_.c_str(), nullptr);
        default:
            return 0;
    }
}

SAString SAValue::asString() const {
    switch (type_) {
        case SA_dtLong:
        case SA_dtShort:
            return SAString(std::to_string(long_));
        case SA_dtDouble: {
            char buf[32];
            // Fifteen significant digits keep 0.1 as "0.1"; the longest result, with sign and
            // exponent, fits the 32 bytes.
            int n = snprintf(buf, sizeof buf, "%.15g", double_);
            return SAString(buf, static_cast<size_t>(n));
        }
        case SA_dtString:
        case SA_dtCLob:
            return text_;
        default:
            return SAString();
    }
}
