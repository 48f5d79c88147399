// Reading the PostgreSQL connection text. libpq's own list of options says
// which are secret (display character "*"); a text holding one is refused,
// and nothing shown of a text ever holds a value libpq could not place.
#include "pg_conninfo.h"

#include <libpq-fe.h>

#include <cstring>
#include <set>

#include "sqlaccess/SQLAccess.h"

namespace sqlaccess {
namespace pg {
namespace {

// TCP keepalive probes for a connection text that does not set them: a peer
// that has gone is noticed within about a minute of silence, not hours.
const char* const kKeepaliveDefaults[][2] = {
    {"keepalives_idle", "30"}, {"keepalives_interval", "10"}, {"keepalives_count", "3"}};

struct Keywords {
    std::set<std::string> known, secret;
};

const Keywords& keywords() {
    static const Keywords* k = [] {
        auto* out = new Keywords();
        PQconninfoOption* opts = PQconndefaults();
        for (PQconninfoOption* o = opts; o && o->keyword; ++o) {
            out->known.insert(o->keyword);
            if (o->dispchar && std::strchr(o->dispchar, '*'))
                out->secret.insert(o->keyword);
        }
        PQconninfoFree(opts);
        // Should libpq not list its options, the one everybody knows.
        out->secret.insert("password");
        return out;
    }();
    return *k;
}

// libpq's reason with every quoted piece that is not an option's name (or
// its own "=") left out: in a text libpq cannot read, such a piece may be
// part of a value.
std::string namesOnly(const char* reason) {
    std::string in = reason ? reason : "";
    while (!in.empty() && (in.back() == '\n' || in.back() == ' ')) in.pop_back();
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        size_t end = in[i] == '"' ? in.find('"', i + 1) : std::string::npos;
        if (end == std::string::npos) {
            out.push_back(in[i]);
            continue;
        }
        const std::string piece = in.substr(i + 1, end - i - 1);
        const bool name = piece == "=" || keywords().known.count(piece);
        out += name ? "\"" + piece + "\"" : "\"...\"";
        i = end;
    }
    return out.empty() ? "libpq cannot read it" : out;
}

// A database name that is itself a connection text or URI would be read as
// one by other clients; here it would only be shown, values and all.
bool looksLikeConnectionText(const std::string& keyword, const char* value) {
    return keyword == "dbname" && (std::strchr(value, '=') || std::strstr(value, "://"));
}

struct Parsed {
    std::vector<std::pair<std::string, std::string>> options;  // those given, in libpq's order
    std::string secret;                                        // the first secret option given
    std::string problem;  // why the text cannot be used; empty when it can
};

Parsed parse(const std::string& conninfo) {
    Parsed p;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        p.problem = "cannot read the PostgreSQL connection text: " + namesOnly(err);
        PQfreemem(err);
        return p;
    }
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const std::string keyword = o->keyword;
        if (keywords().secret.count(keyword)) {
            if (p.secret.empty())
                p.secret = keyword;
            continue;
        }
        if (looksLikeConnectionText(keyword, o->val) && p.problem.empty())
            p.problem =
                "the PostgreSQL database name holds a connection text; give its "
                "options in the connection text itself";
        p.options.emplace_back(keyword, looksLikeConnectionText(keyword, o->val) ? "..." : o->val);
    }
    PQconninfoFree(opts);
    return p;
}

std::string joined(const std::vector<std::pair<std::string, std::string>>& options) {
    std::string out;
    for (const auto& o : options) {
        if (!out.empty())
            out += ' ';
        out += o.first + "=" + o.second;
    }
    return out;
}

[[noreturn]] void refuse(const std::string& text) {
    throw SAException(SA_ERR_LIBRARY, SAString(text));
}

}  // namespace

ConnOptions readConnectionText(const std::string& conninfo) {
    Parsed p = parse(conninfo);
    if (!p.problem.empty())
        refuse(p.problem);
    ConnOptions out;
    out.described = joined(p.options);
    if (!p.secret.empty()) {
        refuse("the PostgreSQL connection text holds " + p.secret +
               "; give it through libpq's environment (PGPASSWORD) or a password file (" +
               out.described + ")");
    }
    out.connectTimeoutMs = 0;
    bool keepalivesOff = false;
    for (const auto& o : p.options) {
        out.keywords.push_back(o.first);
        out.values.push_back(o.second);
        if (o.first == "connect_timeout")
            out.connectTimeoutMs = std::atol(o.second.c_str()) * 1000;
        if (o.first == "keepalives" && o.second == "0")
            keepalivesOff = true;
    }
    for (const auto& d : kKeepaliveDefaults) {
        bool given = false;
        for (const auto& o : p.options) given = given || o.first == d[0];
        if (!given && !keepalivesOff) {
            out.keywords.push_back(d[0]);
            out.values.push_back(d[1]);
        }
    }
    return out;
}

std::string describe(const std::string& conninfo) {
    Parsed p = parse(conninfo);
    return p.options.empty() && !p.problem.empty() ? "(" + p.problem + ")" : joined(p.options);
}

}  // namespace pg
}  // namespace sqlaccess
