// Commands: named and positional parameters, prepared statements cached per
// text, result rows, and batch mode (rows buffered, written all or none).
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "hooks_internal.h"
#include "sqlaccess/Engine.h"
#include "sqlaccess/SQLAccess.h"

using sqlaccess::EngineConnection;
using sqlaccess::EngineStatement;
using sqlaccess::EngineValue;

namespace {

// Distinct texts whose prepared statements a command keeps.
const size_t kCachedTexts = 8;
// Field names, as spelt by callers, whose columns a statement remembers.
const size_t kRememberedNames = 64;

// Tests ASCII ranges directly, so the result does not depend on the locale, and a byte above 0x7F
// ends a parameter name. A digit may come first: ":1" is a parameter named "1".
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool validUtf8(const char* text, size_t n, size_t& bad) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < n) {
        // Skips plain ASCII eight bytes at a time: a word with no high bit set holds only one-byte
        // characters. memcpy reads it without needing alignment, and the mask is the same for
        // either byte order.
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        // The word loop can stop exactly at n, so s[i] must not be read before this check.
        if (i >= n)
            break;
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // min is the smallest code point that needs this length. C0 80 decodes to 0, below 0x80,
        // and is refused below as overlong.
        uint32_t cp, min;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            // A continuation byte (80 to BF) where a character should start lands here, as does F8
            // and above.
            bad = i;
            return false;
        }
        // The text ends inside a character. As in the other failures, bad is the offset of the
        // character's first byte, not of the byte that broke it.
        if (i + len > n) {
            bad = i;
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                bad = i;
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The lead byte test lets F5 to F7 through, so the upper limit is needed here: F5 80 80 80
        // decodes to 0x140000. ED A0 80 gives 0xD800, a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            bad = i;
            return false;
        }
        i += len;
    }
    return true;
}

// Copies n bytes to dst, which has room for 8 more, and tells whether all
// were ASCII.
inline bool copyTellingAscii(char* dst, const char* src, size_t n) {
    // The high bits of all words are gathered and tested once at the end, which keeps the copy
    // loop free of branches on the data.
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        std::memcpy(dst + i, &w, 8);
        high |= w;
    }
    // The last 1 to 7 bytes are read exactly, padded with zeros and written as a full word. For n
    // = 3 that writes 5 bytes past the text, which is why dst needs slack. The zeros cannot set a
    // high bit.
    if (i < n) {
        uint64_t w = 0;
        std::memcpy(&w, src + i, n - i);
        std::memcpy(dst + i, &w, 8);
        high |= w;
    }
    return (high & 0x8080808080808080ULL) == 0;
}

// The offset is in bytes and counts from 0. Shared by the check at binding and the one in EndRow,
// so both modes report bad text in the same words.
std::string utf8Message(const SAString& param, size_t bad) {
    return "UTF8 is null: text bound to parameter " + param + " is not valid UTF-8 at byte " +
           std::to_string(bad);
}

// Used outside batch mode, where the text is bound at once and can be refused at once. Empty text
// passes.
void checkUtf8(const char* p, size_t n, const SAString& param) {
    size_t bad = 0;
    if (!validUtf8(p, n, bad))
        throw SAException(SA_ERR_LIBRARY, SAString(utf8Message(param, bad)));
}

// One statement text: its parameters, and its prepared form once run.
struct Target {
    std::string text;                 // as given, or the insert built for a table
    std::vector<std::string> pieces;  // the text around the parameters
    std::vector<int> slots;           // parameter of each place, between the pieces
    std::vector<std::unique_ptr<SAParam>> params;
    std::vector<SAParam*> fast;  // the same, for ParamByIndex inline
    std::unique_ptr<EngineStatement> stmt;
    std::vector<SAField> fields;
    sqlaccess::RowSource source;  // what the fields read
    // Field names asked for, as given, with their column: most callers ask
    // the same few names in the same order on every row.
    std::vector<std::pair<SAString, int>> names;
    size_t lastName = 0;

    // Ignores the case of ASCII letters. The lengths are compared first because strncasecmp with n
    // alone would also accept a longer parameter name that merely starts with the given one.
    int findParam(const char* name, size_t n) const {
        for (size_t k = 0; k < params.size(); ++k) {
            const SAString& p = params[k]->Name();
            if (p.size() == n && strncasecmp(p.c_str(), name, n) == 0)
                return static_cast<int>(k);
        }
        return -1;
    }

    // A name used again, in any case, gets the index it already has, so the caller sets it once
    // for all its places. fast grows in step with params and holds the same pointers; the
    // parameters live on the heap, so those pointers survive growth of either vector.
    int addParam(const std::string& name) {
        int k = findParam(name.c_str(), name.size());
        if (k >= 0)
            return k;
        params.push_back(std::make_unique<SAParam>(SAString(name)));
        fast.push_back(params.back().get());
        return static_cast<int>(params.size()) - 1;
    }

    // Splits the text at its ":name" parameters; quoted texts, comments and
    // "::" are kept as they are.
    void parse() {
        std::string cur;
        const size_t n = text.size();
        for (size_t i = 0; i < n; ++i) {
            char c = text[i];
            size_t end = std::string::npos;
            // The search stops at the next quote of the same kind. A doubled quote inside a
            // literal ends one quoted part and starts another at once, so 'it''s :x' is still
            // copied whole.
            if (c == '\'' || c == '"') {
                end = text.find(c, i + 1);
            } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
                end = text.find('\n', i);
            } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
                end = text.find("*/", i + 2);
                if (end != std::string::npos)
                    ++end;
            } else if (c == ':' && i + 1 < n && text[i + 1] == ':') {
                // Both colons are consumed together. Otherwise the second one in "a::int" would
                // start a parameter named int.
                cur += "::";
                ++i;
                continue;
            } else if (c == ':' && i + 1 < n && isNameChar(text[i + 1])) {
                size_t j = i + 1;
                while (j < n && isNameChar(text[j])) ++j;
                slots.push_back(addParam(text.substr(i + 1, j - i - 1)));
                pieces.push_back(std::move(cur));
                cur.clear();
                // The loop's own ++i then lands on the first character after the name.
                i = j - 1;
                continue;
            } else {
                cur.push_back(c);
                continue;
            }
            // An unclosed quote or comment runs to the end of the text, and so does a "--" comment
            // on the last line.
            if (end == std::string::npos)
                end = n - 1;
            cur.append(text, i, end - i + 1);
            i = end;
        }
        // Added even when empty, so there is one more piece than there are slots, which prepare
        // relies on. "b = :x or c = :X" gives the pieces "b = ", " or c = " and "", the slots 0
        // and 0, and one parameter.
        pieces.push_back(std::move(cur));
    }

    // Makes the fields those of the statement's columns, unless they are.
    void describe() {
        // Running the same statement again usually finds the same columns. Keeping the fields then
        // also keeps the remembered names and any reference a caller holds to a field.
        const int n = stmt->columnCount();
        bool same = fields.size() == static_cast<size_t>(n);
        for (int i = 0; same && i < n; ++i) {
            const char* name = stmt->columnName(i);
            same = fields[static_cast<size_t>(i)].Name() == (name ? name : "");
        }
        if (same)
            return;
        // The remembered names hold column numbers of the old fields and would point at the wrong
        // columns.
        names.clear();
        lastName = 0;
        fields.clear();
        fields.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) fields.emplace_back(stmt->columnName(i));
        // Each field points at source inside this Target, so a Target must stay at one address;
        // the cache and the table insert hold theirs by unique_ptr for that.
        for (int i = 0; i < n; ++i) fields[static_cast<size_t>(i)].attach(&source, i);
    }

    // A new result set, not yet on a row.
    void beginSet() {
        // With no statement to read, a field fetched before the first FetchNext becomes null. The
        // new row number sets values fetched earlier apart from this result set.
        source.stmt = nullptr;
        ++source.row;
    }

    // Reads no column: a field records the row number it was fetched at and gets its value from
    // the statement through SAField::fetch.
    void enterRow() {
        source.stmt = stmt.get();
        ++source.row;
    }

    // Must come before the statement is reset or stepped past its end, so that no later fetch
    // reads a column from it.
    void leaveRow() { source.stmt = nullptr; }

    // The column named so, in any case; -1 when there is none.
    int findField(const SAString& name) {
        // Guesses the name after the last hit, going back to the first at the end. With id and
        // name remembered, reading id, name, id, name row after row matches at the first
        // comparison each time. The comparison is exact, so another spelling takes its own entry.
        size_t guess = lastName + 1 < names.size() ? lastName + 1 : 0;
        if (guess < names.size() && names[guess].first == name) {
            lastName = guess;
            return names[guess].second;
        }
        for (size_t k = 0; k < names.size(); ++k) {
            if (names[k].first == name) {
                lastName = k;
                return names[k].second;
            }
        }
        // When two columns share a name the first one wins; the other is reached by position only.
        for (size_t i = 0; i < fields.size(); ++i) {
            if (strcasecmp(fields[i].Name().c_str(), name.c_str()) != 0)
                continue;
            // Bounded, against callers that make up names as they go.
            if (names.size() < kRememberedNames) {
                names.emplace_back(name, static_cast<int>(i));
                lastName = names.size() - 1;
            }
            return static_cast<int>(i);
        }
        return -1;
    }

    // Builds the SQL by putting the engine's placeholder for each slot between the pieces. A
    // parameter used twice yields its own index both times, so it is bound once. If the engine
    // refuses the text, stmt stays empty and the next call tries again.
    void prepare(EngineConnection& eng) {
        if (stmt)
            return;
        std::string sql = pieces[0];
        for (size_t k = 0; k < slots.size(); ++k) {
            eng.appendPlaceholder(slots[k], sql);
            sql += pieces[k + 1];
        }
        stmt = eng.prepare(sql);
    }
};

// A growable array of plain values that is never zero-filled: batch rows are
// written once and read once.
template <typename T>
class PlainBuffer {
  public:
    PlainBuffer() = default;
    PlainBuffer(const PlainBuffer&) = delete;
    PlainBuffer& operator=(const PlainBuffer&) = delete;
    ~PlainBuffer() { std::free(data_); }

    // Room for n more values at the end, left for the caller to fill; slack
    // more may be written past them (and are overwritten later).
    T* extend(size_t n, size_t slack = 0) {
        // The slack counts towards the capacity but not the size, so the next extend starts right
        // after the n values. A returned pointer is good only until the array grows again.
        if (size_ + n + slack > cap_)
            grow(size_ + n + slack);
        T* p = data_ + size_;
        size_ += n;
        return p;
    }
    void reserve(size_t n) {
        if (n > cap_)
            grow(n);
    }
    // Slides the remaining values to the front; the ranges may overlap, hence memmove. n must not
    // exceed the size.
    void dropFront(size_t n) {
        std::memmove(data_, data_ + n, (size_ - n) * sizeof(T));
        size_ -= n;
    }
    // Keeps the memory, so the next batch does not have to grow again.
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    const T* data() const { return data_; }

  private:
    // Doubles from 1024 values: a need of 5000 ends at 8192. realloc moves raw bytes, so T must be
    // a plain type. On failure the old array is untouched and still owned here.
    void grow(size_t need) {
        size_t cap = cap_ ? cap_ * 2 : 1024;
        while (cap < need) cap *= 2;
        void* p = std::realloc(data_, cap * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        cap_ = cap;
    }

    T* data_ = nullptr;
    size_t size_ = 0, cap_ = 0;
};

[[noreturn]] void fail(const std::string& text) {
    throw SAException(SA_ERR_LIBRARY, SAString(text));
}

// Asked for at each use rather than kept, so a connection closed or marked broken since the last
// call is noticed before its engine is touched.
EngineConnection& engineOf(SAConnection* conn) {
    if (!conn)
        fail("command has no connection");
    if (!conn->isConnected())
        fail("connection is not connected");
    return *conn->engine();
}

}  // namespace

// The state behind a command. Parameters live in a Target, chosen by target(): the one for the
// command text, or the table insert. Outside batch mode Execute binds them directly. In batch mode
// EndRow copies them into cells and arena, and Execute hands those to the engine. result and
// active point into cache, so they are cleared before a Target goes away.
struct SACommand::Impl {
    std::vector<std::unique_ptr<Target>> cache;  // most recently used last
    Target* cur = nullptr;                       // the command text's
    std::unique_ptr<Target> table;               // the insert built by SetTable
    SAString tableName;
    std::vector<std::pair<SAString, SAString>> options;

    Target* result = nullptr;  // whose fields the last query filled
    Target* active = nullptr;  // still has rows to fetch
    bool resultSet = false;
    bool pending = false;  // the first row was reached by Execute
    long rowsAffected = 0;
    int nextPos = 0;
    size_t lastParam = 0;

    PlainBuffer<EngineValue> cells;
    PlainBuffer<char> arena;
    long rows = 0;
    long maxRows = 0;
    long badRow = -1;  // the first ended row holding text that is not UTF-8
    std::string badText;

    // The row is left before the statement is reset. Only a statement with rows still to fetch
    // needs this, because the paths that run out of rows reset it themselves. The prepared form
    // stays.
    void closeResult() {
        if (active && active->stmt) {
            active->leaveRow();
            active->stmt->reset();
        }
        active = nullptr;
        result = nullptr;
        resultSet = false;
        pending = false;
    }

    // The four go together: cells hold offsets into arena, and badRow counts in rows.
    void dropRows() {
        cells.clear();
        arena.clear();
        rows = 0;
        badRow = -1;
    }

    // The statement that parameters and rows go to: in batch mode with no
    // text, the insert into the table named by SetTable.
    Target& target(bool batch, SAConnection* conn) {
        // The command text wins over a table name, in batch mode too.
        if (cur)
            return *cur;
        if (batch && table)
            return *table;
        return buildTableTarget(batch, conn);
    }

    // Built at the first parameter or row, not in SetTable, because it needs the connection for
    // the column list. It is kept until the table name or the connection changes.
    Target& buildTableTarget(bool batch, SAConnection* conn) {
        if (!batch || tableName.empty())
            fail("command has no text");
        if (!table) {
            EngineConnection& eng = engineOf(conn);
            std::vector<std::string> cols = eng.tableColumns(tableName);
            auto t = std::make_unique<Target>();
            t->text = "insert into " + tableName + " (";
            for (size_t k = 0; k < cols.size(); ++k) {
                if (k)
                    t->text += ", ";
                t->text += eng.quoteIdentifier(cols[k]);
            }
            t->text += ") values (";
            // pieces and slots are filled directly instead of through parse(), so a column name
            // with a space or another odd character still becomes one parameter. For columns a and
            // b the pieces after this one are ", " and ")".
            t->pieces.push_back(t->text);
            for (size_t k = 0; k < cols.size(); ++k) {
                t->slots.push_back(t->addParam(cols[k]));
                t->pieces.emplace_back(k + 1 < cols.size() ? ", " : ")");
            }
            // Finishes the readable form, with ":name" for each value, for messages and
            // GetCurrentSql. The engine gets the pieces instead.
            for (size_t k = 0; k < cols.size(); ++k) t->text += k ? ", :" + cols[k] : ":" + cols[k];
            t->text += ")";
            table = std::move(t);
        }
        return *table;
    }
};

namespace {

// Makes a copied field take the value of the current row: the value must be fetched before the
// base class copies it.
const SAValue& loaded(const SAField& f) {
    f.load();
    return f;
}

}  // namespace

SAField::SAField(const SAField& other) : SAValue(loaded(other)), name_(other.name_) {}

// Clears the link to a result set, so the assigned field keeps this value whatever the command
// does next.
SAField& SAField::operator=(const SAField& other) {
    SAValue::operator=(loaded(other));
    name_ = other.name_;
    source_ = nullptr;
    column_ = 0;
    row_ = 0;
    return *this;
}

void SAField::fetch() const {
    // The field itself is never const: the command hands out plain
    // references, and copies are tied to no row.
    SAField& self = const_cast<SAField&>(*this);
    // Off a row, before the first FetchNext or after the last, there is nothing to read and the
    // value is null.
    if (source_->stmt)
        source_->stmt->readColumn(column_, self);
    else
        self.setValue(SA_dtNull, 0, 0, nullptr, 0);
    // Records which row the value belongs to; enterRow and beginSet move the source's number on.
    row_ = source_->row;
}

SACommand::SACommand() : impl_(std::make_unique<Impl>()) {}

SACommand::SACommand(SAConnection* conn, const SAString& text, int type)
    : impl_(std::make_unique<Impl>()) {
    setConnection(conn);
    if (!text.empty())
        setCommandText(text, type);
}

SACommand::~SACommand() {
    impl_->closeResult();
}

// Prepared statements belong to the connection they were made on, so all are dropped and are
// prepared again at the next Execute. Parsed texts and their parameter values stay. The table
// insert goes entirely, since its columns were read from the old connection.
void SACommand::setConnection(SAConnection* conn) {
    dropFastParams();
    if (conn == conn_)
        return;
    impl_->closeResult();
    for (auto& t : impl_->cache) t->stmt.reset();
    impl_->table.reset();
    impl_->dropRows();
    conn_ = conn;
}

// The result is closed and the rows are dropped before the cache is touched: both belong to the
// old Target, which may be the one removed below. A text met again gets back its Target, with its
// prepared statement and the parameter values last set.
void SACommand::setCommandText(const SAString& text, int) {
    dropFastParams();
    Impl& m = *impl_;
    m.closeResult();
    m.dropRows();
    m.nextPos = 0;
    text_ = text;
    if (text.empty()) {
        m.cur = nullptr;
        return;
    }
    auto it = std::find_if(m.cache.begin(), m.cache.end(),
                           [&](const std::unique_ptr<Target>& t) { return t->text == text; });
    if (it != m.cache.end()) {
        // Moves the hit to the end and keeps the order of the rest: using A in A, B, C gives B, C,
        // A. The front is thus the least recently used, the one dropped when a ninth text arrives.
        std::rotate(it, it + 1, m.cache.end());
    } else {
        if (m.cache.size() >= kCachedTexts)
            m.cache.erase(m.cache.begin());
        auto t = std::make_unique<Target>();
        t->text = text;
        t->parse();
        m.cache.push_back(std::move(t));
    }
    m.cur = m.cache.back().get();
}

// Names match in any case, so setting one again replaces its value rather than adding a second
// entry.
void SACommand::setOption(const SAString& name, const SAString& value) {
    for (auto& o : impl_->options) {
        if (strcasecmp(o.first.c_str(), name.c_str()) == 0) {
            o.second = value;
            return;
        }
    }
    impl_->options.emplace_back(name, value);
}

void SACommand::setOption(const SAString& name, long value) {
    setOption(name, SAString(std::to_string(value)));
}

// An option that was not set reads as an empty string.
SAString SACommand::Option(const SAString& name) const {
    for (const auto& o : impl_->options) {
        if (strcasecmp(o.first.c_str(), name.c_str()) == 0)
            return o.second;
    }
    return SAString();
}

// Runs the statement once with the current parameters, or writes every ended row in batch mode. It
// takes the first step itself, which tells a result set from a plain statement.
void SACommand::Execute() {
    if (batch_) {
        Execute(impl_->rows);
        return;
    }
    Impl& m = *impl_;
    if (!m.cur)
        fail("command has no text");
    Target& t = *m.cur;
    EngineConnection& eng = engineOf(conn_);
    m.closeResult();
    m.nextPos = 0;
    m.rowsAffected = 0;
    sqlaccess::testhooks::onStatement(t.text);
    t.prepare(eng);
    EngineStatement& st = *t.stmt;
    st.reset();
    // Binds every parameter on each run, under the same index that prepare passed for its
    // placeholders. A type with no case of its own is bound as null.
    for (size_t k = 0; k < t.params.size(); ++k) {
        const SAParam& p = *t.params[k];
        int i = static_cast<int>(k);
        switch (p.DataType()) {
            case SA_dtLong:
            case SA_dtShort:
                st.bindLong(i, p.asLong());
                break;
            case SA_dtDouble:
                st.bindDouble(i, p.asDouble());
                break;
            case SA_dtString:
            case SA_dtCLob: {
                const SAString& v = p.Text();
                checkUtf8(v.data(), v.size(), p.Name());
                st.bindText(i, v.data(), v.size(), true);
                break;
            }
            default:
                st.bindNull(i);
        }
    }
    bool row = st.step();
    if (st.columnCount() > 0) {
        t.describe();
        t.beginSet();
        m.result = &t;
        // An empty result set still has its fields, so FieldCount and isResultSet work, but
        // nothing to fetch. Otherwise pending makes the first FetchNext deliver the row already
        // reached here instead of stepping over it.
        m.active = row ? &t : nullptr;
        m.resultSet = true;
        m.pending = row;
        m.rowsAffected = 0;
        if (!row)
            st.reset();
        return;
    }
    while (row) row = st.step();
    // Read only after the statement has run to its end, and before the reset.
    m.rowsAffected = st.changes();
    st.reset();
}

// Writes the first n ended rows as one unit: either all are committed or the engine is rolled
// back. Outside batch mode n is ignored and the statement runs once.
void SACommand::Execute(long n) {
    if (!batch_) {
        Execute();
        return;
    }
    Impl& m = *impl_;
    Target& t = m.target(batch_, conn_);
    EngineConnection& eng = engineOf(conn_);
    m.closeResult();
    m.nextPos = 0;
    m.rowsAffected = 0;
    // A failed Execute ends the batch as a written one does: the caller binds
    // its rows again, never on top of the old ones.
    if (n < 0 || n > m.rows) {
        long ended = m.rows;
        m.dropRows();
        fail("batch: " + std::to_string(n) + " rows to write but " + std::to_string(ended) +
             " rows ended");
    }
    // Bad text counts only if its row is among the n. With row 5 bad, counted from 0, Execute(5)
    // writes rows 0 to 4 and Execute(6) fails before anything is written.
    if (m.badRow >= 0 && m.badRow < n) {
        // Copied out first, so the message does not depend on batch state that is being dropped.
        std::string text = m.badText;
        m.dropRows();
        throw SAException(SA_ERR_LIBRARY, SAString(text));
    }
    try {
        sqlaccess::testhooks::onStatement(t.text);
        t.prepare(eng);
    } catch (...) {
        m.dropRows();
        throw;
    }
    // The statement has been prepared by now, so a faulty text is reported even with no rows. Rows
    // that have ended stay.
    if (n == 0)
        return;
    long total = 0;
    try {
        eng.beginAtomic();
    } catch (...) {
        m.dropRows();
        throw;
    }
    try {
        total = t.stmt->runRows(m.cells.data(), t.params.size(), n, m.arena.data());
        eng.commitAtomic();
    } catch (...) {
        eng.rollbackAtomic();
        m.dropRows();
        throw;
    }
    if (n == m.rows) {
        m.dropRows();
    } else {
        // Rows ended beyond n stay for the next Execute.
        const size_t used = static_cast<size_t>(n) * t.params.size();
        // Only cells move. Their text offsets count from the start of arena, so arena must stay
        // whole until all rows are dropped.
        m.cells.dropFront(used);
        m.rows -= n;
        // A bad row still noted here is at n or later, so the result cannot go negative: bad row 7
        // becomes row 2 after 5 rows are written.
        if (m.badRow >= 0)
            m.badRow -= n;
    }
    m.rowsAffected = total;
}

bool SACommand::isResultSet() const {
    return impl_->resultSet;
}

// Moves to the next row and returns false once there is none. Running out resets the statement but
// leaves result set, so Field still finds its columns and isResultSet stays true until the result
// is closed.
bool SACommand::FetchNext() {
    Impl& m = *impl_;
    if (!m.active)
        return false;
    Target& t = *m.active;
    if (m.pending) {
        m.pending = false;
        t.enterRow();
        return true;
    }
    bool row;
    try {
        row = t.stmt->step();
    } catch (...) {
        // After a failed step the row is gone and further calls return false; the error is thrown
        // once.
        t.leaveRow();
        m.active = nullptr;
        throw;
    }
    if (!row) {
        t.leaveRow();
        t.stmt->reset();
        m.active = nullptr;
        return false;
    }
    t.enterRow();
    return true;
}

long SACommand::FieldCount() const {
    const Impl& m = *impl_;
    if (!m.resultSet)
        return 0;
    return static_cast<long>(m.result ? m.result->fields.size() : 0);
}

SAField& SACommand::Field(const SAString& name) {
    Impl& m = *impl_;
    if (!m.result)
        fail("no result set to read " + name + " from");
    int i = m.result->findField(name);
    if (i < 0)
        fail("no column named " + name + " in: " + m.result->text);
    return m.result->fields[static_cast<size_t>(i)];
}

SAField& SACommand::Field(int position) {
    Impl& m = *impl_;
    if (!m.result)
        fail("no result set to read from");
    // Positions count from 1, unlike parameter indexes, which count from 0.
    if (position < 1 || position > static_cast<int>(m.result->fields.size())) {
        fail("no column " + std::to_string(position) + " in: " + m.result->text);
    }
    return m.result->fields[static_cast<size_t>(position - 1)];
}

// Zero for a result set and after a failed run, since Execute clears it before doing any work.
long SACommand::RowsAffected() const {
    return impl_->rowsAffected;
}

SAString SACommand::GetCurrentSql() const {
    if (text_.empty() && batch_ && impl_->table)
        return SAString(impl_->table->text);
    return text_;
}

// Ends the result and starts "<<" again at the first parameter. The prepared statement, the
// parameter values and any ended batch rows are kept.
void SACommand::Close() {
    impl_->closeResult();
    impl_->nextPos = 0;
}

long SACommand::ParamCount() {
    return static_cast<long>(impl_->target(batch_, conn_).params.size());
}

SAParam& SACommand::Param(const SAString& name) {
    Impl& m = *impl_;
    Target& t = m.target(batch_, conn_);
    // Parameters are mostly set in order: try the one after the last first.
    size_t guess = m.lastParam + 1;
    if (guess < t.params.size() && strcasecmp(t.params[guess]->Name().c_str(), name.c_str()) == 0) {
        m.lastParam = guess;
        return *t.params[guess];
    }
    int k = t.findParam(name.c_str(), name.size());
    if (k < 0)
        fail("no parameter named " + name + " in: " + t.text);
    // Only a hint for the next call. It may be left over from another text, which is harmless
    // because the guess is checked against the size and the name.
    m.lastParam = static_cast<size_t>(k);
    return *t.params[static_cast<size_t>(k)];
}

SAParam& SACommand::ParamByIndexSlow(int index) {
    Target& t = impl_->target(batch_, conn_);
    // The cast turns a negative index into a huge one, so a single comparison covers both ends.
    if (static_cast<unsigned>(index) >= t.params.size()) {
        fail("no parameter " + std::to_string(index) + " in: " + t.text);
    }
    // Lets the inline ParamByIndex skip choosing the target. Anything that can change the target,
    // such as the text, the table, the mode or the connection, must therefore call dropFastParams
    // first.
    fast_ = t.fast.data();
    fastCount_ = static_cast<unsigned>(t.fast.size());
    return *t.params[static_cast<size_t>(index)];
}

// Sets the parameter at nextPos, then moves on; one value too many fails in ParamByIndex. Execute,
// EndRow, Close and a new text start again at the first.
SACommand& SACommand::operator<<(SANull) {
    ParamByIndex(impl_->nextPos).setAsNull();
    ++impl_->nextPos;
    return *this;
}

SACommand& SACommand::operator<<(long v) {
    ParamByIndex(impl_->nextPos).setAsLong(v);
    ++impl_->nextPos;
    return *this;
}

SACommand& SACommand::operator<<(const SAString& v) {
    ParamByIndex(impl_->nextPos).setAsString() = v;
    ++impl_->nextPos;
    return *this;
}

void SACommand::SetExecBatch(bool on) {
    dropFastParams();
    // Rows that have ended but were not executed are lost when batch mode is switched off.
    if (!on)
        impl_->dropRows();
    batch_ = on;
}

void SACommand::SetTable(const SAString& table) {
    dropFastParams();
    Impl& m = *impl_;
    // Naming the same table again keeps its insert, its prepared statement and the rows ended so
    // far.
    if (table == m.tableName && m.table)
        return;
    m.closeResult();
    m.dropRows();
    m.table.reset();
    m.tableName = table;
}

// Sizes the first allocation for cells and sets no limit: further rows make the buffer grow. Zero
// or less reserves nothing.
void SACommand::SetBatchMaxRowCount(long rows) {
    impl_->maxRows = rows;
}

// Copies the current parameter values into one row of cells, one per parameter, with the text
// bytes in arena. The parameters keep their values, so one that is not set again repeats in the
// next row.
void SACommand::EndRow() {
    Impl& m = *impl_;
    if (!batch_)
        fail("EndRow outside batch mode");
    Target& t = m.target(batch_, conn_);
    const size_t np = t.params.size();
    if (m.cells.size() == 0 && m.maxRows > 0)
        m.cells.reserve(static_cast<size_t>(m.maxRows) * np);
    // c stays good through the loop because only arena grows inside it.
    EngineValue* c = m.cells.extend(np);
    for (size_t k = 0; k < np; ++k, ++c) {
        const SAParam& p = *t.params[k];
        c->type = p.type_;
        c->len = 0;
        switch (p.type_) {
            case SA_dtLong:
            case SA_dtShort:
                c->l = p.long_;
                break;
            case SA_dtDouble:
                c->d = p.double_;
                break;
            case SA_dtString:
            case SA_dtCLob: {
                const size_t len = p.text_.size();
                // An offset, not a pointer, since arena may move when it grows.
                c->off = m.arena.size();
                c->len = static_cast<uint32_t>(len);
                // Checked now, while the text is at hand; Execute reports it.
                // Plain ASCII is seen while copying; anything else gets the
                // full check.
                size_t bad = 0;
                // The copy comes first in the condition, so it happens for every text. Once a bad
                // row is noted, later texts skip the full check, as only the first is reported.
                if (!copyTellingAscii(m.arena.extend(len, 8), p.text_.data(), len) &&
                    m.badRow < 0 && !validUtf8(p.text_.data(), len, bad)) {
                    m.badRow = m.rows;
                    m.badText = utf8Message(p.Name(), bad);
                }
                break;
            }
            default:
                c->type = SA_dtNull;
                c->l = 0;
        }
    }
    ++m.rows;
    m.nextPos = 0;
}
