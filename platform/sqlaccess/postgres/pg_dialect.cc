// PostgreSQL rewrites of the server constructs both dialects write. Quoted
// texts and names are never touched.
#include "pg_dialect.h"

#include <strings.h>

#include "sqltext_internal.h"

namespace sqlaccess {
namespace {

// Column types of table definitions that PostgreSQL reads otherwise: its
// integer is 32 bits, and serial numbers are 64.
struct TypeWord {
    const char* from;
    const char* to;
};
// Words are compared whole and in any case, so "int" needs its own entry beside "integer", and a
// name such as "int_total" stays as written.
const TypeWord kTypeWords[] = {{"integer", "bigint"}, {"int", "bigint"}, {"clob", "text"}};

bool isTableDefinition(const std::string& s) {
    return afterWord(s, afterWord(s, 0, "create"), "table") != std::string::npos ||
           afterWord(s, afterWord(s, 0, "alter"), "table") != std::string::npos;
}

size_t skipBlanks(const std::string& s, size_t i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

size_t nameEnd(const std::string& s, size_t i) {
    while (i < s.size() && (isIdentChar(s[i]) || s[i] == '.')) ++i;
    return i;
}

// "create [unique] index db..idx on tbl": PostgreSQL keeps an index in its
// table's schema and names it without one, so the schema moves to the table.
std::string moveIndexSchema(const std::string& s) {
    // For example, "create index db..ix on t(a)" becomes "create index ix on db..t(a)". The double
    // dot is kept here, and adapt() resolves it afterwards.
    size_t p = afterWord(s, 0, "create");
    size_t u = afterWord(s, p, "unique");
    // "unique" is optional: without it the search for "index" goes on from just after "create".
    p = afterWord(s, u == std::string::npos ? p : u, "index");
    if (p == std::string::npos)
        return s;
    size_t nameAt = skipBlanks(s, p), nameTo = nameEnd(s, nameAt);
    std::string name = s.substr(nameAt, nameTo - nameAt);
    size_t dots = name.find("..");
    size_t on = afterWord(s, nameTo, "on");
    if (dots == std::string::npos || on == std::string::npos)
        return s;
    size_t tableAt = skipBlanks(s, on), tableTo = nameEnd(s, tableAt);
    std::string table = s.substr(tableAt, tableTo - tableAt);
    // A table that already carries a qualifier keeps it; only a bare name takes the one from the
    // index.
    if (table.find('.') == std::string::npos)
        table = name.substr(0, dots) + ".." + table;
    return s.substr(0, nameAt) + name.substr(dots + 2) + " on " + table + s.substr(tableTo);
}

// Copies a quoted text or name starting at i whole, moving i past it.
bool copyQuoted(const std::string& s, size_t& i, std::string& out) {
    char c = s[i];
    if (c != '\'' && c != '"')
        return false;
    // A doubled quote needs no special case: 'it''s' is copied as two runs, 'it' and 's', one call
    // after the other. An unclosed quote runs to the end of the text.
    size_t end = s.find(c, i + 1);
    end = end == std::string::npos ? s.size() : end + 1;
    out.append(s, i, end - i);
    i = end;
    return true;
}

}  // namespace

// Gives each occurrence its own number, and origin[k] holds the zero-based parameter that
// placeholder k+1 takes its value from. "a=$2 or b=$1 or c=$2" becomes "a=$1 or b=$2 or c=$3" with
// origin {1, 0, 1}.
std::string numberEachPlaceholder(const std::string& sql, std::vector<int>& origin) {
    origin.clear();
    std::string out;
    out.reserve(sql.size() + 8);
    for (size_t i = 0; i < sql.size();) {
        char c = sql[i];
        if (copyQuoted(sql, i, out))
            continue;
        size_t j = i + 1;
        while (c == '$' && j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) ++j;
        // No digit followed, so this is an ordinary character or a lone dollar sign.
        if (j == i + 1) {
            out.push_back(c);
            ++i;
            continue;
        }
        origin.push_back(std::stoi(sql.substr(i + 1, j - i - 1)) - 1);
        out += "$" + std::to_string(origin.size());
        i = j;
    }
    return out;
}

// An empty answer means the name is one of main_, whose tables are written without a schema.
std::string PgDialect::schemaOf(const std::string& db) const {
    std::string key = lower(db);
    return main_.count(key) ? std::string() : key;
}

// Adds the schemas the statement names to the set, in lower case, without clearing what the caller
// already has there.
std::string PgDialect::adapt(const std::string& sql, std::set<std::string>& schemas) const {
    // Has to come before the loop, which turns the "db.." now in front of the table into a schema.
    const std::string s = moveIndexSchema(sql);
    const bool definition = isTableDefinition(s);
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (copyQuoted(s, i, out))
            continue;
        // Keeps the digits of a placeholder such as $12 from being taken as a word.
        if (!isIdentChar(c) || (i > 0 && (isIdentChar(s[i - 1]) || s[i - 1] == '$'))) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && isIdentChar(s[j])) ++j;
        std::string word = s.substr(i, j - i);
        i = j;
        if (s.compare(j, 2, "..") == 0 && j + 2 < s.size() &&
            (isIdentChar(s[j + 2]) || s[j + 2] == '"')) {
            std::string schema = schemaOf(word);
            if (!schema.empty()) {
                schemas.insert(schema);
                out += schema + ".";
            }
            // Both dots are skipped even when no schema is written, so a main database's "db..t"
            // becomes plain "t", while another's becomes "db.t".
            i = j + 2;
            continue;
        }
        const char* replaced = nullptr;
        for (const TypeWord& t : kTypeWords) {
            if (definition && strcasecmp(word.c_str(), t.from) == 0)
                replaced = t.to;
        }
        out += replaced ? replaced : word;
    }
    return out;
}

}  // namespace sqlaccess
