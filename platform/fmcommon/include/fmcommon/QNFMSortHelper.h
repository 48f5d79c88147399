// Sort items of the alarm queries and the sort keys that order alarm records
// by them (numeric, text and extension-field items).
#ifndef PLATFORM_FMCOMMON_QNFMSORTHELPER_H_
#define PLATFORM_FMCOMMON_QNFMSORTHELPER_H_

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <record/AlmRecord.h>

#pragma GCC visibility push(default)

namespace Tolvfm {

// Identifiers of the sort items that the alarm views offer.
enum SortItemId : long {
    SORT_ITEM_CSN = 1,
    SORT_ITEM_NE = 2,
    SORT_ITEM_LEVEL = 4,
    SORT_ITEM_TYPE = 5,
    SORT_ITEM_CLEAR_STATE = 6,
    SORT_ITEM_ACK_STATE = 7,
    SORT_ITEM_STATE = 8,
    SORT_ITEM_NETYPE = 9,
    SORT_ITEM_FDN = 10,
    SORT_ITEM_NEFDN = 12,
    SORT_ITEM_DEVCSN = 16,
    SORT_ITEM_ID = 17,
    // Items from here on name an extension field (see makeExtendSortItemID).
    SORT_ITEM_EXTEND_BASE = 10000000,
};

// Value types of an extension sort item.
const long EXTEND_SORT_INT = 0;
const long EXTEND_SORT_STR = 1;

// One sort item of an alarm query.
struct FieldSortItem_t {
    long m_sortItemId = 0;
    bool m_descending = false;

    FieldSortItem_t() = default;
    FieldSortItem_t(long id, bool descending = false)
        : m_sortItemId(id), m_descending(descending) {}
};

typedef std::list<FieldSortItem_t> FieldSortItemList;

// Extension items encode value type, group and index:
// 10,000,000 + valueType * 1,000,000 + group * 1,000 + index (group, index < 1000).
long makeExtendSortItemID(long valueType, long group, long index);
// Splits an extension item; false when the identifier is not one.
bool splitExtendSortItemID(long itemId, long& valueType, long& group, long& index);

// The key of one record for one sort item: two numbers, or a text.
struct SortFieldValue {
    long m_first = 0;
    long m_second = 0;
    std::string m_text;
};

typedef bool (*SortFieldLess)(const SortFieldValue& a, const SortFieldValue& b);

// Builds the sort keys of records for a list of sort items. Every key array it
// hands out stays valid until the helper is destroyed.
class QNFMSortHelper {
  public:
    explicit QNFMSortHelper(const std::list<FieldSortItem_t>& items);
    ~QNFMSortHelper();
    QNFMSortHelper(const QNFMSortHelper&) = delete;
    QNFMSortHelper& operator=(const QNFMSortHelper&) = delete;

    long getSortFieldCount() const { return static_cast<long>(_items.size()); }
    // One value per sort item, in the order of the items.
    SortFieldValue* getSortKey(const AlmRecord_t& record);
    // One less-than function per sort item (descending items compare reversed).
    const std::vector<SortFieldLess>& getSortKeyLessVec() const { return _less; }
    // The order of the less-than functions, item by item, without calls
    // through them (for sorting many keys).
    bool lessKeys(const SortFieldValue* a, const SortFieldValue* b) const;

    // Whether every item orders by numbers only. Then getNumericKey gives a
    // record's key as getNumericKeyWidth() numbers, no more than the items
    // use (two for the state items, one for the others, none for an item
    // that orders nothing), which order records as the less-than functions
    // do when compared in sequence (descending items come reversed).
    bool isNumeric() const { return _numeric; }
    long getNumericKeyWidth() const { return _numericWidth; }
    void getNumericKey(const AlmRecord_t& record, long* out) const;

    // Keys of FDN items made before the FDN texts were known carry the FDN
    // identifier; these put the text of the identifier in (unknown: "").
    bool hasFdnTextItems() const { return _fdnItems; }
    void setFdnTexts(SortFieldValue* keys, const std::map<long, std::string>& fdnTexts) const;

  private:
    enum KeyKind { KEY_NUMBER, KEY_TEXT };
    struct Item {
        long id;
        KeyKind kind;
        bool descending;
        bool fdn;
        long extGroup;
        long extIndex;
        long numbers;  // of the numbers of its value, how many it orders by
    };
    SortFieldValue* allocate();
    static void fillValue(const Item& item, const AlmRecord_t& record, SortFieldValue& value);

    std::vector<Item> _items;
    std::vector<SortFieldLess> _less;
    // Keys are carved from blocks so that each record's array is contiguous.
    std::vector<std::unique_ptr<SortFieldValue[]>> _blocks;
    long _usedInBlock = 0;
    bool _fdnItems = false;
    bool _numeric = true;
    long _numericWidth = 0;
    long _blockCapacity = 0;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_QNFMSORTHELPER_H_
