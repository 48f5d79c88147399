// The table behind the FDN map, tbl_fdn_mgr (fdnid long not null, the key;
// fdnname string(255) not null, unique): its creation, and the statements
// that read identifiers and names and give new names their identifiers.
// The statements run on the caller's connection and throw SAException.
#ifndef PLATFORM_FMCOMMON_FDNTABLE_H_
#define PLATFORM_FMCOMMON_FDNTABLE_H_

#include <map>
#include <set>
#include <string>

#include "sqlaccess/SQLAccess.h"

namespace Tolvfm {
namespace fdntable {

extern const char* const FDN_TABLE;

// Creates the table and its unique index on fdnname when they are missing;
// conn has no open transaction.
void ensureTable(SAConnection* conn);

// Adds to ids the identifier of each name that the table holds.
void readIds(SAConnection* conn, const std::set<std::string>& names,
             std::map<std::string, long>& ids);
// Adds to texts the name of each identifier that the table holds.
void readNames(SAConnection* conn, const std::set<long>& ids, std::map<long, std::string>& texts);
// Gives every name of the set that has no identifier one, in one short
// transaction of its own on conn, and adds all of them to ids. A name that
// another process numbered first keeps that process's identifier.
void assignIds(SAConnection* conn, const std::set<std::string>& names,
               std::map<std::string, long>& ids);

}  // namespace fdntable
}  // namespace Tolvfm

#endif  // PLATFORM_FMCOMMON_FDNTABLE_H_
