// The index query's rows: serial numbers alone without sort items, a few
// numbers beside each serial number for numeric keys, the sort helper's keys
// (with their FDN texts) for the others.
#include "store/AlarmIndexBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace alarmindex {

namespace {

// Where the current table's rows begin in a list of rows, and whether they
// came in strictly ascending serial number (then no serial number came twice).
class TableSpan {
  public:
    explicit TableSpan(size_t from) : from_(from) {}
    size_t from() const { return from_; }
    bool ascending() const { return ascending_; }
    // Before a row of csn is appended to rows whose size is now `size`.
    void before(size_t size, long lastCsn, long csn) {
        if (size > from_ && lastCsn >= csn)
            ascending_ = false;
    }
    void restart(size_t from) {
        from_ = from;
        ascending_ = true;
    }

  private:
    size_t from_;
    bool ascending_ = true;
};

// Removes from rows[from..] each row whose serial number an earlier row of
// that span has; the rows that stay keep their order. The serial numbers are
// ordered through positions of Position (4 bytes a row where they fit), not
// through copies of the rows.
template <class Position, class Rows, class CsnOf>
void keepFirstOfEachCsnBy(Rows& rows, size_t from, CsnOf csnOf) {
    const size_t n = rows.size() - from;
    std::vector<Position> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<Position>(i);
    auto csnAt = [&](Position p) { return csnOf(rows[from + p]); };
    std::sort(order.begin(), order.end(), [&](Position a, Position b) {
        const long ca = csnAt(a), cb = csnAt(b);
        return ca != cb ? ca < cb : a < b;
    });
    std::vector<bool> repeated(n, false);
    bool any = false;
    for (size_t i = 1; i < n; ++i) {
        if (csnAt(order[i]) == csnAt(order[i - 1])) {
            repeated[order[i]] = true;
            any = true;
        }
    }
    std::vector<Position>().swap(order);
    if (!any)
        return;
    size_t kept = from;
    for (size_t i = 0; i < n; ++i) {
        if (!repeated[i])
            rows[kept++] = rows[from + i];
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
}

template <class Rows, class CsnOf>
void keepFirstOfEachCsn(Rows& rows, size_t from, CsnOf csnOf) {
    if (rows.size() - from <= std::numeric_limits<uint32_t>::max()) {
        keepFirstOfEachCsnBy<uint32_t>(rows, from, csnOf);
    } else {
        keepFirstOfEachCsnBy<size_t>(rows, from, csnOf);
    }
}

// No sort items: the serial numbers go straight into the index, table by
// table in ascending order.
class CsnIndex : public IndexBuilder {
  public:
    explicit CsnIndex(std::deque<long>& index) : index_(index), span_(index.size()) {}
    bool needsFdnTexts() const override { return false; }
    void add(const Tolvfm::AlmRecord_t& record) override {
        const long csn = record.getLogId();
        span_.before(index_.size(), index_.empty() ? 0 : index_.back(), csn);
        index_.push_back(csn);
    }
    void endTable(const std::map<long, std::string>&) override {
        if (!span_.ascending()) {
            auto from = index_.begin() + static_cast<std::ptrdiff_t>(span_.from());
            std::sort(from, index_.end());
            index_.erase(std::unique(from, index_.end()), index_.end());
        }
        span_.restart(index_.size());
    }
    void dropTable() override {
        index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(span_.from()), index_.end());
        span_.restart(index_.size());
    }
    void finish() override {}

  private:
    std::deque<long>& index_;
    TableSpan span_;
};

// Numeric keys: K numbers and the serial number a row, in blocks that never
// move while rows are added; sorted in place.
template <size_t K>
class NumericIndex : public IndexBuilder {
  public:
    NumericIndex(const Tolvfm::QNFMSortHelper& helper, std::deque<long>& index)
        : helper_(helper), index_(index), span_(0) {}
    bool needsFdnTexts() const override { return false; }
    void add(const Tolvfm::AlmRecord_t& record) override {
        Row row;
        helper_.getNumericKey(record, row.data());
        row[K] = record.getLogId();
        span_.before(rows_.size(), rows_.empty() ? 0 : rows_.back()[K], row[K]);
        rows_.push_back(row);
    }
    void endTable(const std::map<long, std::string>&) override {
        if (!span_.ascending())
            keepFirstOfEachCsn(rows_, span_.from(), [](const Row& r) { return r[K]; });
        span_.restart(rows_.size());
    }
    void dropTable() override {
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(span_.from()), rows_.end());
        span_.restart(rows_.size());
    }
    void finish() override {
        // Equal keys end in serial-number order, which the sort leaves open.
        std::sort(rows_.begin(), rows_.end());
        index_.clear();
        // Each row goes as its serial number comes in: the two never both
        // hold every row.
        while (!rows_.empty()) {
            index_.push_back(rows_.front()[K]);
            rows_.pop_front();
        }
    }

  private:
    // The key's numbers, then the serial number.
    typedef std::array<long, K + 1> Row;

    const Tolvfm::QNFMSortHelper& helper_;
    std::deque<long>& index_;
    std::deque<Row> rows_;
    TableSpan span_;
};

// Keys with texts: the helper's key arrays, the FDN texts put in once the
// table's identifiers are resolved.
class KeyedIndex : public IndexBuilder {
  public:
    KeyedIndex(Tolvfm::QNFMSortHelper& helper, std::deque<long>& index)
        : helper_(helper), index_(index), span_(0) {}
    bool needsFdnTexts() const override { return helper_.hasFdnTextItems(); }
    void add(const Tolvfm::AlmRecord_t& record) override {
        const long csn = record.getLogId();
        span_.before(rows_.size(), rows_.empty() ? 0 : rows_.back().csn, csn);
        rows_.push_back(Row{helper_.getSortKey(record), csn});
    }
    void endTable(const std::map<long, std::string>& fdnTexts) override {
        if (!span_.ascending())
            keepFirstOfEachCsn(rows_, span_.from(), [](const Row& r) { return r.csn; });
        if (helper_.hasFdnTextItems()) {
            for (size_t i = span_.from(); i < rows_.size(); ++i)
                helper_.setFdnTexts(rows_[i].keys, fdnTexts);
        }
        span_.restart(rows_.size());
    }
    void dropTable() override {
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(span_.from()), rows_.end());
        span_.restart(rows_.size());
    }
    void finish() override {
        // Item by item, as the helper's less-than functions order them; equal
        // keys in serial-number order, as the numeric keys end.
        std::sort(rows_.begin(), rows_.end(), [this](const Row& a, const Row& b) {
            if (helper_.lessKeys(a.keys, b.keys))
                return true;
            return !helper_.lessKeys(b.keys, a.keys) && a.csn < b.csn;
        });
        index_.clear();
        for (const Row& r : rows_) index_.push_back(r.csn);
        std::deque<Row>().swap(rows_);
    }

  private:
    struct Row {
        Tolvfm::SortFieldValue* keys;
        long csn;
    };

    Tolvfm::QNFMSortHelper& helper_;
    std::deque<long>& index_;
    std::deque<Row> rows_;
    TableSpan span_;
};

template <size_t K>
std::unique_ptr<IndexBuilder> numericIndex(const Tolvfm::QNFMSortHelper& helper,
                                           std::deque<long>& index) {
    return std::unique_ptr<IndexBuilder>(new NumericIndex<K>(helper, index));
}

// Numeric keys up to this many numbers are kept beside the serial numbers;
// wider ones (more than four two-number items) take the helper's keys.
const long MAX_NUMERIC_WIDTH = 8;
typedef std::unique_ptr<IndexBuilder> (*NumericFactory)(const Tolvfm::QNFMSortHelper&,
                                                        std::deque<long>&);
const NumericFactory NUMERIC_INDEXES[MAX_NUMERIC_WIDTH + 1] = {
    &numericIndex<0>, &numericIndex<1>, &numericIndex<2>, &numericIndex<3>, &numericIndex<4>,
    &numericIndex<5>, &numericIndex<6>, &numericIndex<7>, &numericIndex<8>,
};

}  // namespace

std::unique_ptr<IndexBuilder> makeIndexBuilder(Tolvfm::QNFMSortHelper& helper,
                                               std::deque<long>& index) {
    if (helper.getSortFieldCount() == 0)
        return std::unique_ptr<IndexBuilder>(new CsnIndex(index));
    const long width = helper.getNumericKeyWidth();
    if (helper.isNumeric() && width <= MAX_NUMERIC_WIDTH)
        return NUMERIC_INDEXES[width](helper, index);
    return std::unique_ptr<IndexBuilder>(new KeyedIndex(helper, index));
}

}  // namespace alarmindex
