// Realistic alarms for the benchmarks, as plain values that the raw sides
// write and read without the library: 5,000 network elements of 8 boards
// each, alarms on random boards in random order, one alarm in ten with a link
// FDN (of 2,500 links), distinct serial numbers in random order. 10,000 such
// alarms carry about 14,000 distinct FDN names, 100,000 about 44,000.
// Also the columns of an alarm table in the catalogue's order and the SQL that
// compares two stored copies of the same alarms.
#ifndef BENCH_ALARMDATA_H_
#define BENCH_ALARMDATA_H_

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace bench {

// The integer columns of an alarm table, in the catalogue's order; the
// three FDN identifier columns hold what tbl_fdn_mgr numbers the texts.
enum Number {
    CSN,
    LIST_ID,
    PRE_LOG_ID,
    ALARM_ID,
    CATEGORY,
    TYPE,
    LEVEL,
    NE_TYPE,
    NEFDN_ID,
    FDN_ID,
    LINKFDN_ID,
    LINK_TYPE,
    DEV_CSN,
    REASON_ID,
    OCCUR_TIME,
    OCCUR_UTC,
    OCCUR_DST,
    FIRST_OCCUR_TIME,
    FIRST_OCCUR_UTC,
    FIRST_OCCUR_DST,
    OCCUR_COUNT,
    IS_CLEARED,
    CLEAR_OPERATOR,
    CLEAR_TIME,
    CLEAR_UTC,
    CLEAR_DST,
    CLEAR_TYPE,
    CLEAR_CATEGORY,
    IS_CONFIRMED,
    OPERATOR,
    ACK_UTC,
    ACK_DST,
    PARA1,
    NUMBER_COUNT = PARA1 + 10
};
const char* const NUMBER_COLUMNS[NUMBER_COUNT] = {"Csn",
                                                  "ListID",
                                                  "preLogId",
                                                  "Id",
                                                  "Cat",
                                                  "Type",
                                                  "AlmLevel",
                                                  "NEType",
                                                  "NEFDNId",
                                                  "FDNId",
                                                  "LinkFDNId",
                                                  "LinkType",
                                                  "DevCsn",
                                                  "ReasonId",
                                                  "OccurTime",
                                                  "OccurUtc",
                                                  "OccurDst",
                                                  "firstOccurNeTime",
                                                  "firstOccurUtcTime",
                                                  "firstOccurDst",
                                                  "OccurCount",
                                                  "IsCleared",
                                                  "ClearOperator",
                                                  "ClearTime",
                                                  "ClearUtc",
                                                  "ClearDst",
                                                  "AlarmClearType",
                                                  "AlarmClearCategory",
                                                  "IsConfirmed",
                                                  "Operator",
                                                  "AckUtc",
                                                  "AckDst",
                                                  "para1",
                                                  "para2",
                                                  "para3",
                                                  "para4",
                                                  "para5",
                                                  "para6",
                                                  "para7",
                                                  "para8",
                                                  "para9",
                                                  "para10"};

// The text columns, after the integer ones; an empty text is stored as NULL.
enum Text { FDN, NEFDN, LINKFDN, EXTEND_INFO, APPEND_INFO, DEV_ROOT_ID, TEXT_COUNT };
const char* const TEXT_COLUMNS[TEXT_COUNT] = {"FDN",        "NEFDN",      "LinkFDN",
                                              "ExtendInfo", "AppendInfo", "DevRootID"};

const int COLUMN_COUNT = NUMBER_COUNT + TEXT_COUNT;

// Each FDN text and the column of its identifier; the empty text is -1.
struct FdnColumn {
    Text text;
    Number id;
};
const FdnColumn FDN_COLUMNS[] = {{FDN, FDN_ID}, {NEFDN, NEFDN_ID}, {LINKFDN, LINKFDN_ID}};

const char* const FDN_TABLE = "tbl_fdn_mgr";
const long NO_FDN = -1;

struct Alarm {
    long numbers[NUMBER_COUNT] = {};
    std::string texts[TEXT_COUNT];
};

inline std::string columnList() {
    std::string s;
    for (const char* c : NUMBER_COLUMNS) s += (s.empty() ? "" : ", ") + std::string(c);
    for (const char* c : TEXT_COLUMNS) s += std::string(", ") + c;
    return s;
}

const long NETWORK_ELEMENTS = 5000;
const long BOARDS = 8;
const long LINKS = 2500;

// count alarms; the same seed gives the same alarms.
inline std::vector<Alarm> makeAlarms(long count, unsigned seed = 18) {
    std::mt19937_64 rng(seed);
    auto below = [&rng](long n) {
        return static_cast<long>(rng() % static_cast<unsigned long>(n));
    };
    std::vector<long> csns(count);
    for (long i = 0; i < count; ++i) csns[i] = i + 1;
    std::shuffle(csns.begin(), csns.end(), rng);
    std::vector<Alarm> alarms(count);
    for (long i = 0; i < count; ++i) {
        Alarm& a = alarms[i];
        long* n = a.numbers;
        const long csn = csns[i], ne = below(NETWORK_ELEMENTS), board = below(BOARDS);
        const long time = 1700000000 + i;
        n[CSN] = csn;
        n[LIST_ID] = 1000000 + csn;
        n[PRE_LOG_ID] = csn;
        n[ALARM_ID] = 5000 + below(200);
        n[CATEGORY] = 1;
        n[TYPE] = below(5);
        n[LEVEL] = 1 + below(4);
        n[NE_TYPE] = 100 + ne % 7;
        n[LINK_TYPE] = 2;
        n[DEV_CSN] = csn * 3;
        n[REASON_ID] = below(40);
        n[OCCUR_TIME] = n[OCCUR_UTC] = time;
        n[OCCUR_DST] = n[FIRST_OCCUR_DST] = n[ACK_DST] = 60;
        n[FIRST_OCCUR_TIME] = n[FIRST_OCCUR_UTC] = time - below(86400);
        n[OCCUR_COUNT] = 1 + below(3);
        n[IS_CLEARED] = below(2);
        n[CLEAR_OPERATOR] = 8;
        n[IS_CONFIRMED] = below(2);
        n[OPERATOR] = 7;
        n[ACK_UTC] = time + 100;
        for (int p = 0; p < 10; ++p) n[PARA1 + p] = csn + p;
        const std::string neFdn = "NE=" + std::to_string(10000 + ne);
        a.texts[NEFDN] = neFdn;
        a.texts[FDN] = neFdn + ",Shelf=1,Board=" + std::to_string(board);
        if (i % 10 == 0) {
            const long link = below(LINKS);  // from the NE it starts at
            a.texts[LINKFDN] =
                "NE=" + std::to_string(10000 + link * 2) + ",Link=" + std::to_string(link);
        }
        a.texts[EXTEND_INFO] =
            "Shelf 1, slot " + std::to_string(board) + ", port " + std::to_string(below(16));
        a.texts[APPEND_INFO] = "additional text " + std::to_string(csn);
        a.texts[DEV_ROOT_ID] = "root-" + std::to_string(ne % 5);
    }
    return alarms;
}

inline long distinctFdnNames(const std::vector<Alarm>& alarms) {
    std::unordered_set<std::string> names;
    for (const Alarm& a : alarms) {
        for (const FdnColumn& c : FDN_COLUMNS) {
            if (!a.texts[c.text].empty())
                names.insert(a.texts[c.text]);
        }
    }
    return static_cast<long>(names.size());
}

// A select of every column of schema.table with each FDN identifier replaced
// by its name in that schema's FDN table: what two copies of the same alarms
// hold alike whatever numbers their FDN tables gave.
inline std::string selectWithFdnNames(const std::string& schema, const std::string& table) {
    std::string s = "select ";
    for (int c = 0; c < NUMBER_COUNT; ++c) {
        std::string column = NUMBER_COLUMNS[c];
        for (const FdnColumn& f : FDN_COLUMNS) {
            if (f.id == c)
                column = "(select fdnname from " + schema + "." + FDN_TABLE +
                         " f where f.fdnid = t." + column + ")";
        }
        s += (c ? ", " : "") + column;
    }
    for (const char* c : TEXT_COLUMNS) s += std::string(", t.") + c;
    return s + " from " + schema + "." + table + " t";
}

// The number of rows of a's table that b's lacks plus those b's has that a's
// lacks.
inline std::string countDifferences(const std::string& a, const std::string& b,
                                    const std::string& table) {
    const std::string sa = selectWithFdnNames(a, table), sb = selectWithFdnNames(b, table);
    return "select (select count(*) from (" + sa + " except " + sb +
           ") x) + (select count(*) from (" + sb + " except " + sa + ") y)";
}

}  // namespace bench

#endif  // BENCH_ALARMDATA_H_
