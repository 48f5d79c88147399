// The statements over tbl_fdn_mgr. Plain inserts and selects with bound
// values, so that every engine runs them as written.
#include "FdnTable.h"

#include "dbcommon/DBCommon.h"

namespace Tolvfm {
namespace fdntable {

const char* const FDN_TABLE = "tbl_fdn_mgr";

namespace {

const char* const COL_ID = "fdnid";
const char* const COL_NAME = "fdnname";
const long NAME_LENGTH = 255;
const char* const NAME_INDEX = "idx_fdn_mgr_fdnname";
// Numbering races lost in a row before the transaction gives up; only an
// engine that lets writers overlap loses any.
const int MAX_NUMBERING_RACES = 20;

long maxId(SAConnection* conn) {
    SACommand cmd(conn, "select max(fdnid) from tbl_fdn_mgr");
    cmd.Execute();
    return cmd.FetchNext() ? cmd.Field(1).asLong() : 0;
}

}  // namespace

void ensureTable(SAConnection* conn) {
    using Tolvfmdb::CFMDBTools;
    const std::list<std::string> indexColumns{COL_NAME};
    // A look-up that fails leaves it to the creation to tell.
    if (CFMDBTools::getTableState(conn, FDN_TABLE) != CFMDBTools::TABLE_PRESENT) {
        SATableSchema schema;
        schema.SetTableName(FDN_TABLE);
        CFMDBTools::AddLongColumn(schema, COL_ID, false);
        CFMDBTools::AddStringColumn(schema, COL_NAME, NAME_LENGTH, false);
        schema.AppendOneKey(COL_ID);
        // Another process may create it at the same moment: only its absence
        // afterwards is a failure.
        if (CFMDBTools::CreateTable(conn, schema) != Tolvfmdb::DBCOMMON_SUCCESS &&
            CFMDBTools::getTableState(conn, FDN_TABLE) != CFMDBTools::TABLE_PRESENT) {
            throw SAException(SA_ERR_LIBRARY, "the table tbl_fdn_mgr cannot be created");
        }
    }
    // A table made by the schema has no index of its own: add it, and let the
    // statement fail quietly (level 2) where the index exists already.
    CFMDBTools::ExecuteSQL(
        conn, CFMDBTools::getCreateIndexSql(FDN_TABLE, NAME_INDEX, indexColumns, false, true), 2,
        false);
}

void readIds(SAConnection* conn, const std::set<std::string>& names,
             std::map<std::string, long>& ids) {
    SACommand cmd(conn, "select fdnid from tbl_fdn_mgr where fdnname = :fdnname");
    for (const std::string& name : names) {
        cmd.Param(COL_NAME).setAsString() = name;
        cmd.Execute();
        if (cmd.FetchNext())
            ids[name] = cmd.Field(1).asLong();
        cmd.Close();
    }
}

void readNames(SAConnection* conn, const std::set<long>& ids, std::map<long, std::string>& texts) {
    SACommand cmd(conn, "select fdnname from tbl_fdn_mgr where fdnid = :fdnid");
    for (long id : ids) {
        cmd.Param(COL_ID).setAsLong(id);
        cmd.Execute();
        if (cmd.FetchNext())
            texts[id] = cmd.Field(1).asString();
        cmd.Close();
    }
}

void assignIds(SAConnection* conn, const std::set<std::string>& names,
               std::map<std::string, long>& ids) {
    Tolvfmdb::CTransGuard trans(conn);
    trans.begin_tran();
    // Read again under the write lock: a name numbered meanwhile keeps its number.
    readIds(conn, names, ids);
    SACommand insert(conn, "insert into tbl_fdn_mgr (fdnid, fdnname) values (:fdnid, :fdnname)");
    long next = maxId(conn) + 1;
    for (const std::string& name : names) {
        if (ids.count(name) != 0)
            continue;
        for (int race = 1;; ++race) {
            insert.Param(COL_ID).setAsLong(next);
            insert.Param(COL_NAME).setAsString() = name;
            try {
                insert.Execute();
                ids[name] = next++;
                break;
            } catch (SAException& e) {
                if (e.ErrNativeCode() != SA_ERR_DUPLICATE_KEY || race >= MAX_NUMBERING_RACES)
                    throw;
            }
            // Another writer took the name (its number is the one) or the number.
            readIds(conn, {name}, ids);
            if (ids.count(name) != 0)
                break;
            next = maxId(conn) + 1;
        }
    }
    trans.commit_tran();
}

}  // namespace fdntable
}  // namespace Tolvfm
