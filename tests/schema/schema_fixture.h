// Test support for the schema: a temporary database in a chosen dialect (with
// or without the temporary-database setting), captured console lines and
// traces, and a dump of the catalogue read from the engine's own catalogue.
#ifndef TESTS_SCHEMA_SCHEMA_FIXTURE_H_
#define TESTS_SCHEMA_SCHEMA_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/TempDatabase.h"
#include "dbcommon/FMId2DButil.h"
#include "schema/expected_schema.h"
#include "setting/Setting.h"
#include "support/SqlQueries.h"
#include "trace/TraceCapture.h"

namespace schematest {

const char* const TMPDB = "kelt_tmpdb";

// One way of configuring the database: the dialect and the temporary database.
struct Dialect {
    const char* name;
    long dbType;
    const char* tmpdb;  // null: the setting is missing
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Dialect.
inline void PrintTo(const Dialect& d, std::ostream* os) {
    *os << d.name;
}

const Dialect kOracle{"oracle", 2, TMPDB};
const Dialect kSecond{"second", 1, nullptr};
const Dialect kSecondTmp{"second_tmpdb", 1, TMPDB};

// Settings written before the pool opens (the temporary database included).
struct DialectSettings {
    DialectSettings(const Dialect& d, const char* dbName) {
        TolvSetting::Setting* s = TolvSetting::Setting::instance();
        // Has to come before the writes. A null tmpdb writes nothing, so the setting counts as
        // missing only when no name from an earlier case is still there.
        s->clearCodeValues();
        s->setParamValue(TolvSetting::keys::DB_TYPE, d.dbType);
        if (d.tmpdb)
            s->setParamValue(TolvSetting::keys::TMPDB_NAME, d.tmpdb);
        if (dbName)
            s->setParamValue(TolvSetting::keys::DB_NAME, dbName);
    }
};

class SchemaDb {
  public:
    // dump holds one connection while tables() takes another, so a test that calls dump needs a
    // pool of at least two.
    explicit SchemaDb(const Dialect& d, long poolSize = 4, const char* dbName = nullptr)
        : settings_(d, dbName), db_(poolSize) {}

    TempDatabase& db() { return db_; }
    long count(const std::string& sql) { return db_.queryLong(sql); }
    // Whether the table has the index, in the engine's own catalogue.
    bool hasIndex(const std::string& table, const std::string& index) {
        // PostgreSQL stores unquoted names in lower case, so both names are folded first. The
        // SQLite query compares the index name exactly, so there it must be spelled as in its
        // create index statement.
        if (testsupport::onPostgres()) {
            return count("select count(*) from pg_indexes where tablename = lower('" + table +
                         "') and indexname = lower('" + index + "')") == 1;
        }
        return count("select count(*) from pragma_index_list('" + table + "') where name = '" +
                     index + "'") == 1;
    }

    // Table names of a schema ("main" or the temporary database), sorted;
    // on PostgreSQL as it stores them (lower case).
    std::vector<std::string> tables(const std::string& schema = "main") {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        attach(conn.ptr(), schema);
        SACommand cmd(conn.ptr(),
                      testsupport::onPostgres()
                          ? "select tablename::text from pg_tables where schemaname = " +
                                pgSchema(schema) + " order by tablename"
                          : "select name from " + schema +
                                ".sqlite_master where type = 'table' order by name");
        cmd.Execute();
        std::vector<std::string> names;
        while (cmd.FetchNext()) names.push_back(cmd.Field(1).asString());
        return names;
    }

    // Columns of a table, in order.
    std::vector<std::string> columns(const std::string& table) {
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        return conn->TableColumns(table);
    }

    // One line per table: "name: col TYPE [NN] [Kn], ..." and one line per
    // created index: "name index idx(c1, c2)[ unique]".
    std::string dump(const std::string& schema = "main") {
        std::ostringstream out;
        SAPooledConnection conn = db_.pool()->getConn(std::chrono::milliseconds(2000));
        // Needed although tables() attaches as well: that happens on its own connection, while
        // dumpTable reads through this one.
        attach(conn.ptr(), schema);
        for (const std::string& table : tables(schema)) out << dumpTable(conn.ptr(), schema, table);
        return out.str();
    }

    // Does not attach the schema itself. For a schema other than "main" on SQLite the caller must
    // have done so on this same connection, as dump does.
    std::string dumpTable(SAConnection* conn, const std::string& schema, const std::string& table) {
        if (testsupport::onPostgres())
            return pgDumpTable(conn, schema, table);
        std::ostringstream out;
        SACommand cols(conn, "select name, type, \"notnull\", pk from pragma_table_info(:t, :s)");
        cols.Param("t").setAsString() = table;
        cols.Param("s").setAsString() = schema;
        cols.Execute();
        out << table << ":";
        const char* sep = " ";
        while (cols.FetchNext()) {
            out << sep << cols.Field(1).asString() << " " << cols.Field(2).asString();
            if (cols.Field(3).asLong())
                out << " NN";
            // pk is 0 outside the primary key, otherwise the column's place in it counted from 1:
            // for primary key (b, a), b gets K1 and a gets K2.
            if (cols.Field(4).asLong())
                out << " K" << cols.Field(4).asLong();
            sep = ", ";
        }
        out << "\n";
        // Origin 'c' leaves out the indexes SQLite builds by itself for unique and primary key
        // constraints. Sorting by name makes the text independent of the order of creation.
        SACommand idx(conn,
                      "select name, \"unique\" from pragma_index_list(:t, :s) where origin = 'c' "
                      "order by name");
        idx.Param("t").setAsString() = table;
        idx.Param("s").setAsString() = schema;
        idx.Execute();
        while (idx.FetchNext()) {
            std::string name = idx.Field(1).asString();
            bool unique = idx.Field(2).asLong() != 0;
            // Ordering by seqno lists the columns as the index holds them, so indexes on (a, b)
            // and (b, a) give different lines.
            SACommand info(conn, "select name from pragma_index_info(:i, :s) order by seqno");
            info.Param("i").setAsString() = name;
            info.Param("s").setAsString() = schema;
            info.Execute();
            out << table << " index " << name << "(";
            const char* isep = "";
            while (info.FetchNext()) {
                out << isep << info.Field(1).asString();
                isep = ", ";
            }
            out << ")" << (unique ? " unique" : "") << "\n";
        }
        return out.str();
    }

  private:
    static void attach(SAConnection* conn, const std::string& schema) {
        // SQLite attaches a database to a single connection, not to the pool, so this must run on
        // the connection that reads the schema next. The count is thrown away; the query matters
        // because it names the schema in the two-dot form.
        if (schema != "main" && !testsupport::onPostgres())
            testsupport::queryLong(conn, "select count(*) from " + schema + "..sqlite_master");
    }

    // The PostgreSQL schema of "main" or of the temporary database.
    static std::string pgSchema(const std::string& schema) {
        // The result is SQL text, not a bare name: a function call for "main", a quoted literal
        // otherwise. Callers put it after an equals sign and add no quotes.
        return schema == "main" ? std::string("current_schema()") : "'" + asStored(schema) + "'";
    }

    // The same lines from PostgreSQL's catalogue, its types written as the
    // SQLite builder's and every name as PostgreSQL stores it.
    static std::string pgDumpTable(SAConnection* conn, const std::string& schema,
                                   const std::string& table) {
        // A scalar subquery for the table's oid, used by both queries below. Without the schema
        // condition, a table name present in two schemas would give two rows, which PostgreSQL
        // rejects here.
        const std::string rel =
            "(select c.oid from pg_class c join pg_namespace n on n.oid = "
            "c.relnamespace where n.nspname = " +
            pgSchema(schema) + " and c.relname = '" + asStored(table) + "')";
        std::ostringstream out;
        // A positive attnum leaves out system columns, and attisdropped those dropped earlier,
        // which stay in pg_attribute. Unnesting indkey with ordinality numbers the key columns
        // from 1, and coalesce gives 0 to a column outside the key, so the numbers mean the same
        // as SQLite's pk.
        SACommand cols(conn,
                       "select a.attname::text, format_type(a.atttypid, a.atttypmod), "
                       "a.attnotnull::int, coalesce((select k.n from pg_index i, "
                       "unnest(i.indkey::int2[]) with ordinality k(att, n) where i.indrelid = "
                       "a.attrelid and i.indisprimary and k.att = a.attnum), 0) from pg_attribute "
                       "a where a.attrelid = " +
                           rel + " and a.attnum > 0 and not a.attisdropped order by a.attnum");
        cols.Execute();
        out << asStored(table) << ":";
        const char* sep = " ";
        while (cols.FetchNext()) {
            out << sep << cols.Field(1).asString() << " " << sqliteType(cols.Field(2).asString());
            if (cols.Field(3).asLong())
                out << " nn";
            if (cols.Field(4).asLong())
                out << " k" << cols.Field(4).asLong();
            sep = ", ";
        }
        out << "\n";
        // Indexes made by create index, not those behind a key.
        SACommand idx(conn,
                      "select ic.relname::text, i.indisunique::int, (select string_agg(a.attname, "
                      "', ' order by k.n) from unnest(i.indkey::int2[]) with ordinality k(att, n) "
                      "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.att) from "
                      "pg_index i join pg_class ic on ic.oid = i.indexrelid where i.indrelid = " +
                          rel +
                          " and not exists (select 1 from pg_constraint where conindid = "
                          "i.indexrelid) order by ic.relname");
        idx.Execute();
        while (idx.FetchNext()) {
            out << asStored(table) << " index " << idx.Field(1).asString() << "("
                << idx.Field(3).asString() << ")" << (idx.Field(2).asLong() ? " unique" : "")
                << "\n";
        }
        return out.str();
    }

    // "character varying(250)" becomes "varchar(250)" and "numeric(10,0)" becomes "decimal(10)". A
    // type that fits no pattern comes back unchanged. Both bigint and integer give "integer", so a
    // dump cannot tell them apart.
    static std::string sqliteType(const std::string& pg) {
        static const std::pair<std::regex, const char*> kTypes[] = {
            {std::regex("^(bigint|integer)$"), "integer"},
            {std::regex("^character varying\\((\\d+)\\)$"), "varchar($1)"},
            {std::regex("^numeric\\((\\d+),0\\)$"), "decimal($1)"},
        };
        std::string s = pg;
        for (const auto& t : kTypes) s = std::regex_replace(s, t.first, t.second);
        return s;
    }

    // Must stay declared before db_: members are built in declaration order, and the settings have
    // to be written before db_ opens its pool.
    DialectSettings settings_;
    TempDatabase db_;
};

// The rows of tbl_fm_id, "IdType Id Timer Name;" each, by IdType.
inline std::string fmIdRows(SchemaDb& s) {
    SAPooledConnection conn = s.db().pool()->getConn(std::chrono::milliseconds(2000));
    SACommand cmd(conn.ptr(), "select IdType, Id, Timer, Name from tbl_fm_id order by IdType");
    cmd.Execute();
    std::string rows;
    while (cmd.FetchNext()) {
        for (int c = 1; c <= 4; ++c)
            rows += std::string(cmd.Field(c).asString()) + (c < 4 ? " " : ";");
    }
    return rows;
}

// The same rows as the common library's initial configuration gives them.
inline std::string initialFmIdRows() {
    // A std::map walks its keys in ascending order, which matches the "order by IdType" of
    // fmIdRows, so the two strings can be compared directly.
    std::map<Tolvfm::FMIDTYPE, Tolvfm::SFMID> cfg;
    Tolvfmdb::CFMId2DButil::GetInitCfg(cfg);
    std::string rows;
    for (const auto& e : cfg) {
        rows += std::to_string(static_cast<long>(e.first)) + " " + std::to_string(e.second.id) +
                " " + std::to_string(e.second.timer) + " " + e.second.name + ";";
    }
    return rows;
}

// The console lines of a block: standard output and standard error.
struct Console {
    std::string out;
    std::string err;
};

template <class F>
Console captureConsole(F&& fn) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        fn();
    } catch (...) {
        // Fetching the text is what ends a capture. Without these calls an exception would leave
        // both streams redirected and the next capture would abort.
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        throw;
    }
    Console c;
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

inline std::string successLine(const std::string& table) {
    return "Create table \"" + table + "\"\t\t ...[0K]\n";
}
inline std::string failureLine(const std::string& table) {
    return "Create table \"" + table + "\"\t\t ***[FAIL]\n";
}

// Trace texts of one level, in order.
inline std::vector<std::string> tracesAt(const Tolvcommon::CaptureSink& sink, int level) {
    std::vector<std::string> texts;
    for (const Tolvcommon::TraceLine& l : sink.lines()) {
        if (l.level == level)
            texts.push_back(l.text);
    }
    return texts;
}

}  // namespace schematest

#endif  // TESTS_SCHEMA_SCHEMA_FIXTURE_H_
