// Column-wise bulk reading and writing: each column is bound to a caller's
// buffer of rows; long buffers are 64-bit.
#ifndef PLATFORM_DBCOMMON_BULKHELPERS_H_
#define PLATFORM_DBCOMMON_BULKHELPERS_H_

#include <memory>
#include <string>
#include <vector>

#include "sqlaccess/SQLAccess.h"

#pragma GCC visibility push(default)

// A caller's buffer of rows bound to one column of a bulk reader or inserter:
// integers or texts.
struct SABulkBuffer {
    SABulkBuffer(long* numbers, long count) : longs(numbers), texts(nullptr), rows(count) {}
    SABulkBuffer(std::string* strings, long count) : longs(nullptr), texts(strings), rows(count) {}
    long* longs;
    std::string* texts;
    long rows;
};

// A SELECT over tables and fields, read a block of rows at a time into the
// buffers (one per field, in field order). NULL reads as 0 or "".
class SABulkReaderHelper : public ISAStatement {
  public:
    SABulkReaderHelper();
    explicit SABulkReaderHelper(SAConnection* conn);
    ~SABulkReaderHelper() override;
    SABulkReaderHelper(const SABulkReaderHelper&) = delete;
    SABulkReaderHelper& operator=(const SABulkReaderHelper&) = delete;

    void setConnection(SAConnection* conn);
    // Tables of the FROM list, in order; a table given twice is listed once.
    void addTable(const std::string& table);
    // A select column: "table.column" (just the column when table is empty).
    void addField(const std::string& column, const std::string& table);
    // An ORDER BY term ("t.Csn desc"), in the order given.
    void addOrderBy(const std::string& term);
    // Prefetch hint handed to the command as "PreFetchRows" (default 200).
    void setPrefetchRows(long rows) { prefetch_ = rows; }
    // One buffer per field, in field order; a fetch reads at most the smallest
    // buffer's rows.
    void addBuffer(long* buffer, long rows);
    void addBuffer(std::string* buffer, long rows);
    void clearBuffers();

    // "select <fields> from <tables>[ where <condition>][ order by <terms>]".
    std::string getSqlStatememt() const;
    // Runs the statement on the first call; fills the buffers with the next
    // rows and answers how many (0 after the last row). A failure (exception,
    // buffers not matching the fields, no connection) is traced, makes the
    // reader invalid and answers -1.
    long fetch();
    bool isValid() const { return valid_; }
    // Forgets the executed statement so the next fetch runs it again.
    void reset();

  private:
    SAConnection* conn_ = nullptr;
    std::vector<std::string> tables_;
    std::vector<std::string> fields_;
    std::vector<std::string> order_;
    std::vector<SABulkBuffer> buffers_;
    std::unique_ptr<SACommand> cmd_;
    long prefetch_ = 200;
    bool executed_ = false;
    bool done_ = false;
    bool valid_ = true;
};

// Writes rows column-wise into a table through one array insert: buffer i
// feeds the table's column i (columns without a buffer get NULL).
class SABulkInserterHelper {
  public:
    SABulkInserterHelper();
    SABulkInserterHelper(SAConnection* conn, const std::string& table);
    ~SABulkInserterHelper();
    SABulkInserterHelper(const SABulkInserterHelper&) = delete;
    SABulkInserterHelper& operator=(const SABulkInserterHelper&) = delete;

    void setConnection(SAConnection* conn) { conn_ = conn; }
    void setTable(const std::string& table) { table_ = table; }
    void addBuffer(long* buffer, long rows);
    void addBuffer(std::string* buffer, long rows);
    void clearBuffers() { buffers_.clear(); }
    // Inserts rows 0..rows-1 of the buffers, all or none; answers the rows
    // written. Throws SAException (also when rows exceeds a buffer).
    long execute(long rows);

  private:
    SAConnection* conn_ = nullptr;
    std::string table_;
    std::vector<SABulkBuffer> buffers_;
};

// Inserts one row, value by value in the table's column order.
class SAInserterHelper {
  public:
    SAInserterHelper();
    SAInserterHelper(SAConnection* conn, const std::string& table);
    void setConnection(SAConnection* conn) { conn_ = conn; }
    void setTable(const std::string& table) { table_ = table; }
    void addValue(long value);
    void addValue(const std::string& value);
    void addValue(const char* value) { addValue(std::string(value ? value : "")); }
    void addNullValue();
    void clearValues() { values_.clear(); }
    long valueCount() const { return static_cast<long>(values_.size()); }
    // "insert into <table> values(:p1, ...)"; answers the rows written.
    // Throws SAException.
    long execute();

  private:
    struct Value {
        int kind;  // 0 null, 1 long, 2 text
        long number;
        std::string text;
    };
    SAConnection* conn_ = nullptr;
    std::string table_;
    std::vector<Value> values_;
};

#pragma GCC visibility pop

#endif  // PLATFORM_DBCOMMON_BULKHELPERS_H_
