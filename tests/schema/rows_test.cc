// The table rows read back in the documented notation. SQLite's catalogue
// cannot tell string from varchar or clob from text, keeps no clob length and
// has no clustered index, so the rows themselves are compared for those.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FMDBStringConst.h"
#include "schema/SchemaRows.h"
#include "schema/expected_schema.h"

using namespace schematest;

namespace {

// In the order of schema::Kind.
const char* const kKindNames[] = {"long", "short", "string", "varchar", "clob", "decimal", "text"};

// The key texts as column names: "RuleID, CorelationCategory" names two.
std::vector<std::string> keyColumns(const schema::Layout& layout) {
    std::vector<std::string> columns;
    for (std::string key : layout.keys) {
        for (size_t cut; (cut = key.find(", ")) != std::string::npos; key.erase(0, cut + 2))
            columns.push_back(key.substr(0, cut));
        columns.push_back(key);
    }
    return columns;
}

std::vector<std::string> render(const std::string& table, const schema::Layout& layout) {
    const std::vector<std::string> keys = keyColumns(layout);
    std::string line = table + ":";
    const char* sep = " ";
    for (const schema::Column& c : layout.columns) {
        line += sep + std::string(c.name) + " " + kKindNames[static_cast<int>(c.kind)];
        if (c.length)
            line += "(" + std::to_string(c.length) + ")";
        if (c.notNull)
            line += " NN";
        auto key = std::find(keys.begin(), keys.end(), c.name);
        if (key != keys.end())
            line += " K" + std::to_string(key - keys.begin() + 1);
        sep = ", ";
    }
    std::vector<std::string> lines{line};
    const schema::Index& idx = layout.index;
    if (idx.name) {
        std::string cols;
        for (const char* c : idx.columns) cols += (cols.empty() ? "" : ", ") + std::string(c);
        lines.push_back(table + " index " + idx.name + "(" + cols + ")" +
                        (idx.first ? " clustered" : "") + (idx.second ? " unique" : ""));
    }
    return lines;
}

// The documented lines of each table, by name.
std::map<std::string, std::vector<std::string>> documented() {
    std::map<std::string, std::vector<std::string>> byTable;
    auto add = [&](const std::string& l) { byTable[tableOf(l)].push_back(l); };
    for (const char* l : kPermanentTables) add(l);
    for (const char* l : kWorkTables) add(l);
    add("tbl_id_map_GroupId: ID long NN K1, Value string(240) NN");
    return byTable;
}

TEST(SchemaRows, MatchTheDocumentedTablesKindForKind) {
    const auto expected = documented();
    std::set<std::string> seen;
    auto check = [&](const std::string& table, const schema::Layout& layout) {
        seen.insert(table);
        auto it = expected.find(table);
        ASSERT_NE(it, expected.end()) << table;
        EXPECT_EQ(render(table, layout), it->second);
    };
    for (const auto* rows : {&schema::faultTables(), &schema::messageTables(), &schema::idTables()})
        for (const schema::TableRow& row : *rows) check(row.table, row.layout);
    for (const schema::WorkTableRow& row : schema::workTables()) check(row.baseName, row.layout);
    check(Tolvfmdb::TBL_FM_ID, schema::fmIdLayout());
    EXPECT_EQ(render("tbl_id_map_AlarmLevel", schema::idMapLayout()),
              std::vector<std::string>{"tbl_id_map_AlarmLevel: ID long NN K1, Value string(240)"});

    // Only the tables of the common library's own layouts have no row.
    std::set<std::string> withoutRow;
    for (const auto& t : expected) {
        if (!seen.count(t.first))
            withoutRow.insert(t.first);
    }
    EXPECT_EQ(withoutRow, (std::set<std::string>{"tbl_dump_del_tmp", "tbl_max_devcsn"}));
}

}  // namespace
