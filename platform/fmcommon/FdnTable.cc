// The statements over tbl_fdn_mgr. Sets go in bound IN lists (and VALUES
// lists) of a fixed size each; the last part of a set is padded to the next
// size, with its own last value in an IN list (which changes nothing) and
// with NULL names in the numbering (which it skips). Every engine runs them
// as written.
#include "FdnTable.h"

#include <algorithm>

#include "dbcommon/DBCommon.h"

namespace Tolvfm {
namespace fdntable {

const char* const FDN_TABLE = "tbl_fdn_mgr";

namespace {

const char* const NAME_INDEX_SQL =
    "create unique index if not exists idx_fdn_mgr_fdnname on tbl_fdn_mgr (fdnname)";
const char* const LOCK_SQL = "lock table tbl_fdn_mgr in share row exclusive mode";
const char* const MARK_READ_SQL = "select fdnname from tbl_fdn_mgr where fdnid = 0";
const char* const MARK_WRITE_SQL =
    "insert into tbl_fdn_mgr (fdnid, fdnname) select 0, :mark where not exists (select 1 from "
    "tbl_fdn_mgr where fdnid = 0)";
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

// ":p0,:p1,...", or with each parameter in a row of its own after its
// position: "(1,:p0),(2,:p1),...".
std::string parameterList(size_t count, bool numberedRows) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ",";
        const std::string param = ":p" + std::to_string(i);
        text += numberedRows ? "(" + std::to_string(i + 1) + "," + param + ")" : param;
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
            // The names of the list numbered after the table's highest
            // identifier by their place in the list; a name the table holds
            // already (the unique index tells) is skipped. The rows written
            // come back.
            return "insert into tbl_fdn_mgr (fdnid, fdnname) select (select coalesce(max(fdnid), "
                   "0) from tbl_fdn_mgr) + v.column1, v.column2 from (values " +
                   parameterList(size, true) +
                   ") v where v.column2 is not null on conflict do nothing returning fdnid, "
                   "fdnname";
    }
}

void bindValue(SAParam& param, const std::string& name) {
    param.setAsString() = name;
}
void bindValue(SAParam& param, long id) {
    param.setAsLong(id);
}

}  // namespace

FdnTable::FdnTable(SAConnection* conn, Numbering numbering)
    : m_conn(conn), m_numbering(numbering) {}

FdnTable::~FdnTable() = default;

SACommand& FdnTable::listCommand(ListKind kind, size_t sizeKind) {
    std::unique_ptr<SACommand>& cmd = m_lists[kind][sizeKind];
    if (!cmd)
        cmd.reset(new SACommand(m_conn, SAString(listText(kind, LIST_SIZES[sizeKind]))));
    return *cmd;
}

// Runs the statement of the kind once per list of values, each list bound
// in order and padded, and hands each result row to onRow.
template <class Value, class OnRow>
void FdnTable::runInLists(ListKind kind, const std::vector<Value>& values, OnRow onRow) {
    for (size_t from = 0; from < values.size();) {
        const size_t sizeKind = sizeKindFor(values.size() - from);
        const size_t size = LIST_SIZES[sizeKind];
        const size_t taken = std::min(size, values.size() - from);
        SACommand& cmd = listCommand(kind, sizeKind);
        for (size_t i = 0; i < size; ++i) {
            SAParam& param = cmd.ParamByIndex(static_cast<int>(i));
            if (i < taken) {
                bindValue(param, values[from + i]);
            } else if (kind == NUMBERING) {
                param.setAsNull();
            } else {
                bindValue(param, values[from + taken - 1]);
            }
        }
        cmd.Execute();
        while (cmd.isResultSet() && cmd.FetchNext()) onRow(cmd);
        cmd.Close();
        from += taken;
    }
}

void FdnTable::lockForNumbering() {
    if (m_numbering == Numbering::TableLock) {
        SACommand lock(m_conn, LOCK_SQL);
        lock.Execute();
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
    runInLists(IDS_BY_NAME, names, [&ids](SACommand& cmd) {
        const long id = cmd.Field(1).asLong();
        if (id != MARK_ID)
            ids[cmd.Field(2).asString()] = id;
    });
}

void FdnTable::readNames(const std::vector<long>& ids, std::map<long, std::string>& texts) {
    runInLists(NAMES_BY_ID, ids, [&texts](SACommand& cmd) {
        const long id = cmd.Field(1).asLong();
        if (id != MARK_ID)
            texts[id] = cmd.Field(2).asString();
    });
}

// Names the numbering skipped: the table has them (numbered since they were
// read: their numbers are read), or a writer outside the table's lock took
// their numbers (they are numbered again after it).
std::vector<std::string> FdnTable::numberOnce(const std::vector<std::string>& names,
                                              std::map<std::string, long>& ids) {
    std::map<std::string, long> numbered;
    runInLists(NUMBERING, names, [&numbered](SACommand& cmd) {
        numbered[cmd.Field(2).asString()] = cmd.Field(1).asLong();
    });
    std::vector<std::string> skipped;
    for (const std::string& name : names) {
        if (numbered.count(name) == 0)
            skipped.push_back(name);
    }
    readIds(skipped, numbered);
    std::vector<std::string> left;
    for (const std::string& name : skipped) {
        if (numbered.count(name) == 0)
            left.push_back(name);
    }
    ids.insert(numbered.begin(), numbered.end());
    return left;
}

void FdnTable::assignIds(const std::vector<std::string>& names, std::map<std::string, long>& ids) {
    Tolvfmdb::CTransGuard trans(m_conn);
    trans.begin_tran();
    lockForNumbering();
    std::map<std::string, long> numbered;
    std::vector<std::string> left = numberOnce(names, numbered);
    for (int round = 1; !left.empty(); ++round) {
        if (round >= MAX_NUMBERING_ROUNDS)
            throw SAException(SA_ERR_LIBRARY, "FDN numbers kept colliding with another writer's");
        left = numberOnce(left, numbered);
    }
    trans.commit_tran();
    ids.insert(numbered.begin(), numbered.end());
}

std::string FdnTable::readMark() {
    if (!m_markRead)
        m_markRead.reset(new SACommand(m_conn, MARK_READ_SQL));
    m_markRead->Execute();
    std::string mark;
    if (m_markRead->isResultSet() && m_markRead->FetchNext())
        mark = m_markRead->Field(1).asString();
    m_markRead->Close();
    return mark;
}

std::string FdnTable::writeMark(const std::string& fresh) {
    Tolvfmdb::CTransGuard trans(m_conn);
    trans.begin_tran();
    lockForNumbering();
    SACommand cmd(m_conn, MARK_WRITE_SQL);
    cmd.Param("mark").setAsString() = fresh;
    cmd.Execute();
    std::string mark = readMark();
    trans.commit_tran();
    return mark;
}

}  // namespace fdntable
}  // namespace Tolvfm
