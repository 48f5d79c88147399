// Column binders: buffer handling per kind and the choice of binder per field.
#include "store/QNFMAlarmLogFieldBinder.h"

#include "dbcommon/BulkHelpers.h"
#include "fieldprop/QNFMAlarmFieldProp.h"
#include "fmcommon/CFdnManager.h"

using Tolvfm::AlmRecord_t;

// Moves column values between alarm records and the database helpers, one binder per column. For
// reading, a binder adds its column to the select and registers its buffer, and writeAlarmField
// then copies a filled row into a record; for bulk inserts, bindAlarmField fills the rows first.
// Single-row inserts bypass the buffer and take the value from the record. Row numbers index the
// buffer directly, so callers must keep them below getBufferSize.
void QNFMAlarmLogFieldBinder::bindSelector(SABulkReaderHelper* reader, const std::string& table) {
    reader->addField(m_column, table);
}

void QNFMAlarmLogIntFieldBinder::bindBulkReader(SABulkReaderHelper* reader) {
    // The helper receives the address of the binder's own storage, so the binder must live, and
    // the buffer keep its size, while the helper uses it.
    reader->addBuffer(m_buffer.data(), getBufferSize());
}

void QNFMAlarmLogIntFieldBinder::bindBulkInserter(SABulkInserterHelper* inserter) {
    inserter->addBuffer(m_buffer.data(), getBufferSize());
}

void QNFMAlarmLogStrFieldBinder::bindBulkReader(SABulkReaderHelper* reader) {
    reader->addBuffer(m_buffer.data(), getBufferSize());
}

void QNFMAlarmLogStrFieldBinder::bindBulkInserter(SABulkInserterHelper* inserter) {
    inserter->addBuffer(m_buffer.data(), getBufferSize());
}

void QNFMAlarmLogStrFieldBinder::clearBuffer() {
    // Without the flag the old texts stay until they are overwritten. Clearing empties each string
    // but keeps the number of rows.
    if (!m_clear)
        return;
    for (std::string& s : m_buffer) s.clear();
}

void QNFMAlarmLogIntExtFieldBinder::writeAlarmField(long row, AlmRecord_t& record) {
    record.setIntExtParam(m_group, m_index, m_buffer[row]);
}

void QNFMAlarmLogIntExtFieldBinder::bindInserter(SAInserterHelper* inserter,
                                                 const AlmRecord_t& record) {
    inserter->addValue(record.getIntExtParam(m_group, m_index));
}

void QNFMAlarmLogIntExtFieldBinder::bindAlarmField(long row, const AlmRecord_t& record) {
    m_buffer[row] = record.getIntExtParam(m_group, m_index);
}

void QNFMAlarmLogStrExtFieldBinder::writeAlarmField(long row, AlmRecord_t& record) {
    // Goes through rowText, which cuts the text at its first NUL, so padding left in the buffer
    // does not reach the record.
    record.setStrExtParam(m_group, m_index, rowText(row));
}

void QNFMAlarmLogStrExtFieldBinder::bindInserter(SAInserterHelper* inserter,
                                                 const AlmRecord_t& record) {
    inserter->addValue(record.getStrExtParam(m_group, m_index));
}

void QNFMAlarmLogStrExtFieldBinder::bindAlarmField(long row, const AlmRecord_t& record) {
    m_buffer[row] = record.getStrExtParam(m_group, m_index);
}

void QNFMAlarmLogMemberIntBinder::writeAlarmField(long row, AlmRecord_t& record) {
    // An FDN column holds a number while the record's member is text, so the number goes into
    // extension group 0 at the field's slot and the text is emptied, lest a reused record keep the
    // previous row's name.
    if (m_access.kind == AlmFieldKind::Fdn) {
        // The text is resolved later from the identifier, or left to the caller.
        m_access.setText(record, std::string());
        record.setIntExtParam(0, m_access.fdnSlot, m_buffer[row]);
        return;
    }
    m_access.setLong(record, m_buffer[row]);
}

// Returns -1 for columns that are not FDNs and for rows outside the buffer, so it can be called on
// any binder.
long QNFMAlarmLogMemberIntBinder::getIntFdn(long row) const {
    if (m_access.kind != AlmFieldKind::Fdn)
        return -1;
    if (row < 0 || row >= getBufferSize())
        return -1;
    return m_buffer[row];
}

void QNFMAlarmLogMemberIntBinder::bindInserter(SAInserterHelper* inserter,
                                               const AlmRecord_t& record) {
    inserter->addValue(almFieldLongValue(m_access, record));
}

void QNFMAlarmLogMemberIntBinder::bindAlarmField(long row, const AlmRecord_t& record) {
    m_buffer[row] = almFieldLongValue(m_access, record);
}

void QNFMAlarmLogMemberStrBinder::writeAlarmField(long row, AlmRecord_t& record) {
    m_access.setText(record, rowText(row));
}

void QNFMAlarmLogMemberStrBinder::bindInserter(SAInserterHelper* inserter,
                                               const AlmRecord_t& record) {
    inserter->addValue(m_access.getText(record));
}

void QNFMAlarmLogMemberStrBinder::bindAlarmField(long row, const AlmRecord_t& record) {
    m_buffer[row] = m_access.getText(record);
}

QNFMAlarmLogFieldBinder* createAlarmLogFieldBinder(const QNFMAlarmFieldProp& prop,
                                                   const std::string& column, long rows) {
    // The name is tried before the column type, so a named field gets its member binder whatever
    // type it declares. The binder keeps a reference to the entry, which must outlive it.
    if (const AlmFieldAccess* access = findAlmFieldAccess(prop.getName())) {
        if (access->kind == AlmFieldKind::Text) {
            return new QNFMAlarmLogMemberStrBinder(column, rows, *access);
        }
        // Every kind other than Text lands here, FDN fields included, since their columns store
        // the numeric identifier.
        return new QNFMAlarmLogMemberIntBinder(column, rows, *access);
    }
    switch (prop.getDbType()) {
        case QNFMAlarmFieldProp::DB_TYPE_INT_EXT:
            return new QNFMAlarmLogIntExtFieldBinder(column, rows, prop.getGroup(),
                                                     prop.getIndex());
        case QNFMAlarmFieldProp::DB_TYPE_STRING_EXT:
            // Emptying the texts before each refill is always safe.
            return new QNFMAlarmLogStrExtFieldBinder(column, rows, true, prop.getGroup(),
                                                     prop.getIndex());
        default:
            // The caller must check for null before using the binder; otherwise it owns the new
            // object.
            return nullptr;
    }
}
