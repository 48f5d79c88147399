// The PostgreSQL engine's entry points: a connection opened from the data
// source's settings, and a connection text described for traces.
#include "pg_connection.h"
#include "pg_conninfo.h"
#include "sqlaccess/Engine.h"

namespace sqlaccess {

std::unique_ptr<EngineConnection> openPostgresConnection(const SADataSourceConfig& cfg) {
    return std::make_unique<pg::PgConnection>(cfg);
}

std::string describePostgres(const std::string& conninfo) {
    return pg::describe(conninfo);
}

}  // namespace sqlaccess
