// Alarms written and FDNs numbered by plain sqlite3, as a careful hand-written
// program would: a write transaction per batch (BEGIN IMMEDIATE, so another
// process numbering at the same moment waits), in it one read of the batch's
// FDN names that its own cache lacks (IN lists of 200), the names the table
// lacks numbered after its largest identifier, then the batch's rows through
// one prepared insert. Names read or numbered are cached once committed.
#ifndef BENCH_RAWSQLITEALARMS_H_
#define BENCH_RAWSQLITEALARMS_H_

#include <sqlite3.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/AlarmData.h"
#include "bench/BenchSupport.h"

namespace bench {

const int KEYS_PER_STATEMENT = 200;

// "?1, ?2, ... ?n"
inline std::string placeholders(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return s;
}

// Binds the next KEYS_PER_STATEMENT keys from next with bind (position, key)
// and NULL once they run out, and moves next past them.
template <class It, class Bind>
void bindKeys(sqlite3_stmt* st, It& next, It end, Bind bind) {
    for (int k = 1; k <= KEYS_PER_STATEMENT; ++k) {
        if (next != end)
            bind(k, *next++);
        else
            sqlite3_bind_null(st, k);
    }
}

class SqliteAlarmWriter {
  public:
    SqliteAlarmWriter(sqlite3* db, const std::string& table)
        : db_(db),
          insert_(db, "insert into " + table + " (" + columnList() + ") values (" +
                          placeholders(COLUMN_COUNT) + ")"),
          readNames_(db, std::string("select fdnid, fdnname from ") + FDN_TABLE +
                             " where fdnname in (" + placeholders(KEYS_PER_STATEMENT) + ")"),
          maxId_(db, std::string("select coalesce(max(fdnid), 0) from ") + FDN_TABLE),
          number_(db, std::string("insert into ") + FDN_TABLE + " (fdnid, fdnname) values (?, ?)") {
    }

    // alarms in transactions of batch rows each.
    void write(const std::vector<Alarm>& alarms, size_t batch) {
        for (size_t from = 0; from < alarms.size(); from += batch)
            writeBatch(alarms, from, std::min(alarms.size(), from + batch));
    }

  private:
    void writeBatch(const std::vector<Alarm>& alarms, size_t from, size_t to) {
        exec(db_, "BEGIN IMMEDIATE");
        std::unordered_map<std::string, long> batchIds;
        numberNames(alarms, from, to, batchIds);
        for (size_t i = from; i < to; ++i) {
            const Alarm& a = alarms[i];
            sqlite3_stmt* st = insert_.get();
            for (int c = 0; c < NUMBER_COUNT; ++c) sqlite3_bind_int64(st, c + 1, a.numbers[c]);
            for (const FdnColumn& f : FDN_COLUMNS)
                sqlite3_bind_int64(st, f.id + 1, idOf(a.texts[f.text], batchIds));
            for (int t = 0; t < TEXT_COUNT; ++t) insert_.bindText(NUMBER_COUNT + t + 1, a.texts[t]);
            insert_.step();
            sqlite3_reset(st);
        }
        exec(db_, "COMMIT");
        ids_.insert(batchIds.begin(), batchIds.end());
    }

    // Reads or numbers every name of the batch that the cache lacks.
    void numberNames(const std::vector<Alarm>& alarms, size_t from, size_t to,
                     std::unordered_map<std::string, long>& batchIds) {
        std::vector<const std::string*> wanted;
        for (size_t i = from; i < to; ++i) {
            for (const FdnColumn& f : FDN_COLUMNS) {
                const std::string& name = alarms[i].texts[f.text];
                if (!name.empty() && ids_.count(name) == 0 && batchIds.emplace(name, 0).second)
                    wanted.push_back(&name);
            }
        }
        if (wanted.empty())
            return;
        size_t found = 0;
        for (auto next = wanted.begin(); next != wanted.end();) {
            bindKeys(readNames_.get(), next, wanted.end(),
                     [this](int k, const std::string* name) { readNames_.bindText(k, *name); });
            while (readNames_.step()) {
                batchIds[readNames_.text(1)] = sqlite3_column_int64(readNames_.get(), 0);
                ++found;
            }
            readNames_.reset();
        }
        if (found == wanted.size())
            return;
        maxId_.step();
        long next = sqlite3_column_int64(maxId_.get(), 0) + 1;
        maxId_.reset();
        for (const std::string* name : wanted) {
            long& id = batchIds[*name];
            if (id != 0)
                continue;
            id = next++;
            sqlite3_bind_int64(number_.get(), 1, id);
            number_.bindText(2, *name);
            number_.step();
            number_.reset();
        }
    }

    long idOf(const std::string& name,
              const std::unordered_map<std::string, long>& batchIds) const {
        if (name.empty())
            return NO_FDN;
        auto it = batchIds.find(name);
        return it != batchIds.end() ? it->second : ids_.at(name);
    }

    sqlite3* db_;
    Statement insert_, readNames_, maxId_, number_;
    std::unordered_map<std::string, long> ids_;  // committed names
};

}  // namespace bench

#endif  // BENCH_RAWSQLITEALARMS_H_
