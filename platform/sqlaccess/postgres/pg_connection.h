// The PostgreSQL engine's connection and statement. Every exchange with the
// server is one pipelined round: the statements of the round, then a sync.
// A statement inside an open transaction travels with its own savepoint and
// release; a text is prepared on the server from its second run (one run
// once, with literals in it, is not worth a prepared statement); a query's
// rows are read one at a time as they arrive, and only when another
// statement needs the connection first are the rest read ahead.
#ifndef PLATFORM_SQLACCESS_POSTGRES_PG_CONNECTION_H_
#define PLATFORM_SQLACCESS_POSTGRES_PG_CONNECTION_H_

#include <libpq-fe.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "pg_dialect.h"
#include "pg_link.h"
#include "sqlaccess/Engine.h"

namespace sqlaccess {
namespace pg {

// Raises the server's error of r (or the connection's) as an SAException.
[[noreturn]] void raise(PGconn* pg, const PGresult* r, const std::string& context = "");
bool succeeded(const PGresult* r);
long rowsChanged(const PGresult* r);

class PgConnection;

class PgStatement : public EngineStatement {
  public:
    PgStatement(PgConnection* conn, const std::string& sql);
    ~PgStatement() override;
    const std::string& sql() const { return sql_; }

    void bindNull(int i) override { slot(i).null = true; }
    void bindLong(int i, long v) override;
    void bindDouble(int i, double v) override;
    void bindText(int i, const char* p, size_t n, bool copy) override;
    bool step() override;
    void reset() override;
    int columnCount() const override { return current_ ? PQnfields(current_.get()) : 0; }
    const char* columnName(int i) const override { return PQfname(current_.get(), i); }
    void readColumn(int i, SAField& f) const override;
    long changes() const override { return changes_; }
    long runRows(const EngineValue* values, size_t columns, long rows, const char* arena) override;

    // Another statement needs the connection: the rest of this one's results
    // are read now and kept.
    void readAhead();
    // The connection's session ended (the link was dropped) or the
    // connection itself is gone.
    void linkGone() { onLink_ = false; }
    void connectionGone() { conn_ = nullptr; }

  private:
    struct Value {
        std::string text;
        bool null = true;
    };
    Value& slot(int i);
    void setText(int i, const char* p, size_t n);
    void start();
    // The statement's next result becomes current_.
    PGresult* nextOwnResult();
    bool onResult();
    // Reads the round up to its sync once the statement's results are in.
    void closeRound(Result failure);
    [[noreturn]] void lostDuringRun(const SAException& e);

    PgConnection* conn_;
    std::vector<int> origin_;  // parameter of each placeholder
    std::string sql_;
    bool writes_;  // anything but a plain query
    std::vector<Value> values_;
    Result current_;  // the result the current row is in (or the last one)
    int row_ = 0;
    std::deque<Result> ahead_;  // results read ahead, the last one ending the statement
    std::string lostAhead_;     // why the link went while reading ahead
    bool ran_ = false;
    bool ended_ = false;      // its last result is in
    bool onLink_ = false;     // the round's results are still being read from the link
    bool savepoint_ = false;  // the round runs under the statement savepoint
    bool savepointTaken_ = false;
    bool preparing_ = false;   // the round prepares the text on the server
    bool autocommit_ = false;  // no transaction was open
    bool roundSent_ = false;   // the whole round, its sync too, reached the socket
    long changes_ = 0;
};

class PgConnection : public EngineConnection {
  public:
    explicit PgConnection(const SADataSourceConfig& cfg);
    ~PgConnection() override;

    bool isOpen() const override;
    void ensureOpen() override;
    void appendPlaceholder(int i, std::string& out) const override;
    std::string quoteIdentifier(const std::string& name) const override;
    std::unique_ptr<EngineStatement> prepare(const std::string& sql) override;
    std::vector<std::string> tableColumns(const std::string& table) override;
    std::vector<std::string> tableIndexes(const std::string& table) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void beginAtomic() override;
    void commitAtomic() override;
    void rollbackAtomic() override;
    void resetStatements() override;

    // For statements.
    PgLink& link() { return link_; }
    PGTransactionStatusType txStatus() const { return tx_; }
    void registerStatement(PgStatement* st);
    void statementGone(PgStatement* st);
    // Reads ahead the results of a statement still on the link, unless it is next.
    void settle(const PgStatement* next = nullptr);
    void roundOpened(PgStatement* st) { onLink_ = st; }
    void roundClosed(PgStatement* st);
    // The server's name of sql's prepared statement, or nullptr when it runs
    // unnamed this time; prepareNow: the round must prepare it first.
    const std::string* planFor(const std::string& sql, bool& prepareNow);
    void preparedFailed(const std::string& sql);
    // The prepared statement of a batch and its placeholders' types
    // (prepared and described in a round of their own when new).
    const std::string& batchStatement(const std::string& sql, std::vector<Oid>& types);
    // Rolls back to the savepoint of the statement that just failed.
    void undoStatement();

    // The batch's transaction: its own (opened and committed inside the
    // batch's round) or a savepoint, sa_batch, in the open one.
    bool batchOwnsTransaction() const { return ownTransaction_; }
    void batchSavepointTaken() { savepointTaken_ = true; }
    // The outcome of a commit whose answer was lost (xid: the transaction's
    // id, pid: the server process of the lost session): returns when it was
    // committed, throws what really happened otherwise (SA_ERR_OUTCOME_UNKNOWN
    // when the server cannot tell within one deadline).
    void settleLostCommit(long xid, int pid, const SAException& lost);

    // Reads results up to the round's sync: the first failure goes to
    // failure, the results that succeeded to each, and an empty Result
    // between two statements' results.
    template <class Each>
    void readRound(Result& failure, Each&& each);

  private:
    struct Prepared {
        std::string name;
        long used = 0;
        bool described = false;
        std::vector<Oid> types;
    };

    enum class Outcome { Committed, RolledBack, Unknown };

    void connect();
    bool alive(std::string* why);
    // After the link was dropped: nothing of the old session stays.
    void forgetSession();
    // Runs texts without parameters as one round; returns each one's result.
    // queued: set once they are on their way (their outcome may be unknown).
    std::vector<Result> run(std::initializer_list<std::string> sqls, bool* queued = nullptr);
    void quietly(std::initializer_list<std::string> sqls);
    void finish();
    Outcome askOutcome(long xid, int pid, std::string& why);
    void releaseOldest();
    void ensureSchema(const std::string& schema);
    // The first column of a catalogue query about one table, bound as $1
    // (its name) and $2 (its schema).
    std::vector<std::string> catalogueNames(const std::string& sql, const std::string& table);

    SADataSourceConfig cfg_;
    ConnOptions options_;
    PgLink link_;
    std::unique_ptr<PgDialect> dialect_;
    PGTransactionStatusType tx_ = PQTRANS_IDLE;
    PgStatement* onLink_ = nullptr;  // the statement whose round is still being read
    std::set<PgStatement*> statements_;
    std::map<std::string, Prepared> prepared_;
    std::unordered_set<size_t> seen_;  // hashes of texts run once, unnamed
    std::set<std::string> schemas_;
    std::deque<std::string> toRelease_;  // prepared statements to deallocate
    long uses_ = 0, named_ = 0;
    long xid_ = 0;  // of the transaction begin() opened
    bool ownTransaction_ = false;
    bool savepointTaken_ = false;  // the batch's savepoint sa_batch is there
    bool explicit_ = false;        // the caller's BEGIN is open
};

template <class Each>
void PgConnection::readRound(Result& failure, Each&& each) {
    for (;;) {
        Result r = link_.next();
        ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_COMMAND_OK;
        if (r && st == PGRES_PIPELINE_SYNC) {
            tx_ = PQtransactionStatus(link_.pg());
            return;
        }
        if (r && !succeeded(r.get())) {
            if (st != PGRES_PIPELINE_ABORTED && !failure)
                failure = std::move(r);
            continue;
        }
        each(std::move(r));
    }
}

}  // namespace pg
}  // namespace sqlaccess

#endif  // PLATFORM_SQLACCESS_POSTGRES_PG_CONNECTION_H_
