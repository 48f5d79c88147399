// Small readers of SQL text shared by the engines' dialect adaptations.
#ifndef PLATFORM_SQLACCESS_SQLTEXT_INTERNAL_H_
#define PLATFORM_SQLACCESS_SQLTEXT_INTERNAL_H_

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

namespace sqlaccess {

inline bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Skips blanks from i; answers the position after `word` (any case) when the
// text has it there followed by a blank or the end, else npos.
inline size_t afterWord(const std::string& s, size_t i, const char* word) {
    if (i == std::string::npos)
        return i;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t n = std::strlen(word);
    if (s.size() - i < n || strncasecmp(s.c_str() + i, word, n) != 0)
        return std::string::npos;
    if (i + n < s.size() && !std::isspace(static_cast<unsigned char>(s[i + n]))) {
        return std::string::npos;
    }
    return i + n;
}

}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_SQLTEXT_INTERNAL_H_
