// The closed list of server constructs the PostgreSQL engine rewrites:
// "db..tbl" names (the database as a schema), schema-named indexes, the
// column types of table definitions, and the catalogue views sysobjects and
// all_tables.
#ifndef PLATFORM_SQLACCESS_POSTGRES_PG_DIALECT_H_
#define PLATFORM_SQLACCESS_POSTGRES_PG_DIALECT_H_

#include <set>
#include <string>
#include <vector>

namespace sqlaccess {

// Gives every "$n" of sql a number of its own, in order, and records the
// parameter (from 0) each stands for: PostgreSQL gives one parameter one
// type, and a parameter used twice may be read as two types.
std::string numberEachPlaceholder(const std::string& sql, std::vector<int>& origin);

class PgDialect {
  public:
    // mainNames: lower-case names that address the connection's own database,
    // whose tables a "name..tbl" reaches without a schema. owner: the name
    // all_tables answers as every table's owner (upper-cased).
    PgDialect(std::set<std::string> mainNames, const std::string& owner);

    // The text PostgreSQL runs; the schemas it names (lower case) go to schemas.
    std::string adapt(const std::string& sql, std::set<std::string>& schemas) const;
    // The schema that "db.." addresses, "" for the connection's own database.
    std::string schemaOf(const std::string& db) const;

  private:
    std::set<std::string> main_;
    std::string owner_;
};

}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_POSTGRES_PG_DIALECT_H_
