// The values of one alarm record in the catalogue's column order, for the
// benchmarks that write the rows without the library.
#ifndef BENCH_ALARMROW_H_
#define BENCH_ALARMROW_H_

#include <string>

#include "fmcommon/CFdnManager.h"
#include "record/AlmRecord.h"

namespace bench {

// Flattens one alarm record into two arrays, so that a writer can bind or print the values in two
// plain loops: the integers first, then the texts. The constructor does all the work, and the
// order of its lists is the column order. The integers are copied, but the texts are pointers into
// the record, which must therefore outlive the row and stay unchanged while it is used.
struct AlarmRow {
    // 32 is the length of head below; adding or dropping an entry there means changing it here
    // too, since the filling loops do not check the bound.
    static const int kNumbers = 32 + Tolvfm::AlmRecord_t::PARA_COUNT;
    static const int kTexts = 6;
    long numbers[kNumbers];
    const std::string* texts[kTexts];

    explicit AlarmRow(const Tolvfm::AlmRecord_t& r) {
        Tolvfm::CFdnManager* fdns = Tolvfm::CFdnManager::instance();
        // The casts through signed char make a byte of 0xFF come out as -1 on platforms where
        // plain char is unsigned, too.
        const long head[] = {r.getLogId(),
                             r.getListId(),
                             r.getRelatedLogId(),
                             r.getAlarmId(),
                             static_cast<signed char>(r.getCategory()),
                             static_cast<signed char>(r.getType()),
                             static_cast<signed char>(r.getAlmLevel()),
                             r.getNEType(),
                             fdns->GetIntFdn(r.getNEFDN()),
                             fdns->GetIntFdn(r.getFDN()),
                             fdns->GetIntFdn(r.getLinkFDN()),
                             r.getLinkType(),
                             r.getDevCsn(),
                             r.getReasonId(),
                             r.getOccurNeTime(),
                             r.getOccurUtcTime(),
                             r.getOccurDst(),
                             r.getFirstOccurNeTime(),
                             r.getFirstOccurUtcTime(),
                             r.getFirstOccurDst(),
                             r.getOccurCount(),
                             static_cast<signed char>(r.getIsCleared()),
                             r.getClearOperator(),
                             r.getClearNeTime(),
                             r.getClearUtcTime(),
                             r.getClearDst(),
                             r.getClearType(),
                             r.getClearCategory(),
                             static_cast<signed char>(r.getIsConfirmed()),
                             r.getOperator(),
                             r.getAckUtcTime(),
                             r.getAckDst()};
        // i runs on through both loops, so the first parameter lands at numbers[32].
        int i = 0;
        for (long v : head) numbers[i++] = v;
        for (int k = 0; k < Tolvfm::AlmRecord_t::PARA_COUNT; ++k) numbers[i++] = r.getPara(k);
        // FDN comes before NEFDN here, the reverse of their ids in head.
        const std::string* t[kTexts] = {&r.getFDN(),           &r.getNEFDN(),
                                        &r.getLinkFDN(),       &r.getExtendInfo(),
                                        &r.getAddtionalText(), &r.getDevRootID()};
        for (int k = 0; k < kTexts; ++k) texts[k] = t[k];
    }
};

}  // namespace bench

#endif  // BENCH_ALARMROW_H_
