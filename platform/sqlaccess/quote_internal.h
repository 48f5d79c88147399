// Quoting of texts written into SQL, shared by the condition builder and the
// SQLite engine.
#ifndef PLATFORM_SQLACCESS_QUOTE_INTERNAL_H_
#define PLATFORM_SQLACCESS_QUOTE_INTERNAL_H_

#include <string>

namespace sqlaccess {

// The text between two quote characters, each quote inside it doubled: the
// form of both SQL string literals ('') and quoted identifiers ("").
inline std::string quotedWith(const std::string& text, char quote) {
    std::string q;
    q.reserve(text.size() + 2);
    q.push_back(quote);
    for (char c : text) {
        if (c == quote)
            q.push_back(quote);
        q.push_back(c);
    }
    q.push_back(quote);
    return q;
}

}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_QUOTE_INTERNAL_H_
