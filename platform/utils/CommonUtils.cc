// LIKE escaping, quote doubling and trimming.
#include "utils/CommonUtils.h"

namespace TolvCommonUtils {

// Builds the escape clause, patterns and quoted text that go into SQL strings, and trims text.
// Each function depends on its arguments alone.
std::string getEscapeString() {
    return std::string(" escape '") + LIKE_ESCAPE_CHAR + "'";
}

std::string escapeLikePattern(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        // A backslash must be escaped too, or it would swallow the character after it: a_b becomes
        // a\_b, and a\b becomes a\\b.
        if (c == '%' || c == '_' || c == LIKE_ESCAPE_CHAR)
            out += LIKE_ESCAPE_CHAR;
        out += c;
    }
    return out;
}

std::string escapeQuotes(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out;
}

}  // namespace TolvCommonUtils

namespace Tolvfm {

std::string FMTrim(const std::string& text, const std::string& chars) {
    size_t b = text.find_first_not_of(chars);
    // Empty text, or text made only of chars, ends here; substr would throw if given npos as its
    // start.
    if (b == std::string::npos)
        return "";
    size_t e = text.find_last_not_of(chars);
    return text.substr(b, e - b + 1);
}

}  // namespace Tolvfm
