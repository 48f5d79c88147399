// One alarm as the fault-management service knows it: fixed members plus
// integer and string extension slots addressed by (group, index).
#ifndef PLATFORM_RECORD_ALMRECORD_H_
#define PLATFORM_RECORD_ALMRECORD_H_

#include <array>
#include <map>
#include <string>
#include <utility>

#pragma GCC visibility push(default)

namespace Tolvfm {

// Integer extension slots of group 0 that carry columns of the alarm tables
// beyond the fixed members. The field catalogue points its extension fields at
// these slots, so a record read from a table answers them through the named
// accessors below.
enum AlmIntSlot : long {
    ALM_SLOT_LIST_ID = 0,
    ALM_SLOT_PRE_LOG_ID = 1,
    ALM_SLOT_OCCUR_NE_TIME = 2,
    ALM_SLOT_OCCUR_UTC = 3,
    ALM_SLOT_OCCUR_DST = 4,
    ALM_SLOT_CLEAR_NE_TIME = 5,
    ALM_SLOT_CLEAR_UTC = 6,
    ALM_SLOT_CLEAR_DST = 7,
    ALM_SLOT_CLEAR_TYPE = 8,
    ALM_SLOT_ACK_UTC = 9,
    ALM_SLOT_ACK_DST = 10,
    ALM_SLOT_FIRST_OCCUR_NE_TIME = 11,
    ALM_SLOT_FIRST_OCCUR_UTC = 12,
    ALM_SLOT_FIRST_OCCUR_DST = 13,
    ALM_SLOT_OCCUR_COUNT = 14,
    ALM_SLOT_NEFDN_ID = 15,
    ALM_SLOT_FDN_ID = 16,
    ALM_SLOT_CLEAR_CATEGORY = 17,
    ALM_SLOT_LINKFDN_ID = 18,
};

// String extension slots of group 0.
enum AlmStrSlot : long {
    ALM_SLOT_APPEND_INFO = 0,
    ALM_SLOT_DEV_ROOT_ID = 1,
};

class AlmRecord_t {
  public:
    static const int PARA_COUNT = 10;

    AlmRecord_t();
    // A record that belongs to the named alarm log (the table it is read from).
    explicit AlmRecord_t(const std::string& name);

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    // Character members (signed: 200 reads back as -56 when widened).
    char getCategory() const { return m_category; }
    void setCategory(char v) { m_category = v; }
    char getType() const { return m_type; }
    void setType(char v) { m_type = v; }
    char getAlmLevel() const { return m_level; }
    void setAlmLevel(char v) { m_level = v; }
    char getIsCleared() const { return m_isCleared; }
    void setIsCleared(char v) { m_isCleared = v; }
    char getClearStatus() const { return m_isCleared; }
    void setClearStatus(char v) { m_isCleared = v; }
    char getIsConfirmed() const { return m_isConfirmed; }
    void setIsConfirmed(char v) { m_isConfirmed = v; }
    char getAckStatus() const { return m_isConfirmed; }
    void setAckStatus(char v) { m_isConfirmed = v; }

    // Serial number (the Csn column, the log identifier).
    long getLogId() const { return m_csn; }
    void setLogId(long v) { m_csn = v; }
    long getCsn() const { return m_csn; }
    void setCsn(long v) { m_csn = v; }

    // The device serial number; the agent serial number is the same value.
    long getDevCsn() const { return m_devCsn; }
    void setDevCsn(long v) { m_devCsn = v; }
    long getAgentCsn() const { return m_devCsn; }
    void setAgentCsn(long v) { m_devCsn = v; }

    long getAlarmId() const { return m_alarmId; }
    void setAlarmId(long v) { m_alarmId = v; }
    // Acknowledging operator.
    long getOperator() const { return m_operator; }
    void setOperator(long v) { m_operator = v; }
    long getAckOperator() const { return m_operator; }
    void setAckOperator(long v) { m_operator = v; }
    long getClearOperator() const { return m_clearOperator; }
    void setClearOperator(long v) { m_clearOperator = v; }
    long getNEType() const { return m_neType; }
    void setNEType(long v) { m_neType = v; }
    long getReasonId() const { return m_reasonId; }
    void setReasonId(long v) { m_reasonId = v; }
    long getLinkType() const { return m_linkType; }
    void setLinkType(long v) { m_linkType = v; }

    // para1 to para10 by index from 0; an index outside 0..9 reads 0 and is
    // not written.
    long getPara(int index) const;
    void setPara(int index, long v);
    long getPara1() const { return m_para[0]; }
    long getPara2() const { return m_para[1]; }
    long getPara3() const { return m_para[2]; }
    long getPara4() const { return m_para[3]; }
    long getPara5() const { return m_para[4]; }
    long getPara6() const { return m_para[5]; }
    long getPara7() const { return m_para[6]; }
    long getPara8() const { return m_para[7]; }
    long getPara9() const { return m_para[8]; }
    long getPara10() const { return m_para[9]; }

    // Texts.
    const std::string& getFDN() const { return m_fdn; }
    void setFDN(const std::string& v) { m_fdn = v; }
    const std::string& getNEFDN() const { return m_neFdn; }
    void setNEFDN(const std::string& v) { m_neFdn = v; }
    const std::string& getLinkFDN() const { return m_linkFdn; }
    void setLinkFDN(const std::string& v) { m_linkFdn = v; }
    // The location text (ExtendInfo column).
    const std::string& getExtendInfo() const { return m_extendInfo; }
    void setExtendInfo(const std::string& v) { m_extendInfo = v; }
    const std::string& getLocation() const { return m_extendInfo; }
    void setLocation(const std::string& v) { m_extendInfo = v; }

    // Extension slots. An unset integer slot reads 0, except the three FDN
    // identifier slots (group 0, indexes 15, 16, 18), which read -1 (no FDN);
    // an unset string slot reads "".
    long getIntExtParam(long group, long index) const;
    void setIntExtParam(long group, long index, long v);
    const std::string& getStrExtParam(long group, long index) const;
    void setStrExtParam(long group, long index, const std::string& v);

    // Named views of the group-0 extension slots.
    long getListId() const { return getIntExtParam(0, ALM_SLOT_LIST_ID); }
    void setListId(long v) { setIntExtParam(0, ALM_SLOT_LIST_ID, v); }
    long getRelatedLogId() const { return getIntExtParam(0, ALM_SLOT_PRE_LOG_ID); }
    void setRelatedLogId(long v) { setIntExtParam(0, ALM_SLOT_PRE_LOG_ID, v); }
    long getOccurNeTime() const { return getIntExtParam(0, ALM_SLOT_OCCUR_NE_TIME); }
    void setOccurNeTime(long v) { setIntExtParam(0, ALM_SLOT_OCCUR_NE_TIME, v); }
    long getOccurUtcTime() const { return getIntExtParam(0, ALM_SLOT_OCCUR_UTC); }
    void setOccurUtcTime(long v) { setIntExtParam(0, ALM_SLOT_OCCUR_UTC, v); }
    long getOccurDst() const { return getIntExtParam(0, ALM_SLOT_OCCUR_DST); }
    void setOccurDst(long v) { setIntExtParam(0, ALM_SLOT_OCCUR_DST, v); }
    long getClearNeTime() const { return getIntExtParam(0, ALM_SLOT_CLEAR_NE_TIME); }
    void setClearNeTime(long v) { setIntExtParam(0, ALM_SLOT_CLEAR_NE_TIME, v); }
    long getClearUtcTime() const { return getIntExtParam(0, ALM_SLOT_CLEAR_UTC); }
    void setClearUtcTime(long v) { setIntExtParam(0, ALM_SLOT_CLEAR_UTC, v); }
    long getClearDst() const { return getIntExtParam(0, ALM_SLOT_CLEAR_DST); }
    void setClearDst(long v) { setIntExtParam(0, ALM_SLOT_CLEAR_DST, v); }
    long getClearType() const { return getIntExtParam(0, ALM_SLOT_CLEAR_TYPE); }
    void setClearType(long v) { setIntExtParam(0, ALM_SLOT_CLEAR_TYPE, v); }
    long getClearCategory() const { return getIntExtParam(0, ALM_SLOT_CLEAR_CATEGORY); }
    void setClearCategory(long v) { setIntExtParam(0, ALM_SLOT_CLEAR_CATEGORY, v); }
    long getAckUtcTime() const { return getIntExtParam(0, ALM_SLOT_ACK_UTC); }
    void setAckUtcTime(long v) { setIntExtParam(0, ALM_SLOT_ACK_UTC, v); }
    long getAckDst() const { return getIntExtParam(0, ALM_SLOT_ACK_DST); }
    void setAckDst(long v) { setIntExtParam(0, ALM_SLOT_ACK_DST, v); }
    long getFirstOccurNeTime() const { return getIntExtParam(0, ALM_SLOT_FIRST_OCCUR_NE_TIME); }
    void setFirstOccurNeTime(long v) { setIntExtParam(0, ALM_SLOT_FIRST_OCCUR_NE_TIME, v); }
    long getFirstOccurUtcTime() const { return getIntExtParam(0, ALM_SLOT_FIRST_OCCUR_UTC); }
    void setFirstOccurUtcTime(long v) { setIntExtParam(0, ALM_SLOT_FIRST_OCCUR_UTC, v); }
    long getFirstOccurDst() const { return getIntExtParam(0, ALM_SLOT_FIRST_OCCUR_DST); }
    void setFirstOccurDst(long v) { setIntExtParam(0, ALM_SLOT_FIRST_OCCUR_DST, v); }
    long getOccurCount() const { return getIntExtParam(0, ALM_SLOT_OCCUR_COUNT); }
    void setOccurCount(long v) { setIntExtParam(0, ALM_SLOT_OCCUR_COUNT, v); }
    long getIntNEFDN() const { return getIntExtParam(0, ALM_SLOT_NEFDN_ID); }
    long getIntFDN() const { return getIntExtParam(0, ALM_SLOT_FDN_ID); }
    long getIntLinkFDN() const { return getIntExtParam(0, ALM_SLOT_LINKFDN_ID); }
    const std::string& getAddtionalText() const { return getStrExtParam(0, ALM_SLOT_APPEND_INFO); }
    void setAddtionalText(const std::string& v) { setStrExtParam(0, ALM_SLOT_APPEND_INFO, v); }
    const std::string& getDevRootID() const { return getStrExtParam(0, ALM_SLOT_DEV_ROOT_ID); }
    void setDevRootID(const std::string& v) { setStrExtParam(0, ALM_SLOT_DEV_ROOT_ID, v); }

    // Every string extension slot that holds a value, for whole-record text
    // passes (such as the UTF-8 repair).
    template <class Fn>
    void forEachStrExtParam(Fn&& fn) {
        for (auto& s : m_strExt0) fn(s);
        for (auto& e : m_strExtMore) fn(e.second);
    }

  private:
    static const long INT_SLOTS_FAST = 32;
    static const long STR_SLOTS_FAST = 8;

    std::string m_name;
    char m_category = 0;
    char m_type = 0;
    char m_level = 0;
    char m_isCleared = 0;
    char m_isConfirmed = 0;
    long m_csn = 0;
    long m_devCsn = 0;
    long m_alarmId = 0;
    long m_operator = 0;
    long m_clearOperator = 0;
    long m_neType = 0;
    long m_reasonId = 0;
    long m_linkType = 0;
    std::array<long, PARA_COUNT> m_para{};
    std::string m_fdn;
    std::string m_neFdn;
    std::string m_linkFdn;
    std::string m_extendInfo;
    // Group 0 low indexes are held inline: they are touched for every row.
    std::array<long, INT_SLOTS_FAST> m_intExt0{};
    std::map<std::pair<long, long>, long> m_intExtMore;
    std::array<std::string, STR_SLOTS_FAST> m_strExt0;
    std::map<std::pair<long, long>, std::string> m_strExtMore;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_RECORD_ALMRECORD_H_
