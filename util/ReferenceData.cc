// Reference data and configuration: alarm explanations, the level, type and
// clear strategy of one alarm, the field-driven select, the buffer points,
// read grants and the correlation identifiers.
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include <fieldprop/QNFMAlarmFieldProp.h>
#include <fieldprop/QNFMAlarmFieldPropManager.h>
#include <fmcommon/CFdnManager.h>
#include <fmcommon/CTolvSettingOP.h>

#include "CFMDBUtil.h"
#include "FMDBStringConst.h"
#include "common/FMDBFrame.h"

namespace Tolvfmdb {

namespace {

// Bounds the length of the OR condition that getAlarmExp builds for one select.
const size_t kKeysPerStatement = 200;

// One row of the explanation table as an explanation with its one reason.
Tolvfm::AlmExp_t readExplanation(SACommand& cmd) {
    // Reads the row the command stands on, so a FetchNext must have succeeded before. Rows are not
    // merged: an alarm with three reason rows yields three explanations, each with one reason.
    Tolvfm::AlmExp_t exp;
    exp.groupId = cmd.Field("GroupID").asLong();
    exp.alarmId = cmd.Field("AlarmID").asLong();
    exp.category = static_cast<char>(cmd.Field("Category").asShort());
    exp.level = static_cast<char>(cmd.Field("AlarmLevel").asShort());
    exp.type = static_cast<char>(cmd.Field("AlarmType").asShort());
    exp.alarmName = cmd.Field("AlarmName").asString();
    exp.linkType = cmd.Field("LinkType").asLong();
    exp.reasonType = cmd.Field("ReasonType").asLong();
    exp.relativeAlarmId = cmd.Field("RelativeAlmID").asLong();
    exp.clearStrategy = cmd.Field("ClearStrategy").asShort();
    Tolvfm::ReasonInfo reason;
    reason.reasonId = cmd.Field("ReasonID").asLong();
    reason.explain = cmd.Field("Explain").asString();
    reason.clearAdvice = cmd.Field("ClearAdvice").asString();
    reason.expFormat = cmd.Field("ExpFormat").asString();
    reason.alarmGroupLabel = cmd.Field("AlarmGroupLabel").asString();
    reason.meaning = cmd.Field("Meaning").asString();
    reason.defineField = static_cast<char>(cmd.Field("DefineField").asShort());
    reason.mergeStrategy = cmd.Field("MergeStrategy").asShort();
    reason.timeStamp = cmd.Field("ExpTimeStamp").asLong();
    reason.operationType = static_cast<char>(cmd.Field("OperationType").asShort());
    exp.reasons.push_back(reason);
    return exp;
}

}  // namespace

// Looks the keys up in groups and adds what it finds to exps, which is not cleared. Without keys
// it succeeds before a connection is asked for.
long CFMDBUtil::getAlarmExp(const std::list<Tolvfm::AlarmInfo_t>& keys,
                            std::list<Tolvfm::AlmExp_t>& exps) {
    if (keys.empty())
        return FMDB_SUCCESS;
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), SAString());
        SACondition keyCond, cond;
        auto it = keys.begin();
        while (it != keys.end()) {
            for (size_t n = 0; n < kKeysPerStatement && it != keys.end(); ++n, ++it) {
                // The condition object is reused, so the last key has to go first. Otherwise the
                // AND parts would pile up, asking for AlarmID 5 and AlarmID 6 in the same row.
                // Each key is one AND pair, and the pairs are joined by OR.
                keyCond.Clear();
                keyCond.AddCondition("GroupID", SACondition::EQ, it->groupId, SACondition::AND);
                keyCond.AddCondition("AlarmID", SACondition::EQ, it->alarmId, SACondition::AND);
                cond.AddCondition(keyCond.GetCondition(), SACondition::OR);
            }
            SAString sql;
            sql.Format("select * from %s where %s", TBL_ALM_EXP_INFO.c_str(),
                       cond.GetCondition().c_str());
            FMDB_TRACE(2, "get alarmexp sql:%s", sql.c_str());
            cmd.setCommandText(sql);
            cmd.setOption("PreFetchRows", 200L);
            cmd.Execute();
            while (cmd.FetchNext()) {
                Tolvfm::AlmExp_t exp = readExplanation(cmd);
                // Explanations that fail the check are dropped without a trace, so the result can
                // be empty even though rows were found.
                if (Tolvfm::checkAlmExp(exp) == FMDB_SUCCESS)
                    exps.push_back(exp);
            }
            // Without this the next statement would select the earlier keys again and add their
            // explanations twice. With 450 keys, three statements run for 200, 200 and 50 keys.
            cond.Clear();
            cmd.Close();
        }
        // The test is on the whole list after the last group. Keys without an explanation go
        // unreported as long as exps holds at least one entry.
        if (exps.empty()) {
            FMDB_TRACE(5, "CFMDBUtil::getAlarmExp, alarm Info (%ld) no found",
                       static_cast<long>(keys.size()));
            return FMDB_DB_FAIL;
        }
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getAlarmExp", FMDB_DB_FAIL)
}

long CFMDBUtil::getLevelAndTypeAndClearStrategy(long alarmId, long groupId, char& level, int& type,
                                                char& clearStrategy) {
    FMDB_GET_DB_CONNECTION_AND_GUARD(conn);
    try {
        SAString sql = " select AlarmLevel, AlarmType, ClearStrategy from " + TBL_ALM_EXP_INFO +
                       " where GroupID=" + std::to_string(groupId) +
                       " and AlarmID=" + std::to_string(alarmId);
        SACommand cmd(conn.ptr(), sql);
        cmd.Execute();
        // The order matters: a row is fetched only once the command is known to have a result set.
        // An alarm without a row gives FMDB_DB_FAIL.
        if (!cmd.isResultSet() || !cmd.FetchNext()) {
            FMDB_TRACE(5, "CFMDBUtil::getLevelAndTypeAndClearStrategy: get exp info fail. sql:%s.",
                       cmd.GetCurrentSql().c_str());
            return FMDB_DB_FAIL;
        }
        // The three columns are read into locals first, so an exception while reading one leaves
        // all of the caller's variables unchanged.
        char l = static_cast<char>(cmd.Field("AlarmLevel").asShort());
        long t = cmd.Field("AlarmType").asLong();
        char c = static_cast<char>(cmd.Field("ClearStrategy").asShort());
        level = l;
        type = static_cast<int>(t);
        clearStrategy = c;
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getLevelAndTypeAndClearStrategy", FMDB_DB_FAIL)
}

// Prepares the sql and types that getAlmFromDB takes. Csn is always the first column and the names
// follow in list order: "A" and "B" from table T give " select Csn, A,B from T".
void CFMDBUtil::createSelectCond(const std::list<std::string>& names, const std::string& table,
                                 std::map<std::string, long>& types, std::string& sql) {
    // Without names the select is of Csn alone: " select Csn,  from" runs nowhere.
    std::string text = names.empty() ? " select Csn" : " select Csn, ";
    // Counts the names still to come, so that a comma follows each name but the last.
    size_t left = names.size();
    for (const std::string& name : names) {
        text += name;
        if (--left > 0)
            text += ",";
        // A name without a property stays in the select and only lacks an entry in types, so the
        // columns after it keep their positions.
        if (QNFMAlarmFieldProp* prop = QNFMAlarmFieldPropManager::instance()->getPropByDbName(name))
            types.emplace(name, prop->getDbType());
        else
            FMDB_TRACE(2, "CFMDBUtil::getAlarmField failed, getPropByDbName is NULL! ");
    }
    sql = text + " from " + table;
}

long CFMDBUtil::getAlmFromDB(const std::list<std::string>& names, const std::string& sql,
                             std::map<std::string, long> types, std::list<MiniAlmRecord>& rows) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        FMDB_TRACE(3, "CFMDBUtil::getAlmFromDB strSql:%s ", sql.c_str());
        SACommand cmd;
        cmd.setConnection(conn.ptr());
        cmd.setCommandText(sql);
        cmd.setOption("PreFetchRows", 200L);
        cmd.Execute();
        std::list<MiniAlmRecord> read;
        // The FDN texts of every row, asked for as one set once the rows are in.
        std::vector<std::pair<std::string*, long>> fdnTexts;
        while (cmd.FetchNext()) {
            read.emplace_back();
            MiniAlmRecord& row = read.back();
            row.Csn = cmd.Field(1).asLong();
            int column = 2;
            for (const std::string& name : names) {
                row.fields.emplace_back();
                MiniAlmField& field = row.fields.back();
                field.fieldName = name;
                SAField& value = cmd.Field(column++);
                switch (types[name]) {
                    case QNFMAlarmFieldProp::DB_TYPE_INT:
                    case QNFMAlarmFieldProp::DB_TYPE_INT_EXT:
                        field.longValue = value.asLong();
                        break;
                    case QNFMAlarmFieldProp::DB_TYPE_STRING:
                    case QNFMAlarmFieldProp::DB_TYPE_STRING_EXT:
                        if (name == "FDNId")
                            fdnTexts.emplace_back(&field.strValue, value.asLong());
                        else
                            field.strValue = value.asString();
                        break;
                    default:
                        FMDB_TRACE(2, "CFMDBUtil::getAlarmField field type is error! fieldName:%s ",
                                   name.c_str());
                }
            }
        }
        std::set<long> ids;
        for (const auto& f : fdnTexts) ids.insert(f.second);
        std::map<long, std::string> texts;
        // Rows without their FDN texts are not what is stored.
        if (Tolvfm::CFdnManager::instance()->GetStrFdnMap(ids, texts) != FMDB_SUCCESS)
            return FMDB_DB_FAIL;
        for (const auto& f : fdnTexts) {
            auto text = texts.find(f.second);
            if (text != texts.end())
                *f.first = text->second;
        }
        rows.splice(rows.end(), read);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getAlarmField", FMDB_DB_FAIL)
}

// The defaults are set before the connection is asked for, so both outputs hold usable numbers
// even when FMDB_DB_FAIL comes back. A setting without a row keeps its default.
long CFMDBUtil::getPreBufferPointCfg(long& fullPoint, long& nearFullPoint) {
    fullPoint = 80;
    nearFullPoint = 60;
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd;
        cmd.setConnection(conn.ptr());
        cmd.setCommandText(" select PropName, PropValue from  " + TBL_VOKFAULTCFG +
                           " where PropName in ('" + CFG_PROC_BLOCK_PERCENT + "', '" +
                           CFG_PROC_BLOCK_INTHEWIND_PERCENT + "') ");
        cmd.Execute();
        while (cmd.FetchNext()) {
            SAString name = cmd.Field(1).asString();
            // strtol stops at the first character that is not part of the number, so "75%" gives
            // 75. Text without a leading number gives 0, which replaces the default.
            long value = std::strtol(cmd.Field(2).asString().c_str(), nullptr, 10);
            // The select sets no order, so the name and not the row position decides which output
            // is filled.
            if (name == CFG_PROC_BLOCK_PERCENT)
                fullPoint = value;
            else if (name == CFG_PROC_BLOCK_INTHEWIND_PERCENT)
                nearFullPoint = value;
        }
        FMDB_TRACE(3,
                   "CFMDBUtil::getPreBufferPointCfg>>ulBuffFullPoint(%ld)ulBuffNearFullPoint(%ld)",
                   fullPoint, nearFullPoint);
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN("CFMDBUtil::getPreBufferPointCfg", FMDB_DB_FAIL)
}

// Runs one grant for each configured user. A failed grant is traced and the loop goes on to the
// next user; the caller gets no result to check.
void CFMDBUtil::grantSelect(const std::string& table) {
    for (const std::string& user : Tolvfm::CTolvSettingOP::instance()->getGrantSelectUsers()) {
        std::string sql = "grant select on " + table + " to " + user;
        FMDB_TRACE(2, "CFMDBUtil::grantSelect: %s", sql.c_str());
        if (CFMDBTools::ExecuteSQL(sql, 2, false) != FMDB_SUCCESS)
            FMDB_TRACE(5, "CFMDBUtil::grantSelect:: execute sql failed :%s", sql.c_str());
    }
}

// The map is emptied before anything can fail, so old entries never survive a call. A failed query
// gives FMDB_QUERY_FAIL, a different code from the one handed to the connection guard.
long CFMDBUtil::getCorrIdFromDB(std::map<long, std::string>& corrIds) {
    corrIds.clear();
    SAString sql = "select Csn,CorrId from " + TBL_ALM_CORRELATED_ID;
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        SACommand cmd(conn.ptr(), sql);
        cmd.setOption("PreFetchRows", 1000L);
        cmd.Execute();
        // If a Csn occurs in more than one row, emplace keeps the first one fetched.
        while (cmd.FetchNext())
            corrIds.emplace(cmd.Field("Csn").asLong(), cmd.Field("CorrId").asString());
        return FMDB_SUCCESS;
    } catch (SAException& e) {
        CFMDBTools::showDBErrMsg(e, "CFMDBUtil::getCorrIdFromDB");
        FMDB_TRACE(5, "CFMDBUtil::getCorrIdFromDB DB error.");
        // The exception may come after some rows were stored. Clearing again means the caller gets
        // either the full map or an empty one, not a part that looks complete.
        corrIds.clear();
        return FMDB_QUERY_FAIL;
    }
}

}  // namespace Tolvfmdb
