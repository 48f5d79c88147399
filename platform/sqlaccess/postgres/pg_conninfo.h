// The PostgreSQL connection text: what a connection opens with, what a trace
// may show of it, and the options that must never be in it (those libpq
// marks secret: they come from its environment or password file).
#ifndef PLATFORM_SQLACCESS_POSTGRES_PG_CONNINFO_H_
#define PLATFORM_SQLACCESS_POSTGRES_PG_CONNINFO_H_

#include <string>
#include <vector>

namespace sqlaccess {
namespace pg {

struct ConnOptions {
    // For PQconnectStartParams: the text's options, then the defaults added
    // for those it leaves out.
    std::vector<std::string> keywords, values;
    std::string described;  // every option but the secret ones
    long connectTimeoutMs;  // the text's connect_timeout; 0 when it has none
};

// Reads the text; throws SAException, never showing a value, when libpq
// cannot read it or when it holds a secret option.
ConnOptions readConnectionText(const std::string& conninfo);

// The text fit for a trace: its options but the secret ones, or why libpq
// cannot read it (naming keywords only).
std::string describe(const std::string& conninfo);

}  // namespace pg
}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_POSTGRES_PG_CONNINFO_H_
