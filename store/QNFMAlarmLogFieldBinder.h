// Column binders: one per column of an alarm table, each owning a buffer of N
// rows that moves values between alarm records and the bulk reader, bulk
// inserter and single-row inserter. Integer buffers are 64-bit.
#ifndef ALARMDB_STORE_QNFMALARMLOGFIELDBINDER_H_
#define ALARMDB_STORE_QNFMALARMLOGFIELDBINDER_H_

#include <string>
#include <vector>

#include "record/AlmRecord.h"
#include "store/AlmFieldAccess.h"

class SABulkReaderHelper;
class SABulkInserterHelper;
class SAInserterHelper;
class QNFMAlarmFieldProp;

class QNFMAlarmLogFieldBinder {
  public:
    QNFMAlarmLogFieldBinder(const std::string& column) : m_column(column) {}
    virtual ~QNFMAlarmLogFieldBinder() = default;
    QNFMAlarmLogFieldBinder(const QNFMAlarmLogFieldBinder&) = delete;
    QNFMAlarmLogFieldBinder& operator=(const QNFMAlarmLogFieldBinder&) = delete;

    virtual void bindBulkReader(SABulkReaderHelper* reader) = 0;
    // Buffer row into the record.
    virtual void writeAlarmField(long row, Tolvfm::AlmRecord_t& record) = 0;
    // The FDN identifier of the row for the three FDN binders, else -1.
    virtual long getIntFdn(long row) const { return -1; }
    virtual void bindInserter(SAInserterHelper* inserter, const Tolvfm::AlmRecord_t& record) = 0;
    virtual void bindBulkInserter(SABulkInserterHelper* inserter) = 0;
    // The record's value into buffer row.
    virtual void bindAlarmField(long row, const Tolvfm::AlmRecord_t& record) = 0;
    virtual void unsetNull() = 0;
    virtual void clearBuffer() = 0;
    virtual long getBufferSize() const = 0;

    std::string getFieldName() const { return m_column; }
    // Adds the column, qualified by the table text, to the reader's select.
    void bindSelector(SABulkReaderHelper* reader, const std::string& table);

  private:
    std::string m_column;
};

class QNFMAlarmLogIntFieldBinder : public QNFMAlarmLogFieldBinder {
  public:
    QNFMAlarmLogIntFieldBinder(const std::string& column, long rows)
        : QNFMAlarmLogFieldBinder(column), m_buffer(rows > 0 ? rows : 0, 0) {}
    void bindBulkReader(SABulkReaderHelper* reader) override;
    void bindBulkInserter(SABulkInserterHelper* inserter) override;
    void unsetNull() override {}
    void clearBuffer() override {}
    long getBufferSize() const override { return static_cast<long>(m_buffer.size()); }

  protected:
    std::vector<long> m_buffer;
};

class QNFMAlarmLogStrFieldBinder : public QNFMAlarmLogFieldBinder {
  public:
    QNFMAlarmLogStrFieldBinder(const std::string& column, long rows, bool clearFlag)
        : QNFMAlarmLogFieldBinder(column), m_clear(clearFlag), m_buffer(rows > 0 ? rows : 0) {}
    void bindBulkReader(SABulkReaderHelper* reader) override;
    void bindBulkInserter(SABulkInserterHelper* inserter) override;
    void unsetNull() override {}
    void clearBuffer() override;
    long getBufferSize() const override { return static_cast<long>(m_buffer.size()); }

  protected:
    // The buffer row up to its first NUL character.
    std::string rowText(long row) const { return std::string(m_buffer[row].c_str()); }

    bool m_clear;
    std::vector<std::string> m_buffer;
};

class QNFMAlarmLogIntExtFieldBinder : public QNFMAlarmLogIntFieldBinder {
  public:
    QNFMAlarmLogIntExtFieldBinder(const std::string& column, long rows, long group, long index)
        : QNFMAlarmLogIntFieldBinder(column, rows), m_group(group), m_index(index) {}
    void writeAlarmField(long row, Tolvfm::AlmRecord_t& record) override;
    void bindInserter(SAInserterHelper* inserter, const Tolvfm::AlmRecord_t& record) override;
    void bindAlarmField(long row, const Tolvfm::AlmRecord_t& record) override;

  private:
    long m_group;
    long m_index;
};

class QNFMAlarmLogStrExtFieldBinder : public QNFMAlarmLogStrFieldBinder {
  public:
    QNFMAlarmLogStrExtFieldBinder(const std::string& column, long rows, bool clearFlag, long group,
                                  long index)
        : QNFMAlarmLogStrFieldBinder(column, rows, clearFlag), m_group(group), m_index(index) {}
    void writeAlarmField(long row, Tolvfm::AlmRecord_t& record) override;
    void bindInserter(SAInserterHelper* inserter, const Tolvfm::AlmRecord_t& record) override;
    void bindAlarmField(long row, const Tolvfm::AlmRecord_t& record) override;

  private:
    long m_group;
    long m_index;
};

// The 25 binders of record members (Csn, FDN, category, ... link FDN text):
// one class per kind, told apart by their entry of the field access table.
class QNFMAlarmLogMemberIntBinder : public QNFMAlarmLogIntFieldBinder {
  public:
    QNFMAlarmLogMemberIntBinder(const std::string& column, long rows, const AlmFieldAccess& access)
        : QNFMAlarmLogIntFieldBinder(column, rows), m_access(access) {}
    void writeAlarmField(long row, Tolvfm::AlmRecord_t& record) override;
    long getIntFdn(long row) const override;
    void bindInserter(SAInserterHelper* inserter, const Tolvfm::AlmRecord_t& record) override;
    void bindAlarmField(long row, const Tolvfm::AlmRecord_t& record) override;
    const AlmFieldAccess& access() const { return m_access; }

  private:
    const AlmFieldAccess& m_access;
};

class QNFMAlarmLogMemberStrBinder : public QNFMAlarmLogStrFieldBinder {
  public:
    QNFMAlarmLogMemberStrBinder(const std::string& column, long rows, const AlmFieldAccess& access)
        : QNFMAlarmLogStrFieldBinder(column, rows, true), m_access(access) {}
    void writeAlarmField(long row, Tolvfm::AlmRecord_t& record) override;
    void bindInserter(SAInserterHelper* inserter, const Tolvfm::AlmRecord_t& record) override;
    void bindAlarmField(long row, const Tolvfm::AlmRecord_t& record) override;
    const AlmFieldAccess& access() const { return m_access; }

  private:
    const AlmFieldAccess& m_access;
};

// The binder of a definition by the field-to-binder order (named fields
// first, then column type 6 or 7), built on the column name given (already
// upper-cased on Oracle) with N rows; null when no binder fits the field.
// A string extension binder empties its texts before each refill.
QNFMAlarmLogFieldBinder* createAlarmLogFieldBinder(const QNFMAlarmFieldProp& prop,
                                                   const std::string& column, long rows);

#endif  // ALARMDB_STORE_QNFMALARMLOGFIELDBINDER_H_
