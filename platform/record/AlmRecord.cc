// The alarm record: extension slot storage and defaults.
#include "record/AlmRecord.h"

namespace Tolvfm {

namespace {
// Stores a record's extension slots in two tiers: low indexes of group 0 sit in fixed arrays, and
// the rest go to maps that gain an entry on the first write. Getters and setters must apply the
// same split, or a value would be looked for where it was not put. The FDN identifier slots read
// -1 when unset, so the constructor writes that over the array's zeros.
bool isFdnIdSlot(long group, long index) {
    return group == 0 &&
           (index == ALM_SLOT_NEFDN_ID || index == ALM_SLOT_FDN_ID || index == ALM_SLOT_LINKFDN_ID);
}
}  // namespace

AlmRecord_t::AlmRecord_t() {
    m_intExt0[ALM_SLOT_NEFDN_ID] = -1;
    m_intExt0[ALM_SLOT_FDN_ID] = -1;
    m_intExt0[ALM_SLOT_LINKFDN_ID] = -1;
}

// Delegates to the default constructor so that a named record also gets the -1 identifiers.
AlmRecord_t::AlmRecord_t(const std::string& name) : AlmRecord_t() {
    m_name = name;
}

long AlmRecord_t::getPara(int index) const {
    return (index >= 0 && index < PARA_COUNT) ? m_para[index] : 0;
}

void AlmRecord_t::setPara(int index, long v) {
    if (index >= 0 && index < PARA_COUNT)
        m_para[index] = v;
}

long AlmRecord_t::getIntExtParam(long group, long index) const {
    if (group == 0 && index >= 0 && index < INT_SLOTS_FAST)
        return m_intExt0[index];
    auto it = m_intExtMore.find({group, index});
    if (it != m_intExtMore.end())
        return it->second;
    return isFdnIdSlot(group, index) ? -1 : 0;
}

void AlmRecord_t::setIntExtParam(long group, long index, long v) {
    if (group == 0 && index >= 0 && index < INT_SLOTS_FAST) {
        m_intExt0[index] = v;
        return;
    }
    m_intExtMore[{group, index}] = v;
}

const std::string& AlmRecord_t::getStrExtParam(long group, long index) const {
    // One shared empty string lets an unset slot be answered by reference without adding a map
    // entry.
    static const std::string empty;
    if (group == 0 && index >= 0 && index < STR_SLOTS_FAST)
        return m_strExt0[index];
    auto it = m_strExtMore.find({group, index});
    return it != m_strExtMore.end() ? it->second : empty;
}

void AlmRecord_t::setStrExtParam(long group, long index, const std::string& v) {
    if (group == 0 && index >= 0 && index < STR_SLOTS_FAST) {
        m_strExt0[index] = v;
        return;
    }
    m_strExtMore[{group, index}] = v;
}

}  // namespace Tolvfm
