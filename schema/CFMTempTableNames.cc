// Work-table names: each named once per process from the dialect and the
// temporary database's name, and kept once its table is seen to exist.
#include "CFMTempTableNames.h"

#include <ace/Guard_T.h>

#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"
#include "schema/SchemaBuilder.h"
#include "setting/Setting.h"

namespace Tolvfm {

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

void CFMTempTableNames::getSchemaName(std::string& schema) {
    if (!schema.empty())
        return;
    if (TolvSetting::Setting::instance()->getParamValue(Tolvfmdb::SETTING_TMPDB_NAME, schema) !=
        0) {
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
                                      const std::function<bool(const std::string&)>& create,
                                      std::string& name) {
    ACE_Guard<ACE_Thread_Mutex> guard(m_mutexFirstUse);
    if (cache.empty()) {
        getSchemaName(m_strSchemaName);
        std::string full = (m_strSchemaName.empty() || Tolvfmdb::fmdbIsOracle())
                               ? baseName
                               : m_strSchemaName + ".." + baseName;
        // Kept only once the table exists, so a failed creation is tried again.
        if (create(full))
            cache = full;
        name = full;
        return;
    }
    name = cache;
}

void CFMTempTableNames::nameListed(std::string& cache, const char* creator, std::string& name) {
    const schema::WorkTableRow& row = schema::workTableRow(creator);
    nameWorkTable(
        cache, row.baseName,
        [&row](const std::string& full) { return schema::createWorkTable(row, full); }, name);
}

void CFMTempTableNames::getAlmLogTmpTableForClear(std::string& name) {
    nameListed(m_strAlmLogTmpForClear, "createAlmLogTmpTableForClear", name);
}

void CFMTempTableNames::getAlmLogTmpTableForChange(std::string& name) {
    nameListed(m_strAlmLogTmpForChange, "createAlmLogTmpTableForChange", name);
}

void CFMTempTableNames::getAlmLogTmpTableForAck(std::string& name) {
    nameListed(m_strAlmLogTmpForAck, "createAlmLogTmpTableForAck", name);
}

void CFMTempTableNames::getAlmExpTmpTblForUpdate(std::string& name) {
    nameListed(m_strAlmExpTmpForUpg, "createAlmExpTmpTableForExpUpg", name);
}

void CFMTempTableNames::getAlmLogTmpTableForDel(std::string& name) {
    nameListed(m_strAlmLogTmpForDel, "createAlmLogTmpTableForDel", name);
}

void CFMTempTableNames::getTmpTableForDump(std::string& name) {
    nameWorkTable(
        m_strTblForDumpDel, Tolvfmdb::TBL_DUMP_DEL_TMP,
        [](const std::string& full) {
            std::string table = full;
            createTmpTableForDump(table);
            return Tolvfmdb::CFMDBTools::IsTableExist(full);
        },
        name);
}

void CFMTempTableNames::getTmpTableForFDNIDUpdate(std::string& name) {
    nameListed(m_strTblFDNIDUpdate, "createTblForFDNIDUpdate", name);
}

void CFMTempTableNames::getCurAlmTmpTableForDel(std::string& name) {
    nameListed(m_strCurAlmTmpTableForDel, "createCurAlmTmpTableForDel", name);
}

}  // namespace Tolvfm
