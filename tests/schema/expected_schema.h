// The schema as the fault-management, message, identifier and work tables are
// documented, in the documentation's notation of column kinds
// ("Name string(381) NN K1"; an index line ends in " clustered" when its first
// flag is set), and its translation into what the catalogue answers (SQLite's
// types; on PostgreSQL in lower case).
#ifndef TESTS_SCHEMA_EXPECTED_SCHEMA_H_
#define TESTS_SCHEMA_EXPECTED_SCHEMA_H_

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEngine.h"

namespace schematest {

// Permanent tables (without the alarm and identifier-map tables).
const char* const kPermanentTables[] = {
    "tbl_user_info: ID long NN K1, Name string(381) NN, ParentID long, Type short",
    "tbl_fdn_mgr: fdnid long NN K1, fdnname string(255) NN",
    "tbl_cor_rule: RuleId long NN K1, RulePriority long, RuleLoad short, RulePeriod long, "
    "RuleName string(300), XmlRule clob(65536), HmRule clob(65536), AlmInfos string(200)",
    "tbl_inner_corRule: ruleId long NN K1, packageId long NN, name string(300) NN, "
    "ruleKey string(300) NN, ruleContent clob(65536), type short NN, corAlarms varchar(3000), "
    "rulePeriod long, briefDescription string(384), detailedDescription clob(65536), "
    "active short, item1 string(255), item2 string(255)",
    "tbl_inner_corRule index IDX_Tbl_Inner_corRule_2(ruleKey) clustered",
    "tbl_user_mos: UserID long NN K1, MOid long NN K2",
    "tbl_user_template: userId long NN K1, name string(250) NN K2, type short NN, "
    "content clob(10485760) NN, isShared short, memo string(300)",
    "tbl_user_template_attr: userid long NN K1, autoLoad short NN, autoOpen short, "
    "addition short, ownerid long NN K2, name string(250) NN K3, type short NN",
    "tbl_ne_auto_syn_attr: NeOid string(255), IsAllNetwork short, SynCycle long, "
    "IsStartSyn long, IsRecoverSyn long",
    "tbl_remote_notify: UserID long NN, CondInfo clob(8192)",
    "tbl_remote_notify index UserID(UserID)",
    "tbl_post_exe_rule: RuleId long NN K1, Active short NN, RuleType short NN, "
    "RuleCond clob(8192), Memo string(300)",
    "tbl_alm_exp: ProductID short NN K1, NEType long NN K2, AlarmID long NN K3, Category short, "
    "AlarmLevel short, AlarmType short, AlarmName string(255), Explain string(2000), "
    "ClearAdvice varchar(4000), ExpFormat string(250), LinkType long, ExpTimeStamp long NN, "
    "OperationType short NN",
    "tbl_alm_exp_info: GroupID long NN K1, AlarmID long NN K2, ReasonID long NN K3, "
    "Category short, AlarmLevel short, AlarmType short, AlarmName string(255), "
    "Explain string(2000), ClearAdvice varchar(4000), ExpFormat string(250), LinkType long, "
    "ExpTimeStamp long NN, OperationType short NN, ReasonType long, "
    "AlarmGroupLabel string(250), Meaning string(1200), RelativeAlmID long, DefineField short, "
    "ClearStrategy short, MergeStrategy short, ClearCategory short",
    "tbl_alm_exp_ext: ProductID short NN K1, NEType long NN K2, AlarmID long NN K3, "
    "Explain string(2000), ClearAdvice varchar(4000), ExpFormat string(250), "
    "ReasonID short NN K4, ExpTimeStamp long NN, OperationType short NN",
    "tbl_alm_info: NEType long NN K1, AlarmID long NN K2, Knowlg clob(8192)",
    "tbl_export_cond: ID long NN K1, Condition clob(8192), LastDate long, LastTime long",
    "tbl_alm_redefine: ID long, Type long, Active long, GroupID long, AlarmId long, "
    "IsAllNetwork short, NeOid string(255), TimeCond string(300), OldLevel short, "
    "NewLevel short, OldName string(255), NewName string(150), OldType short, NewType short, "
    "Memo string(300)",
    "tbl_alm_redefine index IDX_REDEFINE(GroupID, AlarmId, NeOid)",
    "tbl_admc_cfg: GroupID long NN K1, AlarmID long NN K2",
    "tbl_group_infor: ID long NN K1, Owner long NN, ObjectGroupName string(300) NN, "
    "Remark string(600), ObjectCount long NN",
    "tbl_group_object_map: ID long NN, FDNID long NN",
    "tbl_alarm_name_grp: ID long NN K1, Owner long NN, Type long NN, GroupName string(300) NN, "
    "Remark string(600), NameCount long NN",
    "tbl_alarm_name_map: ID long NN, GroupID long NN, AlarmID long NN",
    "tbl_alm_exp_append: ProductID short NN K1, NEType long NN K2, AlarmID long NN K3, "
    "ReasonType long NN, ClearType long",
    "tbl_log_table_info: LogType long NN K1, TableName string(240) NN K2, "
    "PreTableName string(240), TotalCount long, MinLogId long NN, MaxLogId long NN, "
    "MinOccurTime long NN, MaxOccurTime long NN, MinNEOccurTime long NN, "
    "MaxNEOccurTime long NN, UpdateFlag long NN, AutoAckFlag long NN",
    "tbl_fm_name_value: name string(240) NN K1, value string(240)",
    "tbl_cur_alm_updates: LogId long NN K1, NewValue long NN",
    "tbl_simple_correlation: RuleID long NN K1, GroupID long NN, AlarmID long NN, "
    "Enabled long NN, SecondTimes long NN, Times long, Strategy long NN, "
    "CorelationCategory long NN K2, AlarmCategory long NN, Comments string(300)",
    "tbl_intermittent_count: preLogId long NN K1, RepeatCount long NN",
    "tbl_alarm_shield_rule: ID long NN K1, Active long NN, AlarmRule clob(8192), "
    "Memo string(512)",
    "tbl_alarm_shield_id: ID long NN K1, NESource string(300) NN K2",
    "tbl_func_rule_relation: FuncName string(240) NN K1, RuleID long NN K2, "
    "Description clob(12000)",
    "tbl_auto_conf: RuleId long NN K1, Active short NN, AckType long NN, AckCond clob(8192), "
    "Memo string(300)",
    "tbl_auto_delete: kindName long NN K1, kindValue long NN",
    "tbl_ProbableCause: GroupID long NN K1, AlarmID long NN K2, ProbableCause string(255) NN",
    "tbl_alm_correlated_id: Csn long NN K1, CorrId string(255)",
    "tbl_fm_id: IdType long NN K1, Id long NN, Timer long NN, Name string(255) NN",
    "tbl_max_devcsn: NEFDNId long NN K1, MaxDevCsn long NN",
    "tbl_id_map_ReasonType: ID long NN K1, Value string(240)",
    // Message and configuration tables.
    "tbl_VokFaultCfg: PropName string(64) NN K1, PropDataType string(10) NN, "
    "PropValue string(255) NN, Describe string(384) NN",
    "tbl_ProcessMode: DevType long NN K1, ProcID long NN, HandleID long NN, MoudleID long NN, "
    "TaskID long NN, ProcessMode long NN",
    "tbl_RegTrap: SerialID decimal(28) NN K1, ProcID long NN, ProcHandle long NN, "
    "NodeType long NN, DevType long NN, DevOID string(255) NN, Condition short NN, "
    "TrapID long NN, ModuleID short NN",
    "tbl_SnmpDevTRBind: DevID long NN K1, ReceiverID long NN K2",
    "tbl_SysCfg: PropName string(64) NN K1, PropDataType string(10) NN, PropValue string(255) NN",
    "tbl_TrapServerInfo: ServerID long NN K1, ServerName string(128) NN, "
    "ServerIP string(128) NN, ServerLstPort long NN, ServerUdpPort long NN, "
    "ServerNotes string(255) NN, DefaultFlag long NN, RunFlag long NN",
    "tbl_TransmitDev: DevID long NN K1, UdpIP string(128) NN, AgentIP string(128), Type long NN",
    "tbl_TransmitMember: DevID long NN K1, UdpIP string(128) NN, AgentIP string(128) NN, "
    "Location string(32)",
    "tbl_RegInfo: SerialID decimal(28) NN K1, ProcID long, ProcHandle long, RecvModule long, "
    "NodeType long, DevType long, AlmEventClass long, AlmEventLevel long, AlmEventFunc long, "
    "C1Type long, C1Value long, C2Type long, C2Value long, C3Type long, C3Value long, "
    "C4Type long, C4Value long, C5Type long, C5Value long, C6Type long, C6Value long, "
    "C7Type long, C7Value long, C8Type long, C8Value long, FaultIDList text(8192) NN, "
    "EnableRule long",
    "tbl_RegRecoverInfo: SerialID decimal(28) NN K1, ProcID long NN, CmdHandle long NN, "
    "RecvModule long NN, NodeType long NN, DevType long NN",
    "tbl_AlmStateRegInfo: ProcID long NN K1, AlmStatNotify long NN, RecvTaskMgrID long NN, "
    "RecvTaskID long NN",
};

// Identifier-map tables that createTables re-creates (Value allows null).
const char* const kIdMapFields[] = {"NEType", "AlarmLevel", "AlarmType", "AlarmStatus", "GroupId"};

// Work tables, by base name (the dump-delete table is the common library's).
const char* const kWorkTables[] = {
    "tbl_log_clear_tmp: ReleateLogId long NN, IsCleared short, AlarmClearCategory short, "
    "AlarmClearType short, ClearOperator long, ClearTime long, ClearUtc long, ClearDst long, "
    "AlarmClearedTime long",
    "tbl_log_clear_tmp index I_tbl_log_clear_0(ReleateLogId) clustered",
    "tbl_log_change_tmp: ReleateLogId long NN, AlmLevel short, para8 long, "
    "DevRootID string(250), DevCsn long, ExtendInfo string(255), AppendInfo string(250)",
    "tbl_log_change_tmp index I_tbl_log_change_0(ReleateLogId) clustered",
    "tbl_log_ack_tmp: Csn long NN, IsConfirmed short, Operator long, AckUtc long, AckDst long",
    "tbl_log_ack_tmp index I_tbl_log_ack_0(Csn) clustered",
    "tbl_alm_exp_tmp: GroupID long, AlarmID long, ReasonID long",
    "tbl_alm_exp_tmp index I_tbl_alm_exp_update_tmp_0(GroupID, AlarmID, ReasonID) clustered",
    "tbl_log_del_tmp: Csn long NN",
    "tbl_log_del_tmp index I_tbl_log_del_0(Csn) clustered",
    "tbl_dump_del_tmp: Csn long NN",
    "tbl_dump_del_tmp index I_tbl_dump_del_0(Csn)",
    "tbl_fdnid_update_tmp: OldFDNID long NN, NewFDNID long NN",
    "tbl_cur_alm_for_del_tmp: Csn long NN",
    "tbl_cur_alm_for_del_tmp index IDX_tbl_cur_alm_del_temp(Csn) clustered",
};

// The documented kinds as the SQLite schema builder writes them.
inline std::string toSqlite(const std::string& line) {
    // Static, so the expressions are compiled once, on the first call. Each pattern starts with a
    // space, so a kind matches only as a word of its own after the column name. Both string and
    // varchar become VARCHAR, with $2 as the length because $1 is the word itself; clob and text
    // lose their length. "Name string(381) NN K1" becomes "Name VARCHAR(381) NN K1", and "XmlRule
    // clob(65536)" becomes "XmlRule TEXT". The replacements are upper case and the patterns lower
    // case, so no pass matches the output of another and their order is free.
    static const std::pair<std::regex, const char*> kKinds[] = {
        {std::regex(" long\\b"), " INTEGER"},
        {std::regex(" short\\b"), " SMALLINT"},
        {std::regex(" (string|varchar)\\((\\d+)\\)"), " VARCHAR($2)"},
        {std::regex(" (clob|text)\\(\\d+\\)"), " TEXT"},
        {std::regex(" decimal\\((\\d+)\\)"), " DECIMAL($1)"},
    };
    // Index lines leave here, before the kinds are replaced, since they hold only names. The
    // pattern is anchored at the end, so just the trailing flag goes: "tbl_log_del_tmp index
    // I_tbl_log_del_0(Csn) clustered" becomes "tbl_log_del_tmp index I_tbl_log_del_0(Csn)", and a
    // line without the flag comes back unchanged. The spaces around " index " keep a table line
    // from being taken for an index line merely because a name contains those letters.
    if (line.find(" index ") != std::string::npos)  // SQLite has no clustered index
        return std::regex_replace(line, std::regex(" clustered$"), "");
    std::string s = line;
    // Each pass works on the result of the one before and replaces every match in the line, so a
    // table with many columns needs no splitting. The NN and K marks match no pattern and stay as
    // they are.
    for (const auto& k : kKinds) s = std::regex_replace(s, k.first, k.second);
    return s;
}

// The table a listing line describes.
inline std::string tableOf(const std::string& line) {
    // find_first_of looks for either character, not for the pair, and so serves both line forms:
    // "tbl_fm_id: IdType long" is cut at the colon and "tbl_remote_notify index UserID(UserID)" at
    // the space, giving "tbl_fm_id" and "tbl_remote_notify". A line with neither character is
    // returned whole, because substr accepts npos as a length. sortedListing relies on a table and
    // its indexes getting the same name here.
    return line.substr(0, line.find_first_of(": "));
}

// Names as the engine under test stores them: PostgreSQL folds unquoted
// names to lower case.
inline std::string asStored(std::string text) {
    // The whole text is folded, not just the names: in a listing line the types and the NN and K
    // marks turn lower case too, so "Name VARCHAR(381) NN" becomes "name varchar(381) nn". On the
    // other engine the text keeps its spelling.
    if (testsupport::onPostgres()) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char may hold.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}
inline std::vector<std::string> asStored(std::vector<std::string> texts) {
    // Calls the string overload on each element of the by-value copy. The order is kept, not
    // sorted again, although folding can change where a name would sort.
    for (std::string& t : texts) t = asStored(t);
    return texts;
}

// Sorted as the dump lists them: by table, the table line before its indexes.
inline std::string sortedListing(std::vector<std::string> lines) {
    // The translation must come before the folding. toSqlite writes its types in upper case, so
    // folding first would leave "INTEGER" in an otherwise lower-case PostgreSQL line.
    for (std::string& l : lines) l = asStored(toSqlite(l));
    // Orders by table name, then false before true, which puts the table line ahead of its
    // indexes. Comparing whole lines would do the reverse, as a space sorts before a colon:
    // "tbl_remote_notify index" would precede "tbl_remote_notify:". The names are compared after
    // folding and by character code, so the order depends on the engine: "tbl_ProbableCause" comes
    // before "tbl_admc_cfg" while its capital is kept, and after it once folded.
    auto key = [](const std::string& l) {
        return std::make_pair(tableOf(l), l.find(" index ") != std::string::npos);
    };
    // Stable, so lines with equal keys, such as two indexes of one table, stay in the order the
    // caller gave them. Duplicates are kept.
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    std::string out;
    // Every line ends in a newline, the last one too, and an empty list gives an empty string. A
    // text compared with this one must end the same way.
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace schematest

#endif  // TESTS_SCHEMA_EXPECTED_SCHEMA_H_
