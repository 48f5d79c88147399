// The statements over tbl_fdn_mgr. Sets go in bound IN lists (and VALUES
// lists) of a fixed size each; the last part of a set is padded to the next
// size with its own last value, which changes nothing in an IN list and is
// skipped as a conflict in the numbering. Every engine runs them as written.
#include "FdnTable.h"

#include <algorithm>
#include <utility>

#include "dbcommon/DBCommon.h"

namespace Tolvfm {
namespace fdntable {

const char* const FDN_TABLE = "tbl_fdn_mgr";

namespace {

const char* const NAME_INDEX_SQL =
    "create unique index if not exists idx_fdn_mgr_fdnname on tbl_fdn_mgr (fdnname)";
const char* const NAME_OF_SQL = "select fdnname from tbl_fdn_mgr where fdnid = :fdnid";
const char* const MAX_ID_SQL = "select coalesce(max(fdnid), 0) from tbl_fdn_mgr";
const long NAME_LENGTH = 255;
// Numbering statements in one transaction before it gives up; only a writer
// that keeps out of the table's lock makes more than one.
const int MAX_NUMBERING_ROUNDS = 5;

// The sizes of the lists; a set is cut into lists of the largest size, and
// its rest goes in the smallest list that holds it.
const size_t LIST_SIZES[FdnTable::SIZE_KINDS] = {1, 16, 128, 512};

size_t sizeKindFor(size_t left) {
    size_t kind = 0;
    while (kind + 1 < FdnTable::SIZE_KINDS && LIST_SIZES[kind] < left) ++kind;
    return kind;
}

// ":p0,:p1,...", or rows of an identifier and a name: "(:i0,:n0),(:i1,:n1),...".
std::string parameterList(size_t count, bool pairs) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ",";
        const std::string n = std::to_string(i);
        text += pairs ? "(:i" + n + ",:n" + n + ")" : ":p" + n;
    }
    return text;
}

std::string listText(FdnTable::ListKind kind, size_t size) {
    switch (kind) {
        case FdnTable::IDS_BY_NAME:
            return "select fdnid, fdnname from tbl_fdn_mgr where fdnname in (" +
                   parameterList(size, false) + ")";
        case FdnTable::NAMES_BY_ID:
            return "select fdnid, fdnname from tbl_fdn_mgr where fdnid in (" +
                   parameterList(size, false) + ")";
        default:
            // Each name with its new number; a name the table holds already
            // (the unique index tells) is skipped. The rows written come back.
            return "insert into tbl_fdn_mgr (fdnid, fdnname) values " + parameterList(size, true) +
                   " on conflict do nothing returning fdnid, fdnname";
    }
}

// Binds the value as the list's i-th.
void bindAt(SACommand& cmd, size_t i, const std::string& name) {
    cmd.ParamByIndex(static_cast<int>(i)).setAsString() = name;
}
void bindAt(SACommand& cmd, size_t i, long id) {
    cmd.ParamByIndex(static_cast<int>(i)).setAsLong(id);
}
void bindAt(SACommand& cmd, size_t i, const std::pair<long, std::string>& numbered) {
    cmd.ParamByIndex(static_cast<int>(2 * i)).setAsLong(numbered.first);
    cmd.ParamByIndex(static_cast<int>(2 * i + 1)).setAsString() = numbered.second;
}

}  // namespace

FdnTable::FdnTable(SAConnection* conn) : m_conn(conn) {}

FdnTable::~FdnTable() = default;

SACommand& FdnTable::listCommand(ListKind kind, size_t sizeKind) {
    std::unique_ptr<SACommand>& cmd = m_lists[kind][sizeKind];
    if (!cmd)
        cmd.reset(new SACommand(m_conn, SAString(listText(kind, LIST_SIZES[sizeKind]))));
    return *cmd;
}

// Runs the statement of the kind once per list of values, each list bound
// in order and padded with its last value, and hands each result row to
// onRow.
template <class Value, class OnRow>
void FdnTable::runInLists(ListKind kind, const std::vector<Value>& values, OnRow onRow) {
    for (size_t from = 0; from < values.size();) {
        const size_t sizeKind = sizeKindFor(values.size() - from);
        const size_t size = LIST_SIZES[sizeKind];
        const size_t taken = std::min(size, values.size() - from);
        SACommand& cmd = listCommand(kind, sizeKind);
        for (size_t i = 0; i < size; ++i) bindAt(cmd, i, values[from + std::min(i, taken - 1)]);
        cmd.Execute();
        while (cmd.isResultSet() && cmd.FetchNext()) onRow(cmd);
        cmd.Close();
        from += taken;
    }
}

void FdnTable::ensureTable() {
    using Tolvfmdb::CFMDBTools;
    // A look-up that fails leaves it to the creation to tell.
    if (CFMDBTools::getTableState(m_conn, FDN_TABLE) != CFMDBTools::TABLE_PRESENT) {
        SATableSchema schema;
        schema.SetTableName(FDN_TABLE);
        CFMDBTools::AddLongColumn(schema, "fdnid", false);
        CFMDBTools::AddStringColumn(schema, "fdnname", NAME_LENGTH, false);
        schema.AppendOneKey("fdnid");
        // Another process may create it at the same moment: only its absence
        // afterwards is a failure.
        if (CFMDBTools::CreateTable(m_conn, schema) != Tolvfmdb::DBCOMMON_SUCCESS &&
            CFMDBTools::getTableState(m_conn, FDN_TABLE) != CFMDBTools::TABLE_PRESENT) {
            throw SAException(SA_ERR_LIBRARY, "the table tbl_fdn_mgr cannot be created");
        }
    }
    // A table made by the schema has no index of its own, and numbering
    // needs it: it is what skips a name numbered already. Two processes
    // making it at once may both pass the "if not exists" (a server checks
    // before it writes its catalogue), and one then fails: asked again, it
    // finds the other's.
    if (CFMDBTools::ExecuteSQL(m_conn, NAME_INDEX_SQL, 2, false) != Tolvfmdb::DBCOMMON_SUCCESS &&
        CFMDBTools::ExecuteSQL(m_conn, NAME_INDEX_SQL, 5, false) != Tolvfmdb::DBCOMMON_SUCCESS) {
        throw SAException(SA_ERR_LIBRARY, "the unique index of tbl_fdn_mgr cannot be created");
    }
}

void FdnTable::readIds(const std::vector<std::string>& names, std::map<std::string, long>& ids) {
    runInLists(IDS_BY_NAME, names,
               [&ids](SACommand& cmd) { ids[cmd.Field(2).asString()] = cmd.Field(1).asLong(); });
}

void FdnTable::readNames(const std::vector<long>& ids, std::map<long, std::string>& texts) {
    runInLists(NAMES_BY_ID, ids, [&texts](SACommand& cmd) {
        texts[cmd.Field(1).asLong()] = cmd.Field(2).asString();
    });
}

// Numbers the names after `next`, which then follows the numbers given.
// Answers the names it skipped that the table does not hold: a writer
// outside the table's lock took their numbers. The others it skipped were
// numbered since they were read, and keep that number.
std::vector<std::string> FdnTable::numberOnce(const std::vector<std::string>& names, long& next,
                                              std::map<std::string, long>& ids) {
    std::vector<std::pair<long, std::string>> numbered;
    numbered.reserve(names.size());
    for (const std::string& name : names) numbered.emplace_back(next++, name);
    std::map<std::string, long> written;
    runInLists(NUMBERING, numbered, [&written](SACommand& cmd) {
        written[cmd.Field(2).asString()] = cmd.Field(1).asLong();
    });
    std::vector<std::string> skipped;
    for (const std::string& name : names) {
        if (written.count(name) == 0)
            skipped.push_back(name);
    }
    readIds(skipped, written);
    std::vector<std::string> left;
    for (const std::string& name : skipped) {
        if (written.count(name) == 0)
            left.push_back(name);
    }
    ids.insert(written.begin(), written.end());
    return left;
}

long FdnTable::highestId() {
    SACommand cmd(m_conn, MAX_ID_SQL);
    cmd.Execute();
    return cmd.isResultSet() && cmd.FetchNext() ? cmd.Field(1).asLong() : 0;
}

void FdnTable::assignIds(const std::vector<std::string>& names, std::map<std::string, long>& ids) {
    // One numbering at a time across processes: SQLite's write transaction
    // is that already; a server that lets writers overlap locks the table
    // (readers go on).
    Tolvfmdb::CTransGuard trans(m_conn);
    trans.begin_tran();
    trans.lockTable(FDN_TABLE);
    std::map<std::string, long> numbered;
    long next = highestId() + 1;
    std::vector<std::string> left = numberOnce(names, next, numbered);
    for (int round = 1; !left.empty(); ++round) {
        if (round >= MAX_NUMBERING_ROUNDS)
            throw SAException(SA_ERR_LIBRARY, "FDN numbers kept colliding with another writer's");
        next = std::max(next, highestId() + 1);
        left = numberOnce(left, next, numbered);
    }
    trans.commit_tran();
    ids.insert(numbered.begin(), numbered.end());
}

std::string FdnTable::nameOf(long id) {
    if (!m_nameOf)
        m_nameOf.reset(new SACommand(m_conn, NAME_OF_SQL));
    m_nameOf->ParamByIndex(0).setAsLong(id);
    m_nameOf->Execute();
    std::string name;
    if (m_nameOf->isResultSet() && m_nameOf->FetchNext())
        name = m_nameOf->Field(1).asString();
    m_nameOf->Close();
    return name;
}

}  // namespace fdntable
}  // namespace Tolvfm
