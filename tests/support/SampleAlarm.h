// The sample alarm record of the tests and benchmarks: every member and
// extension slot of the catalogue set from its serial number.
#ifndef TESTS_SUPPORT_SAMPLEALARM_H_
#define TESTS_SUPPORT_SAMPLEALARM_H_

#include <string>

#include "record/AlmRecord.h"

// neCount is how many distinct NE (and so FDN) texts the records spread over.
inline Tolvfm::AlmRecord_t makeSampleAlarm(long csn, long neCount) {
    Tolvfm::AlmRecord_t r;
    r.setLogId(csn);
    r.setCategory(1);
    r.setType(2);
    r.setAlmLevel(3);
    r.setIsCleared(0);
    r.setIsConfirmed(1);
    r.setNEType(100 + csn % 7);
    r.setDevCsn(csn * 3);
    r.setAlarmId(5000 + csn % 11);
    r.setOperator(7);
    r.setClearOperator(8);
    for (int i = 0; i < Tolvfm::AlmRecord_t::PARA_COUNT; ++i) r.setPara(i, csn + i);
    r.setLinkType(2);
    r.setReasonId(9);
    const std::string ne = "NE=" + std::to_string(csn % neCount);
    r.setFDN(ne + ",Board=" + std::to_string(csn % 9));
    r.setNEFDN(ne);
    r.setLinkFDN("Link=" + std::to_string(csn % 13));
    r.setExtendInfo("Shelf 1, slot " + std::to_string(csn % 20) + ", port 3");
    r.setListId(csn + 1000000);
    r.setRelatedLogId(csn);
    r.setOccurNeTime(1700000000 + csn);
    r.setOccurUtcTime(1700000000 + csn);
    r.setOccurDst(60);
    r.setFirstOccurNeTime(1700000000);
    r.setFirstOccurUtcTime(1700000000);
    r.setFirstOccurDst(60);
    r.setOccurCount(1);
    r.setClearNeTime(0);
    r.setClearUtcTime(0);
    r.setClearDst(0);
    r.setClearType(0);
    r.setClearCategory(0);
    r.setAckUtcTime(1700000100);
    r.setAckDst(60);
    r.setAddtionalText("additional text " + std::to_string(csn));
    r.setDevRootID("root-" + std::to_string(csn % 5));
    return r;
}

#endif  // TESTS_SUPPORT_SAMPLEALARM_H_
