// Shared names of tables, columns, counters and settings. Each source file that
// includes this header holds its own immutable copy of each text.
#ifndef ALARMDB_FMDB_STRING_CONST_H_
#define ALARMDB_FMDB_STRING_CONST_H_

#include <string>

#pragma GCC visibility push(default)

namespace Tolvfmdb {

// Alarm tables.
static const std::string TBL_CUR_ALM("tbl_cur_alm");
// These strings are built at run time, before main, in the order written within each source file.
// A static object defined after the include can use them, but code that runs during another file's
// static initialisation may meet them before they are built. Compare them by value, since their
// addresses differ from file to file.
static const std::string TBL_EVENT_LOG("tbl_event_log");
static const std::string TBL_ALM_LOG("tbl_alm_log");
static const std::string TBL_HIS_ALM("tbl_his_alm");
static const std::string TBL_MASK_ALM("tbl_mask_alm");

// Work tables.
static const std::string TBL_LOG_CLEAR_TMP("tbl_log_clear_tmp");
static const std::string TBL_LOG_CHANGE_TMP("tbl_log_change_tmp");
static const std::string TBL_LOG_ACK_TMP("tbl_log_ack_tmp");
static const std::string TBL_ALM_EXP_TMP("tbl_alm_exp_tmp");
static const std::string TBL_LOG_DEL_TMP("tbl_log_del_tmp");
static const std::string TBL_DUMP_DEL_TMP("tbl_dump_del_tmp");
static const std::string TBL_FDNID_UPDATE_TMP("tbl_fdnid_update_tmp");
// Begins with the whole of TBL_CUR_ALM, as TBL_CUR_ALM_UPDATES does, so a test for the current
// table has to compare the full name, not a prefix.
static const std::string TBL_CUR_ALM_FOR_DEL_TMP("tbl_cur_alm_for_del_tmp");

// Rule and group tables.
static const std::string TBL_ADMC_CFG("tbl_admc_cfg");
static const std::string TBL_ALM_REDEFINE("tbl_alm_redefine");
static const std::string TBL_FUNC_RULE_RELATION("tbl_func_rule_relation");
static const std::string TBL_ALARM_NAME_GRP("tbl_alarm_name_grp");
static const std::string TBL_ALARM_NAME_MAP("tbl_alarm_name_map");
static const std::string TBL_GROUP_INFOR("tbl_group_infor");
static const std::string TBL_GROUP_OBJECT_MAP("tbl_group_object_map");

// Utility tables.
static const std::string TBL_LOG_TABLE_INFO("tbl_log_table_info");
static const std::string TBL_FM_NAME_VALUE("tbl_fm_name_value");
static const std::string TBL_ALM_EXP_INFO("tbl_alm_exp_info");
// Equals TBL_ID_MAP_PREFIX plus a field name: "tbl_id_map_" + "GroupId" gives
// "tbl_id_map_GroupId". The text is written out here rather than built, so a change to the prefix
// must be repeated here and in the next constant.
static const std::string TBL_ID_MAP_GROUPID("tbl_id_map_GroupId");
static const std::string TBL_ID_MAP_REASONTYPE("tbl_id_map_ReasonType");
static const std::string TBL_ALM_CORRELATED_ID("tbl_alm_correlated_id");
// The value keeps its mixed case although the constant is all capitals; std::string comparison is
// case-sensitive, so "tbl_vokfaultcfg" would not equal it.
static const std::string TBL_VOKFAULTCFG("tbl_VokFaultCfg");
static const std::string TBL_INTERMITTENT_COUNT("tbl_intermittent_count");
static const std::string TBL_FM_ID("tbl_fm_id");
static const std::string TBL_MAX_DEVCSN("tbl_max_devcsn");
static const std::string TBL_ALARM_SHIELD_ID("tbl_alarm_shield_id");
// Identifier-map tables are this prefix followed by a field name.
static const std::string TBL_ID_MAP_PREFIX("tbl_id_map_");

// Other permanent tables.
static const std::string TBL_ALARM_SHIELD_RULE("tbl_alarm_shield_rule");
// A prefix of four other names here, those ending in _tmp, _info, _append and _ext; a search by
// prefix would pick up all of them.
static const std::string TBL_ALM_EXP("tbl_alm_exp");
static const std::string TBL_ALM_EXP_APPEND("tbl_alm_exp_append");
static const std::string TBL_ALM_EXP_EXT("tbl_alm_exp_ext");
static const std::string TBL_ALM_INFO("tbl_alm_info");
static const std::string TBL_AUTO_CONF("tbl_auto_conf");
static const std::string TBL_AUTO_DELETE("tbl_auto_delete");
static const std::string TBL_COR_RULE("tbl_cor_rule");
static const std::string TBL_CUR_ALM_UPDATES("tbl_cur_alm_updates");
static const std::string TBL_EXPORT_COND("tbl_export_cond");
static const std::string TBL_FDN_MGR("tbl_fdn_mgr");
static const std::string TBL_INNER_CORRULE("tbl_inner_corRule");
static const std::string TBL_NE_AUTO_SYN_ATTR("tbl_ne_auto_syn_attr");
static const std::string TBL_POST_EXE_RULE("tbl_post_exe_rule");
static const std::string TBL_REMOTE_NOTIFY("tbl_remote_notify");
static const std::string TBL_SIMPLE_CORRELATION("tbl_simple_correlation");
static const std::string TBL_USER_INFO("tbl_user_info");
static const std::string TBL_USER_MOS("tbl_user_mos");
static const std::string TBL_USER_TEMPLATE("tbl_user_template");
static const std::string TBL_USER_TEMPLATE_ATTR("tbl_user_template_attr");
// From here to the end of this group the values are in mixed case, so take the text from the
// constant and don't derive it by lower-casing the constant's name.
static const std::string TBL_PROBABLECAUSE("tbl_ProbableCause");
static const std::string TBL_PROCESSMODE("tbl_ProcessMode");
static const std::string TBL_REGINFO("tbl_RegInfo");
static const std::string TBL_REGRECOVERINFO("tbl_RegRecoverInfo");
static const std::string TBL_REGTRAP("tbl_RegTrap");
static const std::string TBL_SNMPDEVTRBIND("tbl_SnmpDevTRBind");
static const std::string TBL_SYSCFG("tbl_SysCfg");
static const std::string TBL_TRANSMITDEV("tbl_TransmitDev");
static const std::string TBL_TRANSMITMEMBER("tbl_TransmitMember");
static const std::string TBL_TRAPSERVERINFO("tbl_TrapServerInfo");
static const std::string TBL_ALMSTATEREGINFO("tbl_AlmStateRegInfo");

// Other names.
static const std::string COL_FDNID("FDNID");
static const std::string COL_NEFDNID("NEFDNID");
// The link deleter's header spells this column LinkFDNId. Unquoted SQL names ignore case in
// Oracle, but a map lookup or string comparison in C++ does not.
static const std::string COL_LINKFDNID("LINKFDNID");
// QNFMAlarmLogQuery names this counter for the records that index queries may buffer at once, at
// most MAX_QUERY_BUFFER (90000000).
static const std::string COUNTER_ALM_ON_QUERY("AlmOnQuery");
static const std::string CUR_ALM_TABLE_ALIAS("CurAlmTable");
// Has no "tbl_" in front, so it can't stand in for TBL_ALM_REDEFINE.
static const std::string FUNC_NAME_ALM_REDEFINE("alm_redefine");
static const std::string CFG_PROC_BLOCK_PERCENT("procBlockPercent");
static const std::string CFG_PROC_BLOCK_INTHEWIND_PERCENT("procBlockIntheWindPercent");
// The path of a setting, not a database name that could go into a statement.
static const std::string SETTING_TMPDB_NAME("/tolv/kelt/databaseparam/kelt_tmpdb/dbname");

}  // namespace Tolvfmdb

#pragma GCC visibility pop

#endif  // ALARMDB_FMDB_STRING_CONST_H_
