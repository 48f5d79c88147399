// Work-table names: each named once per process from the dialect and the
// temporary database's name, and kept once its table is seen to exist.
#include "CFMTempTableNames.h"

#include <ace/Guard_T.h>

#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"
#include "schema/SchemaBuilder.h"
#include "setting/Setting.h"

namespace Tolvfm {

// Hands out the full names of the work tables and creates each table on first use. A getter passes
// its cache string, base name and creator to nameWorkTable, which returns the cached name or else
// builds one, runs the creator and caches the name on success. The caches and the schema name are
// static and so shared by all threads; the getters reach them only under m_mutexFirstUse. None of
// the getters takes the other mutexes.
ACE_Thread_Mutex CFMTempTableNames::m_MutexForLogDel;
ACE_Thread_Mutex CFMTempTableNames::m_MutexForAlmClear;
ACE_Thread_Mutex CFMTempTableNames::m_MutexForDumpDel;
ACE_Thread_Mutex CFMTempTableNames::m_MutexForCurAlmDel;
ACE_Thread_Mutex CFMTempTableNames::m_MutexForAlmAck;
ACE_Thread_Mutex CFMTempTableNames::m_MutexForAlmChange;
ACE_Thread_Mutex CFMTempTableNames::m_mutexFirstUse;

std::string CFMTempTableNames::m_strAlmLogTmpForClear;
std::string CFMTempTableNames::m_strAlmLogTmpForChange;
std::string CFMTempTableNames::m_strAlmLogTmpForAck;
std::string CFMTempTableNames::m_strAlmExpTmpForUpg;
std::string CFMTempTableNames::m_strAlmLogTmpForDel;
std::string CFMTempTableNames::m_strTblForDumpDel;
std::string CFMTempTableNames::m_strTblFDNIDUpdate;
std::string CFMTempTableNames::m_strCurAlmTmpTableForDel;
std::string CFMTempTableNames::m_strSchemaName;

namespace {

// The work-table creator of CFMDBInit named, with its exists answer.
template <const char* Creator>
bool createListedWork(const std::string& name) {
    return schema::createWorkTable(schema::workTableRow(Creator), name);
}

// Named arrays are needed because a string literal cannot be a template argument. Each text must
// match the creator of a work-table row, or workTableRow throws on first use.
const char kClear[] = "createAlmLogTmpTableForClear";
const char kChange[] = "createAlmLogTmpTableForChange";
const char kAck[] = "createAlmLogTmpTableForAck";
const char kExp[] = "createAlmExpTmpTableForExpUpg";
const char kDel[] = "createAlmLogTmpTableForDel";
const char kFdn[] = "createTblForFDNIDUpdate";
const char kCurDel[] = "createCurAlmTmpTableForDel";

}  // namespace

void CFMTempTableNames::getSchemaName(std::string& schema) {
    // This test makes m_strSchemaName a cache: once a valid name has been read, the setting is not
    // asked again. While the string stays empty, each call reads the setting anew.
    if (!schema.empty())
        return;
    if (TolvSetting::Setting::instance()->getParamValue(Tolvfmdb::SETTING_TMPDB_NAME, schema) !=
        0) {
        // An empty string is the sign for "no database prefix", so nothing a failed read may leave
        // behind must remain.
        schema.clear();
    } else if (!schema::isIdentifier(schema)) {
        // Counts as no setting: the name would end up in SQL text.
        FMDB_TRACE(5, "CFMTempTableNames::getSchemaName, invalid database name: %s",
                   schema.c_str());
        schema.clear();
    }
}

void CFMTempTableNames::createTmpTableForDump(std::string& name) {
    Tolvfmdb::CFMDBTools::createTable(name, "I_tbl_dump_del_0");
}

void CFMTempTableNames::nameWorkTable(std::string& cache, const std::string& baseName,
                                      bool (*create)(const std::string&), std::string& name) {
    // Held during the creation too, so that two threads on their first use cannot both drop or
    // create the same table. The one lock serves every work table, so a slow creation also holds
    // up getters of other tables.
    ACE_Guard<ACE_Thread_Mutex> guard(m_mutexFirstUse);
    if (cache.empty()) {
        getSchemaName(m_strSchemaName);
        // With the database name "tmpdb" and the base name "t1" this gives "tmpdb..t1"; on Oracle,
        // or without a database name, it stays "t1".
        std::string full = (m_strSchemaName.empty() || Tolvfmdb::fmdbIsOracle())
                               ? baseName
                               : m_strSchemaName + ".." + baseName;
        // Kept only once the table exists, so a failed creation is tried again.
        if (create(full))
            cache = full;
        // Set even when the creation failed, so a name handed out is no proof that its table
        // exists.
        name = full;
        return;
    }
    // From here on the database is not asked again: a table dropped after its name was cached is
    // not created anew by the getter.
    name = cache;
}

void CFMTempTableNames::getAlmLogTmpTableForClear(std::string& name) {
    nameWorkTable(m_strAlmLogTmpForClear, Tolvfmdb::TBL_LOG_CLEAR_TMP, &createListedWork<kClear>,
                  name);
}

void CFMTempTableNames::getAlmLogTmpTableForChange(std::string& name) {
    nameWorkTable(m_strAlmLogTmpForChange, Tolvfmdb::TBL_LOG_CHANGE_TMP, &createListedWork<kChange>,
                  name);
}

void CFMTempTableNames::getAlmLogTmpTableForAck(std::string& name) {
    nameWorkTable(m_strAlmLogTmpForAck, Tolvfmdb::TBL_LOG_ACK_TMP, &createListedWork<kAck>, name);
}

void CFMTempTableNames::getAlmExpTmpTblForUpdate(std::string& name) {
    nameWorkTable(m_strAlmExpTmpForUpg, Tolvfmdb::TBL_ALM_EXP_TMP, &createListedWork<kExp>, name);
}

void CFMTempTableNames::getAlmLogTmpTableForDel(std::string& name) {
    nameWorkTable(m_strAlmLogTmpForDel, Tolvfmdb::TBL_LOG_DEL_TMP, &createListedWork<kDel>, name);
}

void CFMTempTableNames::getTmpTableForDump(std::string& name) {
    nameWorkTable(
        m_strTblForDumpDel, Tolvfmdb::TBL_DUMP_DEL_TMP,
        [](const std::string& full) {
            // createTmpTableForDump takes a non-const reference, so it gets a copy and full stays
            // as built. It also returns nothing, which is why the existence query supplies the
            // answer that decides on caching.
            std::string table = full;
            createTmpTableForDump(table);
            return Tolvfmdb::CFMDBTools::IsTableExist(full);
        },
        name);
}

void CFMTempTableNames::getTmpTableForFDNIDUpdate(std::string& name) {
    nameWorkTable(m_strTblFDNIDUpdate, Tolvfmdb::TBL_FDNID_UPDATE_TMP, &createListedWork<kFdn>,
                  name);
}

void CFMTempTableNames::getCurAlmTmpTableForDel(std::string& name) {
    nameWorkTable(m_strCurAlmTmpTableForDel, Tolvfmdb::TBL_CUR_ALM_FOR_DEL_TMP,
                  &createListedWork<kCurDel>, name);
}

}  // namespace Tolvfm
