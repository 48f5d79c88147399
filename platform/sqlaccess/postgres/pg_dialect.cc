// PostgreSQL rewrites of the server constructs both dialects write. Quoted
// texts and names and comments are never touched.
#include "pg_dialect.h"

#include <strings.h>

#include "quote_internal.h"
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

// Words that may stand between "create" and "table".
const char* const kTableKinds[] = {"global", "local", "temporary", "temp", "unlogged"};

// The catalogue views, as common table expressions over this database's own
// schema: they need no object of their own (nor the right to make one).
const char* const kOwnRelations =
    " from pg_catalog.pg_class c where c.relnamespace = (select oid from"
    " pg_catalog.pg_namespace where nspname = current_schema()) and c.relkind in ";

std::string sysobjectsView() {
    return std::string(
               "sysobjects(name, type) as (select c.relname::text, case c.relkind"
               " when 'r' then 'U' when 'p' then 'U' when 'i' then 'I' when 'v' then"
               " 'V' else c.relkind::text end") +
           kOwnRelations + "('r', 'p', 'i', 'v'))";
}

std::string allTablesView(const std::string& owner) {
    return "all_tables(TABLE_NAME, OWNER) as (select c.relname::text, " + quotedWith(owner, '\'') +
           "::text" + kOwnRelations + "('r', 'p'))";
}

size_t afterTableKinds(const std::string& s, size_t p) {
    for (bool more = true; more && p != std::string::npos;) {
        more = false;
        for (const char* kind : kTableKinds) {
            size_t q = afterWord(s, p, kind);
            if (q != std::string::npos) {
                p = q;
                more = true;
            }
        }
    }
    return p;
}

bool isTableDefinition(const std::string& s) {
    return afterWord(s, afterTableKinds(s, afterWord(s, 0, "create")), "table") !=
               std::string::npos ||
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

// Copies a quoted text or name, a line comment or a (nested) block comment
// starting at i whole, moving i past it; false when none starts there.
bool copyNonCode(const std::string& s, size_t& i, std::string& out) {
    const char c = s[i];
    size_t end;
    if (c == '\'' || c == '"') {
        end = s.find(c, i + 1);
        end = end == std::string::npos ? s.size() : end + 1;
    } else if (c == '-' && s.compare(i, 2, "--") == 0) {
        end = s.find('\n', i);
        end = end == std::string::npos ? s.size() : end + 1;
    } else if (c == '/' && s.compare(i, 2, "/*") == 0) {
        int depth = 0;
        for (end = i; end < s.size(); ++end) {
            if (s.compare(end, 2, "/*") == 0) {
                ++depth;
                ++end;
            } else if (s.compare(end, 2, "*/") == 0) {
                ++end;
                if (--depth == 0)
                    break;
            }
        }
        end = end < s.size() ? end + 1 : s.size();
    } else {
        return false;
    }
    out.append(s, i, end - i);
    i = end;
    return true;
}

// The statement with the views it names defined ahead of it, joined to the
// statement's own WITH list when it has one.
std::string withViews(const std::string& s, const std::string& views) {
    size_t p = afterWord(s, 0, "with");
    if (p == std::string::npos)
        return "with " + views + " " + s;
    size_t r = afterWord(s, p, "recursive");
    if (r != std::string::npos)
        p = r;
    return s.substr(0, p) + " " + views + "," + s.substr(p);
}

}  // namespace

std::string numberEachPlaceholder(const std::string& sql, std::vector<int>& origin) {
    origin.clear();
    std::string out;
    out.reserve(sql.size() + 8);
    for (size_t i = 0; i < sql.size();) {
        char c = sql[i];
        if (copyNonCode(sql, i, out))
            continue;
        size_t j = i + 1;
        while (c == '$' && j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) ++j;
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

PgDialect::PgDialect(std::set<std::string> mainNames, const std::string& owner)
    : main_(std::move(mainNames)), owner_(owner) {
    for (char& c : owner_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// An empty answer means the name is one of main_, whose tables are written without a schema.
std::string PgDialect::schemaOf(const std::string& db) const {
    std::string key = lower(db);
    return main_.count(key) ? std::string() : key;
}

std::string PgDialect::adapt(const std::string& sql, std::set<std::string>& schemas) const {
    const std::string s = moveIndexSchema(sql);
    const bool definition = isTableDefinition(s);
    bool sysobjects = false, allTables = false;
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (copyNonCode(s, i, out))
            continue;
        if (!isIdentChar(c) || (i > 0 && (isIdentChar(s[i - 1]) || s[i - 1] == '$'))) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && isIdentChar(s[j])) ++j;
        std::string word = s.substr(i, j - i);
        const bool qualified = (i > 0 && s[i - 1] == '.') || (j < s.size() && s[j] == '.');
        i = j;
        if (s.compare(j, 2, "..") == 0 && j + 2 < s.size() &&
            (isIdentChar(s[j + 2]) || s[j + 2] == '"')) {
            std::string schema = schemaOf(word);
            if (!schema.empty()) {
                schemas.insert(schema);
                out += quotedWith(schema, '"') + ".";
            }
            i = j + 2;
            continue;
        }
        if (!qualified && strcasecmp(word.c_str(), "sysobjects") == 0)
            sysobjects = true;
        if (!qualified && strcasecmp(word.c_str(), "all_tables") == 0)
            allTables = true;
        const char* replaced = nullptr;
        for (const TypeWord& t : kTypeWords) {
            if (definition && strcasecmp(word.c_str(), t.from) == 0)
                replaced = t.to;
        }
        out += replaced ? replaced : word;
    }
    if (!sysobjects && !allTables)
        return out;
    std::string views = sysobjects ? sysobjectsView() : "";
    if (allTables)
        views += (views.empty() ? "" : ", ") + allTablesView(owner_);
    return withViews(out, views);
}

}  // namespace sqlaccess
