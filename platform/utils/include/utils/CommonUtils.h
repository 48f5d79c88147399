// Common text utilities: the LIKE escape clause, LIKE-pattern escaping and trimming.
#ifndef PLATFORM_UTILS_COMMONUTILS_H_
#define PLATFORM_UTILS_COMMONUTILS_H_

#include <string>

#pragma GCC visibility push(default)

namespace TolvCommonUtils {

// The escape character that escapeLikePattern uses.
const char LIKE_ESCAPE_CHAR = '\\';

// The clause written right after a LIKE pattern: " escape '\'".
std::string getEscapeString();

// The text with the LIKE wildcards (% and _) and the escape character itself
// preceded by LIKE_ESCAPE_CHAR, so the pattern matches the text literally.
// Quotes are not touched: bind the result, or quote it with escapeQuotes.
std::string escapeLikePattern(const std::string& text);

// The text with each single quote doubled, for a literal inside '...'.
std::string escapeQuotes(const std::string& text);

}  // namespace TolvCommonUtils

namespace Tolvfm {

// The text without any of the characters of chars at either edge.
std::string FMTrim(const std::string& text, const std::string& chars);

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_UTILS_COMMONUTILS_H_
