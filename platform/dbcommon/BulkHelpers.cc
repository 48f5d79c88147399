// Column-wise bulk reader and inserters over SACommand.
#include "dbcommon/BulkHelpers.h"

#include <algorithm>

#include "dbcommon/FMDBTools.h"

namespace {

// Moves rows between the database and column arrays that the caller binds. The reader collects
// tables, columns and ordering, builds one SELECT from them, runs it at the first fetch and then
// fills the bound buffers block by block. The bulk inserter sends the first rows of its buffers as
// one batch, while the single-row inserter builds an INSERT from queued values. Buffers are paired
// with columns or parameters by position alone, so the order of the add calls decides what goes
// where. Database errors become -1 in the reader but leave the inserters as exceptions.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += items[i];
    }
    return out;
}

}  // namespace

SABulkReaderHelper::SABulkReaderHelper() = default;

SABulkReaderHelper::SABulkReaderHelper(SAConnection* conn) : conn_(conn) {}

SABulkReaderHelper::~SABulkReaderHelper() = default;

void SABulkReaderHelper::setConnection(SAConnection* conn) {
    conn_ = conn;
    // The open statement belongs to the former connection, so it is dropped; tables, fields and
    // buffers stay, and the next fetch runs the query again from its first row.
    reset();
}

void SABulkReaderHelper::addTable(const std::string& table) {
    // A table may be added once for each column that needs it; a repeated name in the FROM list
    // would join the table with itself.
    if (std::find(tables_.begin(), tables_.end(), table) == tables_.end())
        tables_.push_back(table);
}

void SABulkReaderHelper::addField(const std::string& column, const std::string& table) {
    // Column Csn with table t becomes t.Csn; with an empty table the text goes into the SELECT as
    // it stands.
    fields_.push_back(table.empty() ? column : table + "." + column);
}

void SABulkReaderHelper::addOrderBy(const std::string& term) {
    order_.push_back(term);
}

void SABulkReaderHelper::addBuffer(long* buffer, long rows) {
    buffers_.emplace_back(buffer, rows);
}

void SABulkReaderHelper::addBuffer(std::string* buffer, long rows) {
    buffers_.emplace_back(buffer, rows);
}

void SABulkReaderHelper::clearBuffers() {
    buffers_.clear();
}

std::string SABulkReaderHelper::getSqlStatememt() const {
    std::string sql = "select " + joined(fields_) + " from " + joined(tables_);
    std::string cond = GetCondition();
    if (!cond.empty())
        sql += " where " + cond;
    if (!order_.empty())
        sql += " order by " + joined(order_);
    return sql;
}

void SABulkReaderHelper::reset() {
    cmd_.reset();
    executed_ = false;
    done_ = false;
    // Clearing the failure mark makes a reader usable again after a failed fetch.
    valid_ = true;
}

long SABulkReaderHelper::fetch() {
    // A failed reader keeps answering -1 and a finished one 0, both without touching the database,
    // until a reset.
    if (!valid_)
        return -1;
    if (done_)
        return 0;
    try {
        // The query is put off to the first fetch, so fields, tables and buffers may be added in
        // any order among the three kinds before it.
        if (!executed_) {
            if (conn_ == nullptr)
                throw SAException(SA_ERR_LIBRARY, "bulk reader without connection");
            if (fields_.empty() || tables_.empty()) {
                throw SAException(SA_ERR_LIBRARY, "bulk reader without fields or tables");
            }
            if (buffers_.size() != fields_.size()) {
                throw SAException(SA_ERR_LIBRARY, "bulk reader buffers do not match its fields");
            }
            cmd_ = std::make_unique<SACommand>(conn_, getSqlStatememt());
            cmd_->setOption("PreFetchRows", prefetch_);
            cmd_->Execute();
            executed_ = true;
        }
        // The smallest buffer sets the block size: with buffers of 200 and 100 rows a block has at
        // most 100, so no array is written past its end.
        long rows = buffers_.front().rows;
        for (const SABulkBuffer& b : buffers_) rows = std::min(rows, b.rows);
        long n = 0;
        // The room test comes before FetchNext; the other way round, a row would be taken from the
        // result and lost whenever the block is full.
        while (n < rows && cmd_->isResultSet() && cmd_->FetchNext()) {
            for (size_t i = 0; i < buffers_.size(); ++i) {
                // Field numbers start at 1, buffer indexes at 0.
                SAField& f = cmd_->Field(static_cast<int>(i) + 1);
                if (buffers_[i].longs) {
                    buffers_[i].longs[n] = f.asLong();
                } else if (f.DataType() == SA_dtString || f.DataType() == SA_dtCLob) {
                    // Into the buffer's own storage: no new text per row.
                    buffers_[i].texts[n].assign(f.Text());
                } else {
                    buffers_[i].texts[n] = f.asString();
                }
            }
            ++n;
        }
        // A short block marks the end. 250 rows in blocks of 100 give 100, 100 and 50; exactly 200
        // rows give 100, 100 and then 0.
        if (n < rows) {
            // The last row is read: give the statement back at once.
            done_ = true;
            cmd_.reset();
        }
        return n;
    } catch (SAException& e) {
        Tolvfmdb::CFMDBTools::showDBErrMsg(e, "SABulkReaderHelper::fetch");
        // Rows already copied in this call are not reported, so the buffer contents must not be
        // used after -1.
        valid_ = false;
        cmd_.reset();
        return -1;
    }
}

SABulkInserterHelper::SABulkInserterHelper() = default;

SABulkInserterHelper::SABulkInserterHelper(SAConnection* conn, const std::string& table)
    : conn_(conn), table_(table) {}

SABulkInserterHelper::~SABulkInserterHelper() = default;

void SABulkInserterHelper::addBuffer(long* buffer, long rows) {
    buffers_.emplace_back(buffer, rows);
}

void SABulkInserterHelper::addBuffer(std::string* buffer, long rows) {
    buffers_.emplace_back(buffer, rows);
}

long SABulkInserterHelper::execute(long rows) {
    if (rows <= 0)
        return 0;
    if (conn_ == nullptr)
        throw SAException(SA_ERR_LIBRARY, "bulk inserter without connection");
    // Every buffer is checked before the command is built, so a short one stops the batch before a
    // row is sent.
    for (const SABulkBuffer& b : buffers_) {
        if (b.rows < rows)
            throw SAException(SA_ERR_LIBRARY, "bulk inserter buffer too small");
    }
    SACommand cmd(conn_);
    cmd.SetExecBatch(true);
    cmd.SetTable(table_);
    cmd.SetBatchMaxRowCount(rows);
    long params = cmd.ParamCount();
    for (long r = 0; r < rows; ++r) {
        for (long i = 0; i < params; ++i) {
            SAParam& p = cmd.ParamByIndex(static_cast<int>(i));
            // Parameters beyond the last buffer are stored as NULL: with five parameters and three
            // buffers, the fourth and fifth are NULL in each row.
            if (i >= static_cast<long>(buffers_.size())) {
                p.setAsNull();
            } else if (buffers_[i].longs) {
                p.setAsLong(buffers_[i].longs[r]);
            } else {
                p.setAsString() = buffers_[i].texts[r];
            }
        }
        cmd.EndRow();
    }
    cmd.Execute(rows);
    long written = cmd.RowsAffected();
    cmd.SetExecBatch(false);
    return written;
}

SAInserterHelper::SAInserterHelper() = default;

SAInserterHelper::SAInserterHelper(SAConnection* conn, const std::string& table)
    : conn_(conn), table_(table) {}

void SAInserterHelper::addValue(long value) {
    // The first member tells execute which of the others to bind: 1 the number, 2 the text, 0
    // neither, for NULL.
    values_.push_back(Value{1, value, std::string()});
}

void SAInserterHelper::addValue(const std::string& value) {
    values_.push_back(Value{2, 0, value});
}

void SAInserterHelper::addNullValue() {
    values_.push_back(Value{0, 0, std::string()});
}

long SAInserterHelper::execute() {
    if (conn_ == nullptr)
        throw SAException(SA_ERR_LIBRARY, "inserter without connection");
    if (values_.empty())
        throw SAException(SA_ERR_LIBRARY, "inserter without values");
    // Without a column list the values must follow the table's own column order, one for each
    // column. Three values give values(:p1, :p2, :p3). The queue is not emptied afterwards.
    std::string sql = "insert into " + table_ + " values(";
    for (size_t i = 0; i < values_.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += ":p" + std::to_string(i + 1);
    }
    sql += ")";
    SACommand cmd(conn_, sql);
    for (size_t i = 0; i < values_.size(); ++i) {
        SAParam& p = cmd.ParamByIndex(static_cast<int>(i));
        const Value& v = values_[i];
        if (v.kind == 1) {
            p.setAsLong(v.number);
        } else if (v.kind == 2) {
            p.setAsString() = v.text;
        } else {
            p.setAsNull();
        }
    }
    cmd.Execute();
    return cmd.RowsAffected();
}
