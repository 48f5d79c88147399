// Sort keys of alarm records for the sort items of the alarm views.
#include "fmcommon/QNFMSortHelper.h"

namespace Tolvfm {

namespace {

const long EXTEND_TYPE_STEP = 1000000;
const long EXTEND_GROUP_STEP = 1000;
// Records whose keys share one block.
const long RECORDS_PER_BLOCK = 4096;

// Orders by m_first, then m_second. Equal keys give false both ways, as the strict ordering of a
// sort requires.
bool numberLess(const SortFieldValue& a, const SortFieldValue& b) {
    if (a.m_first != b.m_first)
        return a.m_first < b.m_first;
    return a.m_second < b.m_second;
}
bool numberGreater(const SortFieldValue& a, const SortFieldValue& b) {
    // Swapping the arguments reverses the order and keeps equal keys equal; negating numberLess
    // would report equal keys as less.
    return numberLess(b, a);
}
bool textLess(const SortFieldValue& a, const SortFieldValue& b) {
    int c = a.m_text.compare(b.m_text);
    if (c != 0)
        return c < 0;
    // Equal texts fall back on the number: the identifier for FDN items, 0 for extension texts.
    // FDN keys whose texts are still empty therefore order by identifier.
    return a.m_first < b.m_first;
}
bool textGreater(const SortFieldValue& a, const SortFieldValue& b) {
    return textLess(b, a);
}

// How many of the two numbers of a value an item fills (see fillValue).
long numbersOf(long itemId) {
    if (itemId >= SORT_ITEM_EXTEND_BASE)
        return 1;
    switch (itemId) {
        case SORT_ITEM_CLEAR_STATE:
        case SORT_ITEM_ACK_STATE:
        case SORT_ITEM_STATE:
            return 2;
        case SORT_ITEM_CSN:
        case SORT_ITEM_LEVEL:
        case SORT_ITEM_TYPE:
        case SORT_ITEM_NETYPE:
        case SORT_ITEM_DEVCSN:
        case SORT_ITEM_ID:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

long makeExtendSortItemID(long valueType, long group, long index) {
    // Value type 1, group 2, index 5 give 10,000,000 + 1,000,000 + 2,000 + 5 = 11002005. Nothing
    // is checked here: a group or index of 1000 or more would carry into the next part and split
    // differently.
    return SORT_ITEM_EXTEND_BASE + valueType * EXTEND_TYPE_STEP + group * EXTEND_GROUP_STEP + index;
}

bool splitExtendSortItemID(long itemId, long& valueType, long& group, long& index) {
    // The three outputs are left untouched for a plain item; the constructor relies on this to
    // keep group and index at 0.
    if (itemId < SORT_ITEM_EXTEND_BASE)
        return false;
    long rest = itemId - SORT_ITEM_EXTEND_BASE;
    valueType = rest / EXTEND_TYPE_STEP;
    rest %= EXTEND_TYPE_STEP;
    group = rest / EXTEND_GROUP_STEP;
    index = rest % EXTEND_GROUP_STEP;
    return true;
}

QNFMSortHelper::QNFMSortHelper(const std::list<FieldSortItem_t>& items) {
    for (const FieldSortItem_t& si : items) {
        Item item{si.m_sortItemId,           KEY_NUMBER, si.m_descending, false, 0, 0,
                  numbersOf(si.m_sortItemId)};
        long valueType = 0;
        if (splitExtendSortItemID(si.m_sortItemId, valueType, item.extGroup, item.extIndex)) {
            item.kind = valueType == EXTEND_SORT_STR ? KEY_TEXT : KEY_NUMBER;
        } else if (si.m_sortItemId == SORT_ITEM_NE || si.m_sortItemId == SORT_ITEM_FDN ||
                   si.m_sortItemId == SORT_ITEM_NEFDN) {
            item.kind = KEY_TEXT;
            item.fdn = true;
            _fdnItems = true;
        }
        if (item.kind == KEY_TEXT)
            _numeric = false;
        _numericWidth += item.numbers;
        _items.push_back(item);
        if (item.kind == KEY_TEXT) {
            _less.push_back(si.m_descending ? &textGreater : &textLess);
        } else {
            _less.push_back(si.m_descending ? &numberGreater : &numberLess);
        }
    }
    _blockCapacity = RECORDS_PER_BLOCK * static_cast<long>(_items.size());
}

QNFMSortHelper::~QNFMSortHelper() = default;

SortFieldValue* QNFMSortHelper::allocate() {
    const long n = static_cast<long>(_items.size());
    // The first call and a full block both lead to a new block. Older blocks stay where they are,
    // because growing _blocks moves the owning pointers and not the arrays, so keys already handed
    // out remain valid.
    if (_blocks.empty() || _usedInBlock + n > _blockCapacity) {
        _blocks.emplace_back(new SortFieldValue[_blockCapacity]);
        _usedInBlock = 0;
    }
    SortFieldValue* keys = _blocks.back().get() + _usedInBlock;
    _usedInBlock += n;
    return keys;
}

SortFieldValue* QNFMSortHelper::getSortKey(const AlmRecord_t& record) {
    // Without items there is no key, and callers get a null pointer. It also keeps allocate from
    // working with blocks of size 0.
    if (_items.empty())
        return nullptr;
    SortFieldValue* keys = allocate();
    for (size_t i = 0; i < _items.size(); ++i) fillValue(_items[i], record, keys[i]);
    return keys;
}

bool QNFMSortHelper::lessKeys(const SortFieldValue* a, const SortFieldValue* b) const {
    for (size_t i = 0; i < _items.size(); ++i) {
        // A descending item swaps the two sides, after which one ascending comparison serves both
        // directions. This must stay in step with the functions chosen in the constructor.
        const SortFieldValue& x = _items[i].descending ? b[i] : a[i];
        const SortFieldValue& y = _items[i].descending ? a[i] : b[i];
        if (_items[i].kind == KEY_TEXT) {
            int c = x.m_text.compare(y.m_text);
            if (c != 0)
                return c < 0;
        }
        if (x.m_first != y.m_first)
            return x.m_first < y.m_first;
        // Text keys leave m_second at 0, so this step cannot separate them and the result agrees
        // with textLess.
        if (x.m_second != y.m_second)
            return x.m_second < y.m_second;
    }
    return false;
}

void QNFMSortHelper::getNumericKey(const AlmRecord_t& record, long* out) const {
    for (const Item& item : _items) {
        if (item.numbers == 0)
            continue;
        SortFieldValue v;
        fillValue(item, record, v);
        // ~x reverses the order of longs without overflow.
        *out++ = item.descending ? ~v.m_first : v.m_first;
        if (item.numbers == 2)
            *out++ = item.descending ? ~v.m_second : v.m_second;
    }
}

void QNFMSortHelper::setFdnTexts(SortFieldValue* keys,
                                 const std::map<long, std::string>& fdnTexts) const {
    for (size_t i = 0; i < _items.size(); ++i) {
        // Keys of other items and keys with identifier -1 keep their text. An identifier missing
        // from the map also leaves the text as it was.
        if (!_items[i].fdn || keys[i].m_first == -1)
            continue;
        auto it = fdnTexts.find(keys[i].m_first);
        if (it != fdnTexts.end())
            keys[i].m_text = it->second;
    }
}

// Sets just the members its item needs and relies on the fresh value from allocate for the rest: 0
// and an empty text.
void QNFMSortHelper::fillValue(const Item& item, const AlmRecord_t& r, SortFieldValue& v) {
    if (item.id >= SORT_ITEM_EXTEND_BASE) {
        if (item.kind == KEY_TEXT) {
            v.m_text = r.getStrExtParam(item.extGroup, item.extIndex);
        } else {
            v.m_first = r.getIntExtParam(item.extGroup, item.extIndex);
        }
        return;
    }
    switch (item.id) {
        case SORT_ITEM_CSN:
            v.m_first = r.getLogId();
            break;
        case SORT_ITEM_NE:
        case SORT_ITEM_NEFDN:
            v.m_text = r.getNEFDN();
            // The identifier is kept beside the text for setFdnTexts to look up and for textLess
            // to break ties.
            v.m_first = r.getIntNEFDN();
            break;
        case SORT_ITEM_FDN:
            v.m_text = r.getFDN();
            v.m_first = r.getIntFDN();
            break;
        case SORT_ITEM_LEVEL:
            v.m_first = r.getAlmLevel();
            break;
        case SORT_ITEM_TYPE:
            v.m_first = r.getType();
            break;
        case SORT_ITEM_CLEAR_STATE:
            v.m_first = r.getIsCleared();
            v.m_second = r.getClearOperator();
            break;
        case SORT_ITEM_ACK_STATE:
            v.m_first = r.getIsConfirmed();
            v.m_second = r.getOperator();
            break;
        case SORT_ITEM_STATE:
            // Confirmation before clearing, the same order as the columns that stateColumns gives
            // for tbl_cur_alm.
            v.m_first = r.getIsConfirmed();
            v.m_second = r.getIsCleared();
            break;
        case SORT_ITEM_NETYPE:
            v.m_first = r.getNEType();
            break;
        case SORT_ITEM_DEVCSN:
            v.m_first = r.getDevCsn();
            break;
        case SORT_ITEM_ID:
            v.m_first = r.getAlarmId();
            break;
        default:
            break;  // an item this helper does not know orders nothing
    }
}

}  // namespace Tolvfm
